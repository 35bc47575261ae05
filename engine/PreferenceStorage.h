#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// A stored value is typed: a 32-bit integer or a UTF-8 string.
using PreferenceValue = std::variant<std::int32_t, std::string>;
using PreferenceMap = std::map<std::string, PreferenceValue, std::less<>>;

// Where the stored preferences live between runs. A backend loads the whole
// map and stores the whole map; a store either replaces everything or leaves
// what was there before, never a mix. Backends never log: every result
// carries a message saying what went wrong and where, and the caller logs it.
//
// Every backend keeps the same text, one JSON document:
//
//   {"format":"snakes-preferences","version":1,
//    "values":{"Tickets":{"int":12},"Username":{"string":"Ann \"A\"\n"}}}
//
// "values" maps each non-empty key to an object with exactly one member:
// "int" (an integer in the 32-bit range) or "string". Anything else (bad JSON,
// another format or version, a value of the wrong shape) makes the whole
// document unreadable: it is set aside untouched and the run starts empty.
class PreferenceStorage {
public:
    enum class Status {
        Ok,
        // The stored data could not be used; it was moved aside intact and
        // the map starts empty.
        Corrupt,
        // The stored data could not be read and is still in place. Writing
        // now would destroy it, so the caller must not store.
        ReadFailed,
        // Nothing was replaced: what was stored before is still there.
        WriteFailed,
    };

    struct Result {
        Status status = Status::Ok;
        std::string message;

        // An Ok result may still carry a message: a warning worth logging.
        bool Ok() const { return status == Status::Ok; }
        static Result Success() { return {}; }
        static Result Failure(Status status, std::string message) { return {status, std::move(message)}; }
    };

    static constexpr std::string_view FormatName = "snakes-preferences";
    static constexpr int FormatVersion = 1;

    virtual ~PreferenceStorage() = default;

    // Fills values with what is stored (empty when nothing is stored yet).
    virtual Result Load(PreferenceMap& values) = 0;
    // Replaces everything stored with values, atomically.
    virtual Result Store(const PreferenceMap& values) = 0;
    // Names where the data lives, for log lines.
    virtual std::string Describe() const = 0;

    // The document text of values. Strings that are not valid UTF-8 have
    // their bad bytes replaced, so the output always parses.
    static std::string Encode(const PreferenceMap& values);
    // Parses a document; on failure returns false with the reason in error
    // and leaves values empty. Never throws.
    static bool Decode(std::string_view text, PreferenceMap& values, std::string& error);
    // Where a document that cannot be read is kept, never overwritten:
    // "<name>.corrupt-YYYYmmdd-HHMMSS" (UTC), then "-2", "-3"... after it
    // while `taken` says a name is in use, 999 tries at most (the last name
    // tried is returned, and the caller must check it once more).
    static std::string AsideName(const std::string& name, const std::function<bool(const std::string&)>& taken);
};

// Keeps the preferences in one file. A store writes "<file>.tmp-<pid>" in the
// same folder, flushes it to the device, renames it over the file and flushes
// the folder, so a crash at any moment leaves the old file or the new one.
// Temporary files are never read as data. A load removes those left by a
// crash: the ones whose writer's process is gone, or that are older than
// StaleTempSeconds; a newer one of a live process is another window's save
// in flight and is left alone. A file that is corrupt or cannot be read is renamed to
// "<file>.corrupt-<UTC time>" (never deleted) and the load starts empty.
// Missing folders are created on the first store.
class FilePreferenceStorage : public PreferenceStorage {
public:
    static constexpr std::string_view DefaultFileName = "preferences.json";
    // Files larger than this are not preferences; they are set aside unread.
    static constexpr std::int64_t MaxFileBytes = 16 * 1024 * 1024;
    // A store takes milliseconds; a temporary file this old is nobody's,
    // whatever process now has the number in its name.
    static constexpr int StaleTempSeconds = 60;

    explicit FilePreferenceStorage(std::string filePath);
    // The default file inside a data folder.
    static std::unique_ptr<FilePreferenceStorage> InDirectory(std::string_view directory);

    Result Load(PreferenceMap& values) override;
    Result Store(const PreferenceMap& values) override;
    std::string Describe() const override;

    const std::string& Path() const { return path; }

private:
    std::string path;
};

// Keeps the document text in memory, for tests and the simulator. The text
// lives on a shared Disk, so a second storage made on the same Disk sees what
// the first one stored, as a later run of the game would.
class MemoryPreferenceStorage : public PreferenceStorage {
public:
    struct Disk {
        bool hasFile = false;
        std::string file;
        // What an interrupted store left behind; never read as data.
        bool hasTemp = false;
        std::string temp;
        // Unusable documents, in the order they were set aside.
        std::vector<std::string> movedAside;
        int storeCount = 0;  // successful stores

        // Failure injection. The next failNextWrites stores fail and change
        // nothing; while failReads is set every load fails and changes
        // nothing; tearNextStore makes the next store stop halfway through
        // writing its temporary copy, as a crash or kill would.
        int failNextWrites = 0;
        bool failReads = false;
        bool tearNextStore = false;
    };

    MemoryPreferenceStorage();
    explicit MemoryPreferenceStorage(std::shared_ptr<Disk> disk);

    Result Load(PreferenceMap& values) override;
    Result Store(const PreferenceMap& values) override;
    std::string Describe() const override;

    Disk& GetDisk() { return *disk; }
    const std::shared_ptr<Disk>& SharedDisk() const { return disk; }

private:
    std::shared_ptr<Disk> disk;
};

}  // namespace engine
