/*
 * Exercises preferences kept in a real file: values are stored through one Preferences object and
 * read back through another, which stands for the next run of the program. The fixture gives each
 * test a temporary folder and captures the log. Around the plain round trips, the tests damage the
 * file, block or forbid writes, and let child processes save at the same time or die midway. Two
 * rules run through them: a file that cannot be used is set aside rather than lost, and a failed
 * save leaves memory equal to the file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& p) {
    // Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    // Replaces any earlier content. The stream closes on return, so the bytes are in the file
    // before the next Open; the folder must already exist.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh folder per test; the preferences file sits two folders below it,
// so the first store also has to create folders.
struct PreferencesFileFixture : ::testing::Test {
    fs::path root;
    fs::path folder;
    fs::path file;
    LogCapture log;

    void SetUp() override {
        // mkdtemp replaces the six X characters in the string itself, so root is taken from it
        // only after the call.
        std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = root / "data" / "profiles";
        file = folder / "preferences.json";
    }
    void TearDown() override {
        // Some tests take permissions away, and a folder without them can be neither listed nor
        // emptied. Each entry gets them back before the iterator steps into it, so the removal at
        // the end can reach everything.
        std::error_code ec;
        for (auto& p : fs::recursive_directory_iterator(root, ec))
            fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    std::unique_ptr<Preferences> Open() {
        // Each call makes a new storage and a new Preferences on the same path, so nothing carries
        // over in memory. Used as a temporary, as in Open()->SetInt(...), the object is gone at
        // the end of the statement.
        return std::make_unique<Preferences>(std::make_unique<FilePreferenceStorage>(file.string()));
    }

    // Files set aside next to the preferences file.
    std::vector<fs::path> Aside() const {
        // The error code overload makes a folder that does not exist yet give an empty list
        // instead of an exception. Comparing rfind at position 0 with 0 tests for the prefix.
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().filename().string().rfind("preferences.json.corrupt-", 0) == 0)
                out.push_back(entry.path());
        return out;
    }

    // chmod does not hold back root; such a run cannot test permissions.
    static bool PermissionsBind(const fs::path& p) { return ::access(p.c_str(), W_OK) != 0; }
};

}  // namespace

TEST_F(PreferencesFileFixture, ValuesPersistAcrossRunsAndMissingFoldersAreCreated) {
    {
        auto prefs = Open();
        EXPECT_TRUE(prefs->LoadResult().Ok());
        ASSERT_TRUE(prefs->SetInt("Tickets", 12));
        ASSERT_TRUE(prefs->SetString("Username", "Ann"));
    }
    EXPECT_TRUE(fs::is_regular_file(file));
    // The first object is destroyed by now, so these values can only come from the file.
    auto next = Open();
    EXPECT_EQ(next->GetInt("Tickets"), 12);
    EXPECT_EQ(next->GetString("Username"), "Ann");
    // Neither a first run without a file nor an ordinary save and load may log a line.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PreferencesFileFixture, AwkwardTextRoundTripsAsKeysAndValues) {
    // The byte order mark is a separate literal because a hex escape takes every hex digit after
    // it, and the "b" of "byte" would be read as part of \xBF. The last text is 20003 bytes long:
    // 20000 letters and a three-byte character.
    const std::vector<std::string> texts = {
        "say \"hi\" to 'them'",
        "back\\slash \\\" and \\u0041",
        "line one\nline two\r\n\ttabbed",
        "\x01\x02\x1b[31mred\x7f\x08",
        "\xF0\x9F\x90\x8D\xF0\x9F\x8E\xB2 snakes & dice",
        "Zo\xC3\xAB \xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
        "{\"int\":1}",
        "\xEF\xBB\xBF" "byte order mark",
        std::string(20000, 'x') + "\xE2\x82\xAC",
    };
    {
        auto prefs = Open();
        for (size_t i = 0; i < texts.size(); ++i) {
            // The text serves as key and as value, since both pass through the file's escaping.
            ASSERT_TRUE(prefs->SetString(texts[i], texts[i]));
            ASSERT_TRUE(prefs->SetString("value " + std::to_string(i), texts[i]));
        }
        ASSERT_TRUE(prefs->SetString("empty", ""));
        ASSERT_TRUE(prefs->SetInt("lowest", INT32_MIN));
        ASSERT_TRUE(prefs->SetInt("highest", INT32_MAX));
    }
    auto next = Open();
    ASSERT_TRUE(next->LoadResult().Ok()) << next->LoadResult().message;
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        // The fallback differs from all stored texts, so a lost key cannot pass for a stored
        // value; this matters most for the empty string below.
        EXPECT_EQ(next->GetString(texts[i], "missing"), texts[i]);
        EXPECT_EQ(next->GetString("value " + std::to_string(i), "missing"), texts[i]);
    }
    EXPECT_EQ(next->GetString("empty", "missing"), "");
    EXPECT_EQ(next->GetInt("lowest"), INT32_MIN);
    EXPECT_EQ(next->GetInt("highest"), INT32_MAX);
}

TEST_F(PreferencesFileFixture, InvalidUtf8IsReplacedOnTheWayToTheFile) {
    ASSERT_TRUE(Open()->SetString("bad", "\xFF\xFE ok \xC0\xAF"));
    auto next = Open();
    EXPECT_TRUE(next->LoadResult().Ok());
    // Each of the four bad bytes becomes its own U+FFFD, which is three bytes in UTF-8, while the
    // text between them is kept.
    EXPECT_EQ(next->GetString("bad"), "\xEF\xBF\xBD\xEF\xBF\xBD ok \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(PreferencesFileFixture, TheFileIsOneTypedJsonDocumentWithFormatAndVersion) {
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetInt("Tickets", 5));
    ASSERT_TRUE(prefs->SetString("Username", "5"));
    // With exceptions turned off, a parse error gives a discarded value that the next line can
    // assert on.
    auto doc = nlohmann::json::parse(ReadBytes(file), nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc.value("format", ""), "snakes-preferences");
    EXPECT_EQ(doc.value("version", 0), 1);
    // The type is written beside the value, so the number 5 and the text "5" stay distinct in the
    // file.
    EXPECT_EQ(doc["values"]["Tickets"], nlohmann::json({{"int", 5}}));
    EXPECT_EQ(doc["values"]["Username"], nlohmann::json({{"string", "5"}}));
}

TEST_F(PreferencesFileFixture, ACorruptFileIsMovedAsideIntactAndTheRunStartsOnDefaults) {
    std::string valid = PreferenceStorage::Encode({{"Tickets", 40}, {"Username", std::string("Ann")}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each entry must be refused as a whole. The garbage text contains a NUL, so its length is
    // given by sizeof, less 1 for the terminator. 2147483648 is one more than INT32_MAX, the
    // smallest positive number that no longer fits.
    const std::vector<Case> cases = {
        {"garbage", std::string("not json at all \x01\xFF\0 tail", sizeof "not json at all \x01\xFF\0 tail" - 1)},
        {"truncated JSON", valid.substr(0, valid.size() / 2)},
        {"empty file", ""},
        {"a JSON array", "[1,2,3]"},
        {"another format", R"({"format":"other","version":1,"values":{}})"},
        {"a newer version", R"({"format":"snakes-preferences","version":2,"values":{}})"},
        {"an int held as text", R"({"format":"snakes-preferences","version":1,"values":{"Tickets":{"int":"40"}}})"},
        {"a fraction", R"({"format":"snakes-preferences","version":1,"values":{"Tickets":{"int":1.5}}})"},
        {"an int beyond 32 bits",
         R"({"format":"snakes-preferences","version":1,"values":{"Tickets":{"int":2147483648}}})"},
        {"a bare value", R"({"format":"snakes-preferences","version":1,"values":{"Tickets":40}})"},
        {"two types at once",
         R"({"format":"snakes-preferences","version":1,"values":{"A":{"int":1,"string":"1"}}})"},
        {"an empty key", R"({"format":"snakes-preferences","version":1,"values":{"":{"int":1}}})"},
        {"invalid UTF-8 inside a string",
         "{\"format\":\"snakes-preferences\",\"version\":1,\"values\":{\"A\":{\"string\":\"\xFF\"}}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty folder means that exactly one file set aside can be expected per
        // case.
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteBytes(file, c.bytes);
        log.Clear();

        auto prefs = Open();
        EXPECT_EQ(prefs->LoadResult().status, PreferenceStorage::Status::Corrupt);
        EXPECT_TRUE(log.Contains(file.string()));
        EXPECT_TRUE(log.Contains("moved it aside"));
        // The fallback 3 shows that nothing was salvaged, not even the 40 that the truncated
        // document was made from.
        EXPECT_EQ(prefs->GetInt("Tickets", 3), 3);

        auto aside = Aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), c.bytes);
        EXPECT_FALSE(fs::exists(file));

        // With the bad file out of the way its name is free again, so this run can save and the
        // next one loads normally.
        EXPECT_TRUE(prefs->SetInt("Tickets", 4));
        EXPECT_EQ(Open()->GetInt("Tickets", 3), 4);
    }
}

TEST_F(PreferencesFileFixture, ADirectoryInPlaceOfTheFileIsMovedAsideWithItsContents) {
    // Creates a folder under the very name the preferences file should have.
    fs::create_directories(file);
    WriteBytes(file / "keep.txt", "precious");
    auto prefs = Open();
    EXPECT_EQ(prefs->LoadResult().status, PreferenceStorage::Status::Corrupt);
    EXPECT_TRUE(log.Contains("is not a regular file"));
    auto aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0] / "keep.txt"), "precious");
    EXPECT_TRUE(prefs->SetInt("Mode", 1));
    EXPECT_EQ(Open()->GetInt("Mode"), 1);
}

TEST_F(PreferencesFileFixture, AnOversizedFileIsSetAsideUnread) {
    fs::create_directories(folder);
    WriteBytes(file, "{");
    // One byte over the limit.
    fs::resize_file(file, FilePreferenceStorage::MaxFileBytes + 1);  // sparse: cheap to make
    auto prefs = Open();
    EXPECT_EQ(prefs->LoadResult().status, PreferenceStorage::Status::Corrupt);
    EXPECT_TRUE(log.Contains("is too large"));
    ASSERT_EQ(Aside().size(), 1u);
    // The size is unchanged, so the file was moved as it was and not cut down.
    EXPECT_EQ(fs::file_size(Aside()[0]), static_cast<std::uintmax_t>(FilePreferenceStorage::MaxFileBytes + 1));
}

TEST_F(PreferencesFileFixture, CorruptFilesSetAsideOneAfterAnotherAreAllKept) {
    fs::create_directories(folder);
    for (const char* bytes : {"first", "second", "third"}) {
        WriteBytes(file, bytes);
        // Opening alone loads the file and moves it aside. The three moves follow each other
        // quickly, so their names must differ even within a short time.
        Open();
    }
    std::vector<std::string> contents;
    for (auto& p : Aside()) contents.push_back(ReadBytes(p));
    // Directory order is unspecified, so the contents are sorted before comparing.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second", "third"}));
}

// The number of a process that has ended.
pid_t GonePid() {
    pid_t child = ::fork();
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the test process.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, so its number no longer belongs even to a zombie.
    return child;
}

TEST_F(PreferencesFileFixture, ATemporaryFileLeftByACrashIsNeverReadAndIsRemoved) {
    ASSERT_TRUE(Open()->SetInt("Tickets", 5));
    // A whole and a torn copy of writers that are gone, and one of a live
    // process (this one) that is too old to be a store in flight: none may
    // stand in for the file.
    const fs::path whole = folder / ("preferences.json.tmp-" + std::to_string(GonePid()));
    const fs::path torn = folder / ("preferences.json.tmp-" + std::to_string(GonePid()));
    const fs::path old = folder / ("preferences.json.tmp-" + std::to_string(::getpid()));
    // The suffix is not a process number, so no writer can be matched to it; it is expected to go
    // as well.
    const fs::path foreign = folder / "preferences.json.tmp-x";
    std::string newer = PreferenceStorage::Encode({{"Tickets", 999}});
    WriteBytes(whole, newer);
    WriteBytes(torn, newer.substr(0, 20));
    WriteBytes(old, newer);
    WriteBytes(foreign, newer);
    // Set after the write, which would otherwise stamp the file with the present time. Five
    // seconds past the limit keeps the age clear of the boundary.
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::seconds(FilePreferenceStorage::StaleTempSeconds + 5));

    auto next = Open();
    EXPECT_TRUE(next->LoadResult().Ok());
    EXPECT_EQ(next->GetInt("Tickets"), 5);
    for (const fs::path& p : {whole, torn, old, foreign}) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(Aside().empty());
}

TEST_F(PreferencesFileFixture, AnotherWindowsSaveInFlightIsLeftAlone) {
    ASSERT_TRUE(Open()->SetInt("Tickets", 5));
    // What a live writer (this process) has written so far, not yet renamed.
    const fs::path inFlight = folder / ("preferences.json.tmp-" + std::to_string(::getpid()));
    std::string newer = PreferenceStorage::Encode({{"Tickets", 6}});
    // Unlike the old copy in the test above, this one has just been written, so a live process
    // number and a recent time together must protect it.
    WriteBytes(inFlight, newer);
    auto next = Open();
    EXPECT_EQ(next->GetInt("Tickets"), 5) << "never read as data";
    ASSERT_TRUE(fs::exists(inFlight));
    EXPECT_EQ(ReadBytes(inFlight), newer);
}

TEST_F(PreferencesFileFixture, TwoWindowsSavingAndLoadingAtOnceLoseNoSave) {
    ASSERT_TRUE(Open()->SetInt("Counter", 0));
    // One window saves again and again while the other keeps starting up
    // (every start loads, and a load cleans up temporary files).
    constexpr int Saves = 300;
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        FilePreferenceStorage storage(file.string());
        // Failures are counted and passed on through the exit status, because the parent cannot
        // see assertions made in a child. An exit status keeps only 8 bits, so the count is capped
        // at 255; 256 would arrive as 0. The padding changes size with each save, for example 800
        // bytes for i = 7.
        int failed = 0;
        for (int i = 1; i <= Saves; ++i)
            if (!storage.Store({{"Counter", i}, {"Padding", std::string(static_cast<size_t>(i % 5) * 400, 'p')}}).Ok()) ++failed;
        ::_exit(std::min(failed, 255));
    }
    int loads = 0, badLoads = 0, status = 0;
    FilePreferenceStorage reader(file.string());
    // With WNOHANG the call returns 0 as long as the writer runs, so loading goes on for exactly
    // that time. The call that ends the loop also fills in status.
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        PreferenceMap values;
        if (!reader.Load(values).Ok()) ++badLoads;
        ++loads;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed while the other window loaded " << loads << " times";
    EXPECT_EQ(badLoads, 0);
    // Without at least one load during the saves the test would have shown nothing.
    EXPECT_GT(loads, 0);
    // The last save must be the one that remains, not an earlier one brought back by a load.
    EXPECT_EQ(Open()->GetInt("Counter"), Saves);
    EXPECT_TRUE(Aside().empty());
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path() << " left behind";
}

TEST_F(PreferencesFileFixture, AFailedReplaceKeepsTheOldFileAndMemoryStaysEqualToIt) {
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetInt("Tickets", 5));
    // A folder where this process writes its temporary copy makes the write fail.
    const fs::path blocker = folder / ("preferences.json.tmp-" + std::to_string(::getpid()));
    // The inner folder keeps the blocker from being empty, so a simple remove or rmdir cannot
    // clear it out of the way.
    fs::create_directories(blocker / "inside");

    EXPECT_FALSE(prefs->SetInt("Tickets", 6));
    EXPECT_TRUE(log.Contains("Preferences: could not save \"Tickets\""));
    EXPECT_TRUE(log.Contains(blocker.string()));
    // The refused 6 must not show up in memory: this object and a fresh load both still answer 5.
    EXPECT_EQ(prefs->GetInt("Tickets"), 5);
    EXPECT_EQ(Open()->GetInt("Tickets"), 5);

    fs::remove_all(blocker);
    // The failure does not stick; the same object can save once the obstacle is gone.
    EXPECT_TRUE(prefs->SetInt("Tickets", 6));
    EXPECT_EQ(Open()->GetInt("Tickets"), 6);
}

TEST_F(PreferencesFileFixture, AFileInTheWayOfTheFolderFailsTheWriteClearly) {
    fs::create_directories(root);
    // A plain file now holds the name of a folder that the path to the preferences needs.
    WriteBytes(root / "data", "not a folder");
    auto prefs = Open();
    // Nothing could be loaded, but that counts as having no preferences yet, not as corruption;
    // only the write fails.
    EXPECT_TRUE(prefs->LoadResult().Ok());
    EXPECT_FALSE(prefs->SetString("Username", "Ann"));
    EXPECT_TRUE(log.Contains("a file is in the way"));
    EXPECT_FALSE(prefs->HasKey("Username"));
    EXPECT_EQ(ReadBytes(root / "data"), "not a folder");
}

TEST_F(PreferencesFileFixture, AWriterKilledAtAnyMomentLeavesAWholeFile) {
    // A child process writes as fast as it can and is killed at assorted
    // moments; every time, the next run must find a whole file.
    for (int round = 0; round < 12; ++round) {
        // The pause before the kill grows by 700 microseconds a round, from 0 to 7700, so the
        // child is struck at different points of its work.
        SCOPED_TRACE(round);
        // The child reports through this pipe that its first pair of saves is done.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            Preferences prefs(std::make_unique<FilePreferenceStorage>(file.string()));
            // Counting goes on from what the previous round left, starting at 0 when there is no
            // file yet.
            int base = prefs.GetInt("Counter");
            for (int i = 1;; ++i) {
                // Lengths vary, so a torn write could not pass for a whole one.
                prefs.SetString("Padding", std::string(static_cast<size_t>(i % 7) * 300, 'p'));
                // This is a separate save after the padding, so a kill can fall between the two;
                // each must leave a whole file on its own.
                prefs.SetInt("Counter", base + i);
                // Sent only after the counter was saved once, which is why the parent may expect
                // at least 1 after the kill.
                if (i == 1 && ::write(ready[1], "x", 1) != 1) ::_exit(1);
            }
        }
        ::close(ready[1]);
        // The parent has closed its own write end, so if the child dies early the read returns 0
        // and the assertion fails instead of waiting forever.
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(round * 700));
        ::kill(child, SIGKILL);
        // The wait below returns only when the child is dead, so the next Open does not race with
        // a last save.
        int status = 0;
        ::waitpid(child, &status, 0);

        auto prefs = Open();
        ASSERT_TRUE(prefs->LoadResult().Ok()) << prefs->LoadResult().message;
        EXPECT_GE(prefs->GetInt("Counter"), 1);
        EXPECT_TRUE(Aside().empty());
    }
}

TEST_F(PreferencesFileFixture, AReadOnlyFolderFailsTheWriteLoudlyAndMemoryStaysEqualToDisk) {
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetInt("Tickets", 5));
    // Without write permission, files in the folder can still be found and opened, but none can be
    // created, renamed or removed.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (!PermissionsBind(folder)) GTEST_SKIP() << "permissions do not bind for this user";

    EXPECT_FALSE(prefs->SetInt("Tickets", 6));
    // Clearing everything has to be saved too, so it fails the same way and must leave Tickets in
    // place.
    EXPECT_FALSE(prefs->DeleteAll());
    EXPECT_TRUE(log.Contains("Preferences: could not save \"Tickets\""));
    EXPECT_EQ(prefs->GetInt("Tickets"), 5);
    EXPECT_EQ(Open()->GetInt("Tickets"), 5);

    fs::permissions(folder, fs::perms::owner_all);
    // The object that failed before works again without being reopened.
    EXPECT_TRUE(prefs->SetInt("Tickets", 6));
    EXPECT_EQ(Open()->GetInt("Tickets"), 6);
}

TEST_F(PreferencesFileFixture, AnUnreadableFileIsMovedAside) {
    fs::create_directories(folder);
    WriteBytes(file, PreferenceStorage::Encode({{"Tickets", 7}}));
    // Only the file loses its permissions. Renaming depends on those of the folder, so it can
    // still be moved aside.
    fs::permissions(file, fs::perms::none);
    if (!PermissionsBind(file)) GTEST_SKIP() << "permissions do not bind for this user";

    auto prefs = Open();
    EXPECT_EQ(prefs->LoadResult().status, PreferenceStorage::Status::Corrupt);
    EXPECT_TRUE(log.Contains("could not be read"));
    // Without a fallback argument a missing int reads as 0, so the stored 7 was not taken over.
    EXPECT_EQ(prefs->GetInt("Tickets"), 0);
    ASSERT_EQ(Aside().size(), 1u);
    // A rename keeps the file's permissions, so the moved copy has to be made readable before its
    // bytes can be compared.
    fs::permissions(Aside()[0], fs::perms::owner_read);
    EXPECT_EQ(ReadBytes(Aside()[0]), PreferenceStorage::Encode({{"Tickets", 7}}));
}

TEST_F(PreferencesFileFixture, ACorruptFileThatCannotBeMovedIsLeftAloneAndNeverOverwritten) {
    fs::create_directories(folder);
    WriteBytes(file, "garbage");
    // The file itself stays readable, so its bad content is noticed, but the folder forbids the
    // rename that would set it aside.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (!PermissionsBind(folder)) GTEST_SKIP() << "permissions do not bind for this user";

    auto prefs = Open();
    // The status is ReadFailed here, not Corrupt, which in the tests above goes with a file that
    // was moved away.
    EXPECT_EQ(prefs->LoadResult().status, PreferenceStorage::Status::ReadFailed);
    EXPECT_TRUE(log.Contains("could not be moved aside"));
    fs::permissions(folder, fs::perms::owner_all);
    // Even with the folder writable again, this run must not replace it.
    EXPECT_FALSE(prefs->SetInt("Tickets", 1));
    EXPECT_EQ(ReadBytes(file), "garbage");
}
