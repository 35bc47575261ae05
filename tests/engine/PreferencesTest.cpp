/*
 * Checks how preferences survive from one run of the game to the next and what happens when the
 * storage misbehaves. The fixture owns an in-memory disk that outlives the Preferences objects
 * made on it, so a second Open() acts as the next run and sees what the first one stored. Tests
 * provoke faults by setting fields on that disk, then compare three things: the values in memory,
 * the values a fresh Open() reads, and the captured log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Preferences.h"

using namespace engine;

namespace {

using Disk = MemoryPreferenceStorage::Disk;

struct PreferencesFixture : ::testing::Test {
    std::shared_ptr<Disk> disk = std::make_shared<Disk>();
    LogCapture log;

    // A run of the game on the shared disk.
    std::unique_ptr<Preferences> Open() {
        // The storage belongs to the new Preferences, while the disk is shared with the fixture.
        // The disk is taken at the time of the call, so a test that replaces it must do so before
        // opening.
        return std::make_unique<Preferences>(std::make_unique<MemoryPreferenceStorage>(disk));
    }
};

}  // namespace

TEST_F(PreferencesFixture, MissingKeysGiveTheDefaultTheReaderNames) {
    auto prefs = Open();
    EXPECT_EQ(prefs->GetInt("NumberOfPlayers", 2), 2);
    EXPECT_EQ(prefs->GetInt("Sound", 1), 1);
    EXPECT_EQ(prefs->GetString("Username", "DemoNick"), "DemoNick");
    EXPECT_FALSE(prefs->HasKey("Username"));
    EXPECT_TRUE(prefs->LoadResult().Ok());
    // A missing key is an ordinary case and is not logged, unlike a key held with the wrong type.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PreferencesFixture, AKeyHeldWithTheOtherTypeGivesTheDefaultAndALogLineNamingIt) {
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetString("Tickets", "many"));
    ASSERT_TRUE(prefs->SetInt("Username", 3));

    EXPECT_EQ(prefs->GetInt("Tickets", 7), 7);
    EXPECT_TRUE(log.Contains("\"Tickets\" holds a string, not an int"));
    EXPECT_EQ(prefs->GetString("Username", "none"), "none");
    EXPECT_TRUE(log.Contains("\"Username\" holds an int, not a string"));
    // The mismatched read leaves the stored value where it was.
    EXPECT_TRUE(prefs->HasKey("Tickets"));

    // Writing the other type replaces the value.
    ASSERT_TRUE(prefs->SetInt("Tickets", 4));
    EXPECT_EQ(prefs->GetInt("Tickets", 7), 4);
}

TEST_F(PreferencesFixture, EmptyKeysAreRefusedAndNeverStored) {
    auto prefs = Open();
    EXPECT_FALSE(prefs->SetInt("", 1));
    EXPECT_FALSE(prefs->SetString("", "x"));
    EXPECT_EQ(prefs->GetInt("", 5), 5);
    EXPECT_EQ(prefs->GetString("", "d"), "d");
    EXPECT_FALSE(prefs->HasKey(""));
    EXPECT_EQ(disk->storeCount, 0);
    EXPECT_TRUE(log.Contains("SetInt with an empty key is refused"));
}

TEST_F(PreferencesFixture, InvalidUtf8InKeysAndValuesIsReplacedAndStillFound) {
    {
        auto prefs = Open();
        // Three bytes of the value are bad. C3 announces a continuation byte but '(' follows, so
        // C3 is replaced and '(' stays; F0 9F is a sequence cut short and gives one replacement
        // character per byte.
        ASSERT_TRUE(prefs->SetString("name\xFF", "a\xC3(b\xF0\x9F"));
        // The raw key still finds the value because lookups repair the key the same way as writes
        // do.
        EXPECT_EQ(prefs->GetString("name\xFF"), "a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD");
    }
    auto again = Open();
    EXPECT_TRUE(again->LoadResult().Ok());
    EXPECT_EQ(again->GetString("name\xEF\xBF\xBD"), "a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(PreferencesFixture, AFailedWriteIsReportedLoggedAndLeavesMemoryEqualToTheStoredCopy) {
    struct Case {
        const char* name;
        std::function<bool(Preferences&)> change;
    };
    const std::vector<Case> cases = {
        {"SetInt", [](Preferences& p) { return p.SetInt("Tickets", 3); }},
        {"SetInt on a new key", [](Preferences& p) { return p.SetInt("Mode", 1); }},
        {"SetString", [](Preferences& p) { return p.SetString("Username", "Bea"); }},
        {"DeleteKey", [](Preferences& p) { return p.DeleteKey("Tickets"); }},
        {"DeleteAll", [](Preferences& p) { return p.DeleteAll(); }},
        {"Save", [](Preferences& p) { return p.Save(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh disk per case keeps one case's stored values out of the next.
        disk = std::make_shared<Disk>();
        auto prefs = Open();
        ASSERT_TRUE(prefs->SetInt("Tickets", 5));
        ASSERT_TRUE(prefs->SetString("Username", "Ann"));
        // A copy, so the change under test cannot alter what it is compared with.
        const PreferenceMap before = prefs->Values();
        log.Clear();

        disk->failNextWrites = 1;
        EXPECT_FALSE(c.change(*prefs));
        EXPECT_TRUE(log.Contains("Preferences: could not save"));
        EXPECT_EQ(prefs->Values(), before);
        EXPECT_EQ(Open()->Values(), before);

        // The failure was one write; the next one goes through.
        EXPECT_TRUE(c.change(*prefs));
        EXPECT_EQ(Open()->Values(), prefs->Values());
    }
}

TEST_F(PreferencesFixture, AStoreCutShortLeavesTheOldCopyAndItsTornTempIsNeverRead) {
    {
        auto prefs = Open();
        ASSERT_TRUE(prefs->SetInt("Tickets", 5));
        disk->tearNextStore = true;
        EXPECT_FALSE(prefs->SetInt("Tickets", 6));
        EXPECT_EQ(prefs->GetInt("Tickets"), 5);
    }
    ASSERT_TRUE(disk->hasTemp);
    auto next = Open();
    EXPECT_TRUE(next->LoadResult().Ok());
    EXPECT_EQ(next->GetInt("Tickets"), 5);
    // Opening drops the leftover temp, and since the main copy is intact nothing is moved aside as
    // corrupt.
    EXPECT_FALSE(disk->hasTemp);
    EXPECT_TRUE(disk->movedAside.empty());
}

TEST_F(PreferencesFixture, AStoreThatCannotBeReadStartsOnDefaultsAndIsNeverOverwritten) {
    ASSERT_TRUE(Open()->SetInt("Tickets", 9));
    const std::string stored = disk->file;

    disk->failReads = true;
    {
        auto prefs = Open();
        EXPECT_EQ(prefs->LoadResult().status, PreferenceStorage::Status::ReadFailed);
        EXPECT_EQ(prefs->GetInt("Tickets"), 0);
        EXPECT_TRUE(log.Contains("nothing will be saved in this run"));
        // The stored copy may be perfectly good although it could not be read. Writing from a run
        // that started on defaults would replace the 9, so changes and Save are both refused, and
        // memory stays on the defaults too.
        EXPECT_FALSE(prefs->SetInt("Tickets", 1));
        EXPECT_FALSE(prefs->Save());
        EXPECT_EQ(prefs->GetInt("Tickets"), 0);
    }
    EXPECT_EQ(disk->file, stored);
    disk->failReads = false;
    EXPECT_EQ(Open()->GetInt("Tickets"), 9);
}

TEST_F(PreferencesFixture, ACorruptStoreIsSetAsideAndTheRunStartsOnDefaults) {
    disk->hasFile = true;
    // Valid at the start but cut off inside a key, so it can be read yet not parsed.
    disk->file = "{\"format\":\"snakes-preferences\",\"vers";
    auto prefs = Open();
    EXPECT_EQ(prefs->LoadResult().status, PreferenceStorage::Status::Corrupt);
    EXPECT_TRUE(log.Contains("starting on defaults"));
    ASSERT_EQ(disk->movedAside.size(), 1u);
    EXPECT_EQ(disk->movedAside[0], "{\"format\":\"snakes-preferences\",\"vers");
    EXPECT_EQ(prefs->GetInt("NumberOfPlayers", 2), 2);

    // Writes are allowed here, unlike after a failed read, because the damaged bytes have already
    // been kept aside.
    EXPECT_TRUE(prefs->SetInt("NumberOfPlayers", 3));
    EXPECT_EQ(Open()->GetInt("NumberOfPlayers", 2), 3);
}

TEST_F(PreferencesFixture, DeletionsAreStored) {
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetInt("Mode", 1));
    ASSERT_TRUE(prefs->SetString("Username", "Ann"));

    EXPECT_TRUE(prefs->DeleteKey("Mode"));
    // Deleting a key that is absent counts as success.
    EXPECT_TRUE(prefs->DeleteKey("NeverThere"));
    EXPECT_FALSE(prefs->HasKey("Mode"));
    auto second = Open();
    EXPECT_FALSE(second->HasKey("Mode"));
    EXPECT_EQ(second->GetString("Username"), "Ann");

    EXPECT_TRUE(prefs->DeleteAll());
    EXPECT_TRUE(Open()->Values().empty());
}

TEST_F(PreferencesFixture, RewritingTheStoredValueSkipsTheWriteButSaveAlwaysWrites) {
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetInt("Sound", 0));
    ASSERT_TRUE(prefs->SetInt("Sound", 0));
    EXPECT_EQ(disk->storeCount, 1);
    EXPECT_TRUE(prefs->Save());
    EXPECT_TRUE(prefs->Flush());
    // One write from the first SetInt, none from the second, then one each from Save and Flush: 1
    // + 0 + 1 + 1 = 3.
    EXPECT_EQ(disk->storeCount, 3);
}
