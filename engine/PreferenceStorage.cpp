/*
 * Turns a preference map into a versioned JSON document and back, and keeps that document in a
 * file or on an in-memory disk that can act out failures. Both storages share Encode and Decode,
 * so they accept the same documents. A file store writes and flushes a temporary file beside the
 * target, renames it over the target and then flushes the folder, so a reader finds either the old
 * document or the new one. A load first clears away stale temporary files, treats a missing file
 * as an empty success, and moves content it cannot accept aside so that the next store starts
 * fresh.
 */
#include "engine/PreferenceStorage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace engine {
namespace {

using Json = nlohmann::json;

std::string Quote(std::string_view text) { return "\"" + Log::Escape(text) + "\""; }
std::string ErrorText(int err) { return std::strerror(err); }

// "a/b" gives "a", a bare "b" gives "." and "/b" gives "/", so the result can be opened as a
// folder in each case.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folders from the top down by trying each longer prefix: "/a/b" yields "", "/a" and
// "/a/b", and the empty one is skipped. The loop ends because pos steps past dir.size() after the
// last part.
bool MakeDirectories(const std::string& dir, std::string& error) {
    size_t pos = 0;
    while (pos <= dir.size()) {
        size_t next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        std::string partial = dir.substr(0, next);
        pos = next + 1;
        if (partial.empty() || IsDirectory(partial)) continue;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        int err = errno;
        if (err == EEXIST && IsDirectory(partial)) continue;  // made by someone else meanwhile
        error = "could not create the folder " + Quote(partial) + ": " +
                (err == EEXIST ? std::string("a file is in the way") : ErrorText(err));
        return false;
    }
    return true;
}

// A write may take fewer bytes than it was given, so the rest is offered again until nothing is
// left. An interrupted call took nothing and is simply repeated.
bool WriteAll(int fd, std::string_view data, int& err) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Returns 0, or the errno of a failed flush. A file system that cannot flush
// folders at all (EINVAL) is not a failure.
int SyncDirectory(const std::string& dir) {
    // A rename is recorded in the folder, not in the file, so the folder needs a flush of its own
    // to keep the new name through a power cut.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    ::close(fd);
    return err;
}

// The stamp is no finer than a second, so two calls can return the same text; AsideName adds a
// number when that happens. If the time cannot be converted, the initial text stays.
std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "unknown-time";
    if (::gmtime_r(&now, &parts)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// Unlike stat, lstat also finds a link whose target is missing, so such a name counts as taken.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Store appends its process id to this prefix and Load reads the id back from what follows it, so
// the two must change together.
std::string TempPrefix(const std::string& path) { return path + ".tmp-"; }

// Whether a temporary file may be a store still in progress: the process
// named by its suffix is alive and the file is recent. Anything else (no
// such process, an old file, a name this code never writes) was left by a
// crash.
bool MayBeInFlight(const std::string& tempPath, std::string_view pidText) {
    long pid = 0;
    // Nine digits at most keep the number within a 32-bit pid_t: 999999999 is below 2147483647.
    if (pidText.empty() || pidText.size() > 9) return false;
    for (char c : pidText) {
        if (c < '0' || c > '9') return false;
        pid = pid * 10 + (c - '0');
    }
    // Process id 0 would make kill probe the caller's own process group, which exists, so the file
    // would seem to have a living owner.
    if (pid <= 0) return false;
    // EPERM: alive, but another user's; any other failure says nothing either way.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    // Gone already: renamed into place, and the same writer may be making
    // its next one under this name, which an unlink now would take away.
    struct stat st;
    if (::lstat(tempPath.c_str(), &st) != 0) return true;
    // Age is tested as well because the id of a crashed writer may since have gone to an unrelated
    // process. A modification time in the future gives a negative age and counts as recent.
    return std::time(nullptr) - st.st_mtime < FilePreferenceStorage::StaleTempSeconds;
}

// Reads at most limit + 1 bytes, so an oversized file shows as such.
bool ReadFile(const std::string& path, std::int64_t limit, std::string& out, int& err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    out.clear();
    char buffer[16384];
    // The size is tested between reads, so out can pass the limit by up to one buffer; Load then
    // rejects it by its size.
    while (static_cast<std::int64_t>(out.size()) <= limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

// --- the document -----------------------------------------------------------

std::string PreferenceStorage::Encode(const PreferenceMap& values) {
    Json entries = Json::object();
    for (const auto& [key, value] : values) {
        // The single member names the type, so Decode can tell the number 5, {"int":5}, from the
        // text "5", {"string":"5"}.
        Json entry = Json::object();
        if (const auto* number = std::get_if<std::int32_t>(&value))
            entry["int"] = *number;
        else
            entry["string"] = std::get<std::string>(value);
        entries[key] = std::move(entry);
    }
    Json document = Json::object();
    document["format"] = FormatName;
    document["version"] = FormatVersion;
    document["values"] = std::move(entries);
    // With the replace handler, invalid UTF-8 in a string is written as U+FFFD; the default
    // handler would throw here.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string PreferenceStorage::AsideName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
    const std::string first = name + ".corrupt-" + UtcStamp();
    std::string aside = first;
    // Tries the plain name, then "-2", "-3" and so on up to "-999". That last name is returned
    // untested, so a caller must still check that it is free.
    for (int n = 2; taken(aside) && n < 1000; ++n) aside = first + "-" + std::to_string(n);
    return aside;
}

// On failure values is left empty, and error holds a phrase that the caller puts after the name of
// the source, as in "memory is empty".
bool PreferenceStorage::Decode(std::string_view text, PreferenceMap& values, std::string& error) {
    values.clear();
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        error = "is empty";
        return false;
    }
    // The final false turns exceptions off: a syntax error comes back as a discarded value.
    Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        error = "is not valid JSON";
        return false;
    }
    // For a document that is not an object, end() only fills the variable; the is_object test
    // below comes first, so the iterator is not dereferenced.
    auto format = document.is_object() ? document.find("format") : document.end();
    if (!document.is_object() || format == document.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != FormatName) {
        error = "is not a preferences document";
        return false;
    }
    auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != FormatVersion) {
        error = "has an unsupported version " +
                (version == document.end() ? std::string("(none)") : version->dump());
        return false;
    }
    auto entries = document.find("values");
    if (entries == document.end() || !entries->is_object()) {
        error = "has no values";
        return false;
    }
    PreferenceMap parsed;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        const std::string& key = it.key();
        const Json& entry = it.value();
        auto malformed = [&] {
            error = "holds a malformed value for " + Quote(key);
            return false;
        };
        if (key.empty()) {
            error = "holds an empty key";
            return false;
        }
        // Exactly one member is allowed, so an entry with both "int" and "string" is refused
        // rather than read by whichever is looked up first.
        if (!entry.is_object() || entry.size() != 1) return malformed();
        if (auto number = entry.find("int"); number != entry.end()) {
            if (!number->is_number_integer()) return malformed();
            if (number->is_number_unsigned()) {
                auto u = number->get<std::uint64_t>();
                // Compared while still unsigned: as a signed 64-bit number, 18446744073709551615
                // would turn into -1 and pass the range check.
                if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                    return malformed();
                parsed.emplace(key, static_cast<std::int32_t>(u));
            } else {
                // Parsed negative numbers arrive here: -2147483648 is accepted and -2147483649 is
                // malformed.
                auto s = number->get<std::int64_t>();
                if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max())
                    return malformed();
                parsed.emplace(key, static_cast<std::int32_t>(s));
            }
        } else if (auto string = entry.find("string"); string != entry.end()) {
            if (!string->is_string()) return malformed();
            parsed.emplace(key, string->get<std::string>());
        } else {
            return malformed();
        }
    }
    // Handed over only once every entry has passed, so a bad entry late in the document does not
    // leave half of the values behind.
    values = std::move(parsed);
    return true;
}

// --- file -------------------------------------------------------------------

FilePreferenceStorage::FilePreferenceStorage(std::string filePath) : path(std::move(filePath)) {}

// "x" and "x/" lead to the same file; an empty directory gives the bare file name, relative to the
// working directory.
std::unique_ptr<FilePreferenceStorage> FilePreferenceStorage::InDirectory(std::string_view directory) {
    std::string file(directory);
    if (!file.empty() && file.back() != '/') file += '/';
    file += DefaultFileName;
    return std::make_unique<FilePreferenceStorage>(std::move(file));
}

std::string FilePreferenceStorage::Describe() const { return path; }

PreferenceStorage::Result FilePreferenceStorage::Load(PreferenceMap& values) {
    values.clear();
    const std::string dir = DirectoryOf(path);

    // A store that was interrupted leaves its temporary file; it may be torn,
    // and the file it was meant to replace is still whole, so drop it unread.
    // Another window's store in flight is left alone: removing it would make
    // that save fail at its rename.
    if (DIR* folder = ::opendir(dir.c_str())) {
        const std::string prefix = NameOf(TempPrefix(path));
        while (dirent* entry = ::readdir(folder)) {
            std::string_view name = entry->d_name;
            // A name that ends right after the prefix carries no process id and is left alone.
            if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
            std::string full = dir + "/" + std::string(name);
            if (!MayBeInFlight(full, name.substr(prefix.size()))) ::unlink(full.c_str());
        }
        ::closedir(folder);
    }

    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        int err = errno;
        // Nothing stored yet; a file in the way of a folder is reported by the first store.
        if (err == ENOENT || err == ENOTDIR) return Result::Success();
        return Result::Failure(Status::ReadFailed, "could not read " + Quote(path) + ": " + ErrorText(err) +
                                                       "; it is left as it is");
    }

    // A branch that fails leaves its phrase in reason and falls through to the move aside; only a
    // successful Decode returns from the chain.
    std::string reason;
    std::string text;
    if (!S_ISREG(st.st_mode)) {
        reason = "is not a regular file";
    } else if (st.st_size > MaxFileBytes) {
        reason = "is too large to be preferences";
    } else if (int err = 0; !ReadFile(path, MaxFileBytes, text, err)) {
        reason = "could not be read (" + ErrorText(err) + ")";
    } else if (static_cast<std::int64_t>(text.size()) > MaxFileBytes) {
        // Possible even though stat reported an acceptable size, since the file may have grown in
        // between.
        reason = "is too large to be preferences";
    } else if (Decode(text, values, reason)) {
        return Result::Success();
    }

    // Never delete what cannot be read: somebody may want it back.
    std::string aside = AsideName(path, Exists);
    int err = 0;
    // rename would silently replace an earlier copy of that name, so a name still taken after
    // AsideName's last try is treated as a failure.
    if (Exists(aside))
        err = EEXIST;
    else if (::rename(path.c_str(), aside.c_str()) != 0)
        err = errno;
    if (err != 0) {
        return Result::Failure(Status::ReadFailed, Quote(path) + " " + reason + " and could not be moved aside (" +
                                                       ErrorText(err) + "); it is left as it is");
    }
    SyncDirectory(dir);
    return Result::Failure(Status::Corrupt, Quote(path) + " " + reason + "; moved it aside to " + Quote(aside));
}

PreferenceStorage::Result FilePreferenceStorage::Store(const PreferenceMap& values) {
    const std::string dir = DirectoryOf(path);
    auto fail = [this](std::string why) {
        return Result::Failure(Status::WriteFailed, Quote(path) + " was not replaced: " + why);
    };
    std::string error;
    if (!MakeDirectories(dir, error)) return fail(error);

    // Being in the target's folder keeps the file on the same file system, which rename requires.
    // The process id separates processes; stores to one path within a process share the name and
    // must run one after another.
    const std::string temp = TempPrefix(path) + std::to_string(static_cast<long>(::getpid()));
    const std::string text = Encode(values);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("could not create " + Quote(temp) + " (" + ErrorText(errno) + ")");

    // Until the rename, the old file is untouched: any failure up to there
    // only has to remove the temporary file.
    int err = 0;
    // step is both the name of the failed step and the failure flag. While it is null everything
    // so far has worked; once set, later steps neither overwrite err nor reach the rename.
    const char* step = nullptr;
    // The flush must precede the rename, or a power cut could leave the real name on contents that
    // never reached the disk.
    if (!WriteAll(fd, text, err))
        step = "writing";
    else if (::fsync(fd) != 0)
        err = errno, step = "flushing";
    // Closed even after a failure, to release the descriptor, but its error counts only if nothing
    // failed before.
    if (::close(fd) != 0 && !step) err = errno, step = "closing";
    if (!step && ::rename(temp.c_str(), path.c_str()) != 0) err = errno, step = "renaming";
    if (step) {
        ::unlink(temp.c_str());
        // Uses the saved err, since the unlink above may have changed errno.
        return fail(std::string(step) + " " + Quote(temp) + " failed (" + ErrorText(err) + ")");
    }

    // The new file is what every reader sees from here on, so this is a save;
    // a folder that will not flush only weakens it against a power cut.
    if (int syncErr = SyncDirectory(dir))
        return {Status::Ok, "saved " + Quote(path) + " but could not flush its folder (" + ErrorText(syncErr) +
                                "); a power cut may undo it"};
    return Result::Success();
}

// --- memory -----------------------------------------------------------------

MemoryPreferenceStorage::MemoryPreferenceStorage() : disk(std::make_shared<Disk>()) {}

// Storages given the same disk see each other's documents, so a second one can play the program
// after a restart. A null disk is replaced by a new, empty one.
MemoryPreferenceStorage::MemoryPreferenceStorage(std::shared_ptr<Disk> d)
    : disk(d ? std::move(d) : std::make_shared<Disk>()) {}

std::string MemoryPreferenceStorage::Describe() const { return "memory"; }

PreferenceStorage::Result MemoryPreferenceStorage::Load(PreferenceMap& values) {
    values.clear();
    // Returns before anything on the disk is touched, so the document is still there once
    // failReads is cleared.
    if (disk->failReads) return Result::Failure(Status::ReadFailed, "could not read memory: injected failure");
    disk->hasTemp = false;
    disk->temp.clear();
    if (!disk->hasFile) return Result::Success();
    std::string reason;
    if (Decode(disk->file, values, reason)) return Result::Success();
    disk->movedAside.push_back(std::move(disk->file));
    // A moved-from string has unspecified contents, so it is emptied explicitly.
    disk->file.clear();
    disk->hasFile = false;
    return Result::Failure(Status::Corrupt, "memory " + reason + "; moved it aside");
}

PreferenceStorage::Result MemoryPreferenceStorage::Store(const PreferenceMap& values) {
    // Each refused store uses up one count: with 2, two stores fail and the third goes on. Because
    // this comes first, a pending tear waits for a store that gets past it.
    if (disk->failNextWrites > 0) {
        --disk->failNextWrites;
        return Result::Failure(Status::WriteFailed, "memory was not replaced: injected failure");
    }
    std::string text = Encode(values);
    if (disk->tearNextStore) {
        disk->tearNextStore = false;
        disk->hasTemp = true;
        // Half of the document stays behind, 50 bytes of 100, while file keeps the previous one;
        // the next load that can read drops the half unread.
        disk->temp = text.substr(0, text.size() / 2);
        return Result::Failure(Status::WriteFailed, "memory was not replaced: interrupted while writing");
    }
    disk->file = std::move(text);
    disk->hasFile = true;
    // Counts completed stores only; the refused and torn ones returned earlier.
    ++disk->storeCount;
    return Result::Success();
}

}  // namespace engine
