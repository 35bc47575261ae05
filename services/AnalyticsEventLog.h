#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "services/AnalyticsParams.h"

// The durable record of analytics events: one JSON object a line,
//   {"seq":7,"event":"LevelStart","ts":1718000000000,"params":{"userId":"...","mode":"SinglePlayer"}}
// appended and flushed as each event is recorded. The record is capped: the
// current file holds at most half the cap; when it is full it becomes the
// old file (replacing the previous old file) and a new one begins, so the
// oldest events rotate out. Sequence numbers keep counting across runs.
// Lines that do not parse (a torn write, a hand edit) are skipped.
class AnalyticsEventLog {
public:
    static constexpr const char* FileName = "analytics-events.jsonl";
    static constexpr const char* OldFileName = "analytics-events.old.jsonl";

    struct Entry {
        uint64_t seq = 0;
        int64_t ts = 0;  // milliseconds since 1970 (UTC)
        std::string event;
        AnalyticsParams params;
    };

    AnalyticsEventLog() = default;
    ~AnalyticsEventLog();
    AnalyticsEventLog(const AnalyticsEventLog&) = delete;
    AnalyticsEventLog& operator=(const AnalyticsEventLog&) = delete;

    // Opens (creating the folder) and finds the last sequence number. An
    // empty directory keeps events in memory only. False with error set
    // when the folder cannot be used; events are then numbered in memory.
    bool Open(const std::string& directory, size_t maxBytes, std::string& error);
    bool IsOnDisk() const { return file != nullptr; }

    // Numbers the entry and writes it. False (the entry still numbered) when
    // it could not be written.
    bool Append(Entry& entry, std::string& error);

    // Recorded entries after seq, oldest first, at most max of the newest.
    std::vector<Entry> ReadAfter(uint64_t seq, size_t max) const;

    uint64_t LastSeq() const { return lastSeq; }
    size_t CurrentBytes() const { return currentBytes; }
    size_t SkippedLines() const { return skippedLines; }
    const std::string& Path() const { return path; }
    const std::string& OldPath() const { return oldPath; }

    static std::string Encode(const Entry& entry);
    // False when the line is not an entry.
    static bool Decode(const std::string& line, Entry& entry);

private:
    bool Rotate(std::string& error);

    std::string path, oldPath;
    std::FILE* file = nullptr;
    bool wantDisk = false;
    size_t maxBytes = 0;
    size_t currentBytes = 0;
    uint64_t lastSeq = 0;
    mutable size_t skippedLines = 0;
};
