/*
 * Checks the ticket balance as it passes through TicketTracker into preferences and on to storage.
 * A transaction reads the stored balance, adds the signed amount, saves the result and only then
 * updates currentTickets and the counter text. The fixture keeps the storage in a shared in-memory
 * disk, so a test can make reads or writes fail and can open a second Preferences to see what a
 * later run would find. Tests set up the disk and any stored balance first, then call Build,
 * because the counter shows what is stored when it starts. The last tests use a real file and
 * check a small power-up record.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "economy/EconomyContent.h"
#include "economy/TargetPowerUp.h"
#include "economy/TicketTracker.h"
#include "engine/Animation.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "game/PrefKeys.h"

using namespace engine;

namespace {

struct TrackerFixture : ::testing::Test {
    // Shared so that several Preferences can open the same contents, one after another or side by
    // side, and so that tests can switch failures on from outside.
    std::shared_ptr<MemoryPreferenceStorage::Disk> disk = std::make_shared<MemoryPreferenceStorage::Disk>();
    Engine engine;
    TicketTracker* tracker = nullptr;
    Animation* notice = nullptr;

    TrackerFixture() {
        // Replaces the engine's preferences before any tracker exists, so the tracker works on the
        // in-memory disk from its start.
        engine.SetPreferences(std::make_unique<Preferences>(std::make_unique<MemoryPreferenceStorage>(disk)));
    }
    // Builds the HUD counter and lets it start.
    void Build() {
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* holder = economy::BuildTicketsHolder(engine, canvas);
        tracker = holder->GetComponent<TicketTracker>();
        notice = tracker->notifyLowTickets;
        // The counter takes over the stored balance in this frame; later changes made directly in
        // the preferences do not show until the next transaction.
        engine.Tick(0.02);
    }
    // The unusual default tells a missing key apart from a stored 0.
    int Stored() { return engine.Prefs().GetInt(PrefKeys::Tickets, -12345); }
    // What a later run of the game would read from the same disk.
    int StoredOnDisk() {
        // A fresh Preferences knows only what reached the disk, so values held just in the
        // engine's memory do not show up here.
        Preferences later(std::make_unique<MemoryPreferenceStorage>(disk));
        return later.GetInt(PrefKeys::Tickets, -12345);
    }
    std::string Shown() const { return tracker->ticketDisplay->text; }
};

}  // namespace

TEST_F(TrackerFixture, WithNoStoredBalanceTheDisplayShowsZeroAndAFirstCreditStoresOne) {
    Build();
    EXPECT_EQ(tracker->currentTickets, 0);
    EXPECT_EQ(Shown(), "0");
    // Showing 0 for a missing balance must not write that 0.
    EXPECT_FALSE(engine.Prefs().HasKey(PrefKeys::Tickets));

    EXPECT_TRUE(tracker->TicketTransaction(1));
    EXPECT_EQ(Stored(), 1);
    EXPECT_EQ(StoredOnDisk(), 1);
    EXPECT_EQ(tracker->currentTickets, 1);
    EXPECT_EQ(Shown(), "1");
}

TEST_F(TrackerFixture, TheStartShowsTheStoredBalance) {
    engine.Prefs().SetInt(PrefKeys::Tickets, 42);
    Build();
    EXPECT_EQ(tracker->currentTickets, 42);
    EXPECT_EQ(Shown(), "42");
}

// The amount is signed: negative debits, and a debit is accepted when the result is at least 0, so
// 3 - 3 passes and 3 - 4 does not. An amount of 0 passes even on an empty balance. INT_MAX +
// (INT_MIN + 1) is exactly 0, while INT_MIN has no positive counterpart in int and so cannot
// simply be negated.
TEST_F(TrackerFixture, DebitsAreCoveredOrRefusedAgainstTheStoredBalance) {
    struct Case {
        int balance;
        int amount;
        bool accepted;
        int after;
        const char* line;
    } cases[] = {
        {3, -5, false, 3, "Tickets not available"},
        {3, -4, false, 3, "Tickets not available"},
        {3, -3, true, 0, "sufficient balance"},
        {3, -1, true, 2, "sufficient balance"},
        {3, 0, true, 3, "sufficient balance"},
        {0, 0, true, 0, "sufficient balance"},
        {0, -1, false, 0, "Tickets not available"},
        // The widest debit must not overflow on its way to the comparison.
        {3, INT_MIN, false, 3, "Tickets not available"},
        {INT_MAX, INT_MIN + 1, true, 0, "sufficient balance"},
    };
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " " + std::to_string(c.amount));
        // Changes the balance behind the tracker's back, so each case also shows that the decision
        // rests on the stored value and not on currentTickets.
        ASSERT_TRUE(engine.Prefs().SetInt(PrefKeys::Tickets, c.balance));
        // The history grows across the cases, so the check is on the difference: one more entry
        // for a refusal, none for an accepted amount.
        size_t noticesBefore = notice->History().size();
        LogCapture log;
        EXPECT_EQ(tracker->TicketTransaction(c.amount), c.accepted);
        EXPECT_EQ(log.Count(c.line), 1);
        EXPECT_EQ(Stored(), c.after);
        EXPECT_EQ(tracker->currentTickets, c.after);
        EXPECT_EQ(notice->History().size(), noticesBefore + (c.accepted ? 0 : 1));
    }
}

TEST_F(TrackerFixture, ARefusedDebitPlaysTheNoticeWhichShowsAndFadesAgain) {
    engine.Prefs().SetInt(PrefKeys::Tickets, 3);
    Build();
    GameObject* box = notice->gameObject;
    EXPECT_FLOAT_EQ(box->alpha, 0);
    EXPECT_FALSE(tracker->TicketTransaction(-5));
    EXPECT_EQ(notice->LastPlayed(), "low_tickets");
    // After one second the notice is fully visible; after three in total it has faded out again
    // without anything dismissing it.
    engine.RunFor(1.0);
    EXPECT_FLOAT_EQ(box->alpha, 1);
    engine.RunFor(2.0);
    EXPECT_FLOAT_EQ(box->alpha, 0);
    EXPECT_EQ(Shown(), "3");
}

TEST_F(TrackerFixture, CreditsAddToWhatIsStoredNowNotToWhatWasShown) {
    Build();
    // Another screen or run stored a new balance since this one was shown.
    engine.Prefs().SetInt(PrefKeys::Tickets, 10);
    EXPECT_EQ(Shown(), "0");
    EXPECT_TRUE(tracker->TicketTransaction(1));
    EXPECT_EQ(Stored(), 11);
    EXPECT_EQ(Shown(), "11");

    // A bare tracker with no display attached still has to store its credit. The balance goes 11,
    // 12, 13; the first tracker last saw 11, so adding to its own copy would give 12.
    TicketTracker* second = engine.CreateObject("Second")->AddComponent<TicketTracker>();
    EXPECT_TRUE(second->TicketTransaction(1));
    EXPECT_TRUE(tracker->TicketTransaction(1));
    EXPECT_EQ(Stored(), 13);
    EXPECT_EQ(StoredOnDisk(), 13);
}

TEST_F(TrackerFixture, ACreditStopsAtTheLargestBalanceInsteadOfWrappingNegative) {
    // In each case the sum passes INT_MAX, by as little as one for 1 + INT_MAX. The credit is
    // still accepted, so the caller gets true although part of the amount is lost.
    struct Case {
        int balance;
        int amount;
    } cases[] = {{INT_MAX - 1, 5}, {INT_MAX, 1}, {INT_MAX, INT_MAX}, {1, INT_MAX}};
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " + " + std::to_string(c.amount));
        ASSERT_TRUE(engine.Prefs().SetInt(PrefKeys::Tickets, c.balance));
        LogCapture log;
        EXPECT_TRUE(tracker->TicketTransaction(c.amount));
        EXPECT_EQ(Stored(), INT_MAX);
        EXPECT_EQ(tracker->currentTickets, INT_MAX);
        EXPECT_EQ(Shown(), std::to_string(INT_MAX));
        EXPECT_TRUE(log.Contains("the balance stops at 2147483647"));
    }
}

TEST_F(TrackerFixture, ATransactionWhoseWriteFailsReturnsFalseAndKeepsTheStoredBalance) {
    engine.Prefs().SetInt(PrefKeys::Tickets, 7);
    Build();
    // A credit and a debit are each tried against a write that is refused and one that is torn. In
    // both cases the call returns false, and memory, disk and display must agree on the old
    // balance.
    struct Case {
        const char* how;
        int amount;
    } cases[] = {{"refused write", 1}, {"refused write", -2}, {"torn write", 1}, {"torn write", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.amount));
        // Each switch affects a single write, so it is set again for every case and the
        // transaction after the loop succeeds.
        if (std::string(c.how) == "torn write")
            disk->tearNextStore = true;
        else
            disk->failNextWrites = 1;
        LogCapture log;
        EXPECT_FALSE(tracker->TicketTransaction(c.amount));
        EXPECT_TRUE(log.Contains("could not be saved; the balance stays 7"));
        EXPECT_EQ(Stored(), 7);
        EXPECT_EQ(StoredOnDisk(), 7);
        EXPECT_EQ(tracker->currentTickets, 7);
        EXPECT_EQ(Shown(), "7");
    }
    // The next transaction goes through as usual.
    EXPECT_TRUE(tracker->TicketTransaction(1));
    EXPECT_EQ(StoredOnDisk(), 8);
}

TEST_F(TrackerFixture, ABalanceThatCannotBeSavedThisRunIsNeverShownAsCredited) {
    // The stored copy could not be read at start: this run must not overwrite it.
    disk->hasFile = true;
    disk->file = PreferenceStorage::Encode({{PrefKeys::Tickets, 20}});
    // Reads must fail while the new Preferences is constructed, because that is when it loads the
    // file. They are switched back on afterwards so that StoredOnDisk can see what is there.
    disk->failReads = true;
    engine.SetPreferences(std::make_unique<Preferences>(std::make_unique<MemoryPreferenceStorage>(disk)));
    disk->failReads = false;
    Build();
    EXPECT_FALSE(tracker->TicketTransaction(1));
    // The tracker never learned of the 20 on the disk, so it starts from 0. Saving 0 + 1 would
    // destroy the real balance, so the transaction is refused.
    EXPECT_EQ(tracker->currentTickets, 0);
    EXPECT_EQ(Shown(), "0");
    EXPECT_EQ(StoredOnDisk(), 20);
}

TEST(TicketTrackerFile, ACreditIsInTheFileTheNextRunReads) {
    // The process id keeps test processes running at the same time out of each other's directory;
    // a leftover from an earlier process with the same id is removed first.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("economy-tickets-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::string file = (dir / "preferences.json").string();
    {
        // Lives in its own block so that the engine and its preferences are gone before the file
        // is read again.
        Engine engine;
        engine.SetPreferences(std::make_unique<Preferences>(std::make_unique<FilePreferenceStorage>(file)));
        // No frame is run and no display is attached, so a transaction may depend on neither.
        TicketTracker* tracker = engine.CreateObject("TicketsHolder")->AddComponent<TicketTracker>();
        EXPECT_TRUE(tracker->TicketTransaction(1));
        EXPECT_TRUE(tracker->TicketTransaction(1));
    }
    Preferences later(std::make_unique<FilePreferenceStorage>(file));
    EXPECT_EQ(later.GetInt(PrefKeys::Tickets, 0), 2);
    std::filesystem::remove_all(dir);
}

TEST(TargetPowerUpRecord, TheConstructorTakesPowerupTypeAndPriceInThatOrder) {
    // Three different values, so that swapped arguments show up.
    TargetPowerUp p(3, 1, 250);
    EXPECT_EQ(p.Powerup, 3);
    EXPECT_EQ(p.Utype, 1);
    EXPECT_EQ(p.CoinsRequired, 250);
}
