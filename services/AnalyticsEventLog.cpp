/*
 * Keeps analytics events as lines of JSON in a current file and an old one. Open must come first:
 * it scans both files for the highest sequence number and leaves the current one open for
 * appending. Append numbers an entry, rotates the files when the line would not fit, and flushes.
 * ReadAfter opens the files again by path, so it sees what Append has flushed.
 */
#include "services/AnalyticsEventLog.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace {

std::string Join(const std::string& dir, const char* name) {
    std::string out = dir;
    if (!out.empty() && out.back() != '/') out += '/';
    return out + name;
}

// Calls fn for every entry of the file, oldest first.
template <class Fn>
void ForEachEntry(const std::string& path, size_t& skipped, Fn fn) {
    std::ifstream in(path, std::ios::binary);
    // A missing file counts as empty, which is normal for the old file before the first rotation.
    if (!in) return;
    std::string line;
    AnalyticsEventLog::Entry entry;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (AnalyticsEventLog::Decode(line, entry))
            fn(entry);
        else
            ++skipped;
    }
}

}  // namespace

AnalyticsEventLog::~AnalyticsEventLog() {
    if (file) std::fclose(file);
}

std::string AnalyticsEventLog::Encode(const Entry& entry) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    // A key given twice ends up once in the object, with the last value.
    for (auto& [k, v] : entry.params) params[k] = v;
    nlohmann::ordered_json j;
    j["seq"] = entry.seq;
    j["event"] = entry.event;
    j["ts"] = entry.ts;
    j["params"] = std::move(params);
    // Replace, never throw, on text that is not UTF-8.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool AnalyticsEventLog::Decode(const std::string& line, Entry& entry) {
    // With exceptions turned off, a bad line yields a discarded value instead of a throw.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    auto seq = j.find("seq");
    auto event = j.find("event");
    auto ts = j.find("ts");
    if (seq == j.end() || !seq->is_number_unsigned() || event == j.end() || !event->is_string()) return false;
    entry.seq = seq->get<uint64_t>();
    entry.event = event->get<std::string>();
    entry.ts = ts != j.end() && ts->is_number_integer() ? ts->get<int64_t>() : 0;
    // Callers reuse one Entry for many lines, so parameters from the previous line must go.
    entry.params.clear();
    auto params = j.find("params");
    if (params != j.end() && params->is_object())
        for (auto it = params->begin(); it != params->end(); ++it)
            if (it.value().is_string()) entry.params.emplace_back(it.key(), it.value().get<std::string>());
    return true;
}

bool AnalyticsEventLog::Open(const std::string& directory, size_t cap, std::string& error) {
    // A cap under 1024 is raised to it, so each file's share is at least 512 bytes.
    maxBytes = cap < 1024 ? 1024 : cap;
    if (directory.empty()) return true;
    // Set before anything can fail, so that Append can tell a failed open from memory-only use and
    // report the failure.
    wantDisk = true;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        error = "cannot create the folder " + directory + ": " + ec.message();
        return false;
    }
    path = Join(directory, FileName);
    oldPath = Join(directory, OldFileName);
    // Taking the maximum over both files keeps the numbers rising even if the current file is
    // empty or its lines are out of order.
    ForEachEntry(oldPath, skippedLines, [&](const Entry& e) { lastSeq = std::max(lastSeq, e.seq); });
    ForEachEntry(path, skippedLines, [&](const Entry& e) { lastSeq = std::max(lastSeq, e.seq); });

    // Append mode puts writes at the end, while the plus allows the last byte to be read below. C
    // requires a seek when switching from reading to writing on the same stream.
    file = std::fopen(path.c_str(), "ab+");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    currentBytes = size > 0 ? static_cast<size_t>(size) : 0;
    // A write torn by a crash leaves a line without its end; close it, so the
    // next event starts on a line of its own.
    if (currentBytes > 0) {
        std::fseek(file, -1, SEEK_END);
        int last = std::fgetc(file);
        std::fseek(file, 0, SEEK_END);
        if (last != '\n') {
            std::fputc('\n', file);
            ++currentBytes;
        }
    }
    return true;
}

bool AnalyticsEventLog::Rotate(std::string& error) {
    // Closed before the rename, as some platforms refuse to rename an open file.
    std::fclose(file);
    std::error_code ec;
    std::filesystem::rename(path, oldPath, ec);
    // Should the rename fail, the current file starts over: the cap holds.
    file = std::fopen(path.c_str(), "wb");
    currentBytes = 0;
    if (!file) {
        error = "cannot reopen " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool AnalyticsEventLog::Append(Entry& entry, std::string& error) {
    // The number is used up even if the write fails, so a failed write can leave a gap in the file
    // but the number is not given out again.
    entry.seq = ++lastSeq;
    if (!file) {
        if (!wantDisk) return true;  // in memory only, by choice
        error = "the events file is not open";
        return false;
    }
    std::string line = Encode(entry) + "\n";
    // With a cap of 524288 the limit is 262144: at 262100 bytes, a 100-byte line would reach
    // 262200, so the files rotate first. An empty file is not rotated, so a line longer than the
    // limit is still written.
    if (currentBytes > 0 && currentBytes + line.size() > maxBytes / 2) {
        if (!Rotate(error)) return false;
    }
    size_t written = std::fwrite(line.data(), 1, line.size(), file);
    currentBytes += written;
    if (written != line.size() || std::fflush(file) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<AnalyticsEventLog::Entry> AnalyticsEventLog::ReadAfter(uint64_t seq, size_t max) const {
    std::deque<Entry> newest;
    auto keep = [&](const Entry& e) {
        if (e.seq <= seq) return;
        newest.push_back(e);
        // Dropping from the front keeps the newest. For entries 4 to 9 with seq 5 and max 2,
        // entries 6 to 9 pass and 8 and 9 remain.
        if (newest.size() > max) newest.pop_front();
    };
    // In memory-only use the path is empty and the result is too, since recorded entries are not
    // held here.
    if (!path.empty()) {
        size_t skipped = 0;
        ForEachEntry(oldPath, skipped, keep);
        ForEachEntry(path, skipped, keep);
    }
    return std::vector<Entry>(newest.begin(), newest.end());
}
