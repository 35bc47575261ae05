/*
 * Tests the event record on disk: numbering, reading back, the size cap, recovery from damaged
 * lines, and running without a usable folder. Open must come first, as it picks the folder and
 * finds the last number used. Append then writes the sequence number into the entry it is given,
 * which is why the tests keep each entry in a variable and look at its seq afterwards. Some checks
 * read the files directly, so they do not depend on the log's own reader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ServicesTestSupport.h"
#include "services/AnalyticsEventLog.h"

namespace {

struct EventLog : ::testing::Test {
    servicestest::TempDir dir;

    AnalyticsEventLog::Entry Event(const std::string& name, const std::string& value = "v") {
        AnalyticsEventLog::Entry e;
        e.event = name;
        e.ts = 1700000000000;
        e.params = {{"userId", "u"}, {"mode", value}};
        return e;
    }
    // A missing file counts as 0 bytes. The error code form is used so that asking for an old file
    // that does not exist yet does not throw.
    size_t Bytes(const std::string& file) {
        std::error_code ec;
        auto n = std::filesystem::file_size(dir.File(file), ec);
        return ec ? 0 : static_cast<size_t>(n);
    }
};

}  // namespace

TEST_F(EventLog, EachEventIsOneFlushedJsonLineReadableAtOnce) {
    AnalyticsEventLog log;
    std::string error;
    ASSERT_TRUE(log.Open(dir.path, 64 * 1024, error)) << error;
    // The quotes and the newline in the value have to be escaped, or the event would not stay on
    // one line.
    auto e = Event("LevelStart", "Single\"Player\"\n");
    ASSERT_TRUE(log.Append(e, error)) << error;
    EXPECT_EQ(e.seq, 1u);
    // Read by another reader while the log is still open: the line is on disk.
    auto lines = servicestest::ReadLines(dir.File(AnalyticsEventLog::FileName));
    ASSERT_EQ(lines.size(), 1u);
    AnalyticsEventLog::Entry back;
    ASSERT_TRUE(AnalyticsEventLog::Decode(lines[0], back));
    EXPECT_EQ(back.event, "LevelStart");
    EXPECT_EQ(back.ts, 1700000000000);
    EXPECT_EQ(back.params, e.params);
}

TEST_F(EventLog, SequenceNumbersContinueAcrossRuns) {
    std::string error;
    {
        AnalyticsEventLog log;
        ASSERT_TRUE(log.Open(dir.path, 64 * 1024, error));
        for (int i = 0; i < 3; ++i) {
            auto e = Event("LevelStart");
            log.Append(e, error);
        }
    }
    AnalyticsEventLog again;
    ASSERT_TRUE(again.Open(dir.path, 64 * 1024, error));
    EXPECT_EQ(again.LastSeq(), 3u);
    auto e = Event("LevelStart");
    again.Append(e, error);
    EXPECT_EQ(e.seq, 4u);
    // The given number itself is left out: after 2 come 3 and 4. The second argument limits how
    // many entries are returned.
    auto after = again.ReadAfter(2, 100);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].seq, 3u);
    EXPECT_EQ(after[1].seq, 4u);
}

TEST_F(EventLog, TheRecordIsCappedAndTheOldestEventsRotateOut) {
    const size_t cap = 8 * 1024;
    AnalyticsEventLog log;
    std::string error;
    ASSERT_TRUE(log.Open(dir.path, cap, error));
    // A thousand values of 40 bytes are 40,000 bytes before any JSON around them, far above the
    // cap of 8,192, so rotation has to happen. The cap holds for both files together.
    for (int i = 0; i < 1000; ++i) {
        auto e = Event("LevelStart", std::string(40, 'x'));
        ASSERT_TRUE(log.Append(e, error)) << error;
    }
    size_t total = Bytes(AnalyticsEventLog::FileName) + Bytes(AnalyticsEventLog::OldFileName);
    EXPECT_LE(total, cap);
    EXPECT_GT(Bytes(AnalyticsEventLog::OldFileName), 0u);
    auto kept = log.ReadAfter(0, 100000);
    ASSERT_FALSE(kept.empty());
    EXPECT_GT(kept.front().seq, 1u) << "the first events are gone";
    EXPECT_EQ(kept.back().seq, 1000u) << "the newest is kept";
    // Numbers without a gap show that no event is lost where the old file ends and the current one
    // begins.
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_EQ(kept[i].seq, kept[i - 1].seq + 1);
}

TEST_F(EventLog, ATornOrCorruptLineIsSkippedAndTheNextEventStartsOnItsOwnLine) {
    {
        std::ofstream out(dir.File(AnalyticsEventLog::FileName), std::ios::binary);
        out << "{\"seq\":1,\"event\":\"LevelStart\",\"ts\":5,\"params\":{}}\n";
        out << "not json at all\n";
        out << "{\"seq\":2,\"event\":\"Lev";  // a write cut short
    }
    AnalyticsEventLog log;
    std::string error;
    ASSERT_TRUE(log.Open(dir.path, 64 * 1024, error));
    EXPECT_EQ(log.LastSeq(), 1u);
    EXPECT_EQ(log.SkippedLines(), 2u);
    auto e = Event("LevelComplete");
    ASSERT_TRUE(log.Append(e, error));
    auto entries = log.ReadAfter(0, 10);
    // Glued to the cut line, the new event would be unreadable and only one entry would come back.
    // It gets number 2 because the cut line never counted as an event.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].event, "LevelComplete");
    EXPECT_EQ(entries[1].seq, 2u);
}

TEST_F(EventLog, AFolderThatCannotBeMadeIsReportedAndEventsStillGetNumbers) {
    // A plain file stands where a parent folder is needed, so creating the folder fails whatever
    // the permissions are.
    std::string blocker = dir.File("file");
    std::ofstream(blocker) << "x";
    AnalyticsEventLog log;
    std::string error;
    EXPECT_FALSE(log.Open(blocker + "/sub", 64 * 1024, error));
    EXPECT_NE(error.find("cannot create the folder"), std::string::npos) << error;
    auto e = Event("LevelStart");
    EXPECT_FALSE(log.Append(e, error));
    EXPECT_EQ(e.seq, 1u);
}

TEST_F(EventLog, AnEmptyDirectoryKeepsEventsInMemoryOnly) {
    AnalyticsEventLog log;
    std::string error;
    ASSERT_TRUE(log.Open("", 64 * 1024, error));
    auto e = Event("LevelStart");
    // Append reports success here although nothing can be read back afterwards.
    EXPECT_TRUE(log.Append(e, error));
    EXPECT_FALSE(log.IsOnDisk());
    EXPECT_TRUE(log.ReadAfter(0, 10).empty());
}
