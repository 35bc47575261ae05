// The log is shared by every engine of a process: bots and test devices run
// engines on threads of their own while a test listens and stops listening.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"

using namespace engine;

TEST(Log, SinksComeAndGoWhileOtherThreadsWriteAndNoRemovedSinkIsCalled) {
    constexpr int Writers = 4;
    constexpr int Listeners = 3;
    constexpr int Rounds = 400;
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&writing, w] {
            while (writing.load()) Log::Print("writer ", w);
        });

    // Each listener thread touches only its own element, so plain ints are enough; they are read
    // after the join.
    std::vector<int> missed(Listeners, 0), late(Listeners, 0);
    std::vector<std::thread> listeners;
    for (int l = 0; l < Listeners; ++l)
        listeners.emplace_back([&missed, &late, l] {
            const std::string mine = "listener " + std::to_string(l);
            for (int round = 0; round < Rounds; ++round) {
                std::atomic<bool> removed{false};
                std::atomic<int> heard{0};
                // The sink refers to locals of this round, so RemoveSink has to wait for calls
                // still running on other threads before it returns. Otherwise a late call would
                // use variables that are gone.
                int id = Log::AddSink([&](Log::Level, std::string_view line) {
                    if (removed.load()) ++late[l];
                    // Writers and the other listeners reach this sink too; only this thread prints
                    // this text, so exactly one hit per round is expected.
                    if (line == mine) ++heard;
                });
                Log::Print(mine);
                Log::RemoveSink(id);
                removed = true;
                if (heard.load() != 1) ++missed[l];
            }
        });
    // The listeners finish first, so the writers keep printing through every round; only then are
    // they told to stop.
    for (auto& t : listeners) t.join();
    writing = false;
    for (auto& t : writers) t.join();
    for (int l = 0; l < Listeners; ++l) {
        EXPECT_EQ(missed[l], 0) << "listener " << l << " did not hear its own line once";
        EXPECT_EQ(late[l], 0) << "listener " << l << " was called after it was removed";
    }
    EXPECT_FALSE(Log::Enabled()) << "every sink removed";
}

// A sink may log, and may remove itself, while it is being called.
TEST(Log, ASinkThatLogsOrRemovesItselfWhileCalled) {
    std::vector<std::string> lines;
    int self = 0;
    int echo = Log::AddSink([&](Log::Level, std::string_view line) {
        // Stored before the nested Print, so "ping" comes ahead of "pong" in the list.
        lines.emplace_back(line);
        if (line == "ping") Log::Print("pong");
    });
    // The id is read through the reference when a line arrives, by which time the assignment is
    // done.
    self = Log::AddSink([&](Log::Level, std::string_view) { Log::RemoveSink(self); });
    Log::Print("ping");
    Log::Print("again");
    Log::RemoveSink(echo);
    EXPECT_EQ(lines, (std::vector<std::string>{"ping", "pong", "again"}));
    EXPECT_FALSE(Log::Enabled());
}
