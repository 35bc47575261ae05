/*
 * Holds analytics events in a queue whose first inFlight entries are the batch being sent and
 * whose rest wait. Resume fills it from the record and Enqueue adds new events; Poll either passes
 * the transport's answer to Finish or starts the next batch when one is due. Entries in flight
 * stay queued until their answer settles them; then sentSeq moves past them and is saved for the
 * next run to load. An answer that is lost therefore leads to a resend. The install id and key are
 * read when a batch is built, so set them before the first Poll.
 */
#include "services/AnalyticsUploader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/Log.h"

namespace {

constexpr double FirstRetrySeconds = 5;
constexpr double LongestRetrySeconds = 300;

// An empty directory gives an empty path, which LoadCursor and SaveCursor take to mean that the
// cursor lives in memory only.
std::string CursorPath(const std::string& dir) {
    if (dir.empty()) return {};
    std::string out = dir;
    if (out.back() != '/') out += '/';
    return out + AnalyticsUploader::CursorFileName;
}

}  // namespace

// batchLimit reads the options member, so options must stay declared before it in the class. Its
// floor of 1 matters: a limit of 0 would send empty batches and never shorten the queue. The
// cursor is loaded even when uploads are stopped, because Resume still compares it with the
// record.
AnalyticsUploader::AnalyticsUploader(Options o, std::unique_ptr<AnalyticsTransport> t)
    : options(std::move(o)), transport(std::move(t)), batchLimit(std::max<size_t>(1, options.batchSize)) {
    url = BatchUrl(options.endpoint);
    if (!transport) {
        stopped = true;
        engine::Log::Warning("Analytics: this build cannot send batches yet; events stay in the local record");
    } else if (url.empty()) {
        stopped = true;
        engine::Log::Warning("Analytics: the endpoint setting is not an http:// URL; uploads are off");
    }
    LoadCursor();
}

// An endpoint that ends at its host and port, with or without a lone slash, gets DefaultPath; one
// ending in host/x is kept as it is. The scheme match is case-sensitive, and an empty result makes
// the constructor stop uploads.
std::string AnalyticsUploader::BatchUrl(const std::string& endpoint) {
#ifdef __EMSCRIPTEN__
    // The browser's fetch speaks TLS (a page behind an HTTPS proxy posts
    // there); the desktop's own client does not, so it keeps to http.
    std::string_view scheme = endpoint.compare(0, 8, "https://") == 0 ? "https://" : "http://";
#else
    constexpr std::string_view scheme = "http://";
#endif
    if (endpoint.compare(0, scheme.size(), scheme) != 0) return {};
    // Only visible ASCII: nothing may break out of the request line.
    for (char c : endpoint)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return {};
    size_t slash = endpoint.find('/', scheme.size());
    // The search for the slash begins after the scheme, so a slash found right there means the
    // host is missing.
    if (slash == scheme.size() || endpoint.size() == scheme.size()) return {};  // no host
    std::string base = slash == std::string::npos ? endpoint : endpoint.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : endpoint.substr(slash);
    if (path.empty() || path == "/") path = DefaultPath;
    return base + path;
}

std::string AnalyticsUploader::EncodeBatch(const std::string& installId,
                                           const std::vector<AnalyticsEventLog::Entry>& events) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& e : events) {
        nlohmann::ordered_json params = nlohmann::ordered_json::object();
        for (auto& [k, v] : e.params) params[k] = v;
        nlohmann::ordered_json item;
        item["event"] = e.event;
        item["ts"] = e.ts;
        item["params"] = std::move(params);
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json batch;
    batch["version"] = 1;
    batch["installId"] = installId;
    batch["events"] = std::move(list);
    // Invalid UTF-8 in an event is replaced rather than refused; the default handler would throw
    // out of Poll.
    return batch.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void AnalyticsUploader::Resume(const AnalyticsEventLog& log) {
    // A record that was cleared starts its numbers again.
    if (log.LastSeq() < sentSeq) {
        // With an old cursor of 900 and new events numbered from 1, Advance would ignore every
        // batch up to 900.
        sentSeq = 0;
        SaveCursor();
    }
    if (stopped) return;
    std::vector<AnalyticsEventLog::Entry> waiting = log.ReadAfter(sentSeq, options.maxQueued);
    if (waiting.empty()) return;
    // Recorded events go behind the batch in flight, because Finish removes its entries by
    // counting from the front.
    queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(inFlight), waiting.begin(), waiting.end());
    firstQueuedAt = -1e9;  // left over from an earlier run: due at once
}

void AnalyticsUploader::Enqueue(const AnalyticsEventLog::Entry& entry) {
    if (stopped) return;
    // Entries in flight are spared for the same reason; if the whole queue is in flight, it grows
    // past the limit instead.
    if (queue.size() >= options.maxQueued && queue.size() > inFlight) {
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(inFlight));
        engine::Log::Warning("Analytics: more than ", options.maxQueued,
                             " events wait to be sent; the oldest waiting one is dropped from the upload");
    }
    // Only the first waiting event starts the flush clock, at the time of the last Poll; later
    // ones join without delaying the batch.
    if (queue.size() == inFlight) firstQueuedAt = now;
    queue.push_back(entry);
}

void AnalyticsUploader::Poll(double nowSeconds) {
    now = nowSeconds;
    if (stopped || !transport) return;
    if (inFlight > 0) {
        if (std::optional<AnalyticsTransport::Response> r = transport->TakeResponse()) Finish(*r);
        return;
    }
    if (queue.empty() || now < retryAt) return;
    // With batchSize 50 and flushSeconds 10, 50 waiting events leave at once, while 3 leave ten
    // seconds after the first was queued.
    bool due = queue.size() >= batchLimit || now - firstQueuedAt >= options.flushSeconds;
    if (!due) return;
    size_t n = std::min(batchLimit, queue.size());
    std::vector<AnalyticsEventLog::Entry> batch(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    AnalyticsTransport::Request request;
    request.url = url;
    request.headers.emplace_back("Content-Type", "application/json");
    if (!apiKey.empty()) request.headers.emplace_back("X-Api-Key", apiKey);
    request.body = EncodeBatch(installId, batch);
    // A refused Send leaves inFlight at 0, so the events still count as waiting and the next Poll
    // tries them again.
    if (transport->Send(std::move(request))) inFlight = n;
}

void AnalyticsUploader::Finish(const AnalyticsTransport::Response& r) {
    size_t n = std::min(inFlight, queue.size());
    // Cleared for every outcome, so whatever is not dropped below counts as waiting again.
    inFlight = 0;
    auto dropBatch = [&] {
        if (n == 0) return;
        Advance(queue[n - 1].seq);
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    };
    if (r.status == 200) {
        dropBatch();
        retryDelay = 0;
        retryAt = 0;
        return;
    }
    if (r.status == 400) {
        engine::Log::Warning("Analytics: the endpoint refused a batch of ", n,
                             " events as malformed (400); they are not sent again");
        dropBatch();
        return;
    }
    if (r.status == 413) {
        if (n > 1) {
            // Halves what was sent, so 50 goes to 25, 12, 6, 3 and 1, and the limit is not raised
            // again. No delay is set: enough events still wait to make the smaller batch due on
            // the next Poll.
            batchLimit = std::max<size_t>(1, n / 2);
            engine::Log::Warning("Analytics: the endpoint found a batch of ", n, " events too large (413); sending ",
                                 batchLimit, " at a time");
        } else {
            engine::Log::Warning("Analytics: the endpoint refused a single event as too large (413); it is dropped");
            dropBatch();
        }
        return;
    }
    if (r.status == 401 || r.status == 403) {
        // Queue and cursor are left alone, so a later run's Resume can find these events in the
        // record.
        stopped = true;
        engine::Log::Warning("Analytics: the endpoint refused the application key (", r.status,
                             "); uploads stop for this run, events stay in the local record");
        return;
    }
    if (!r.retryable) {
        stopped = true;
        engine::Log::Warning("Analytics: cannot send to the endpoint (", engine::Log::Escape(r.error),
                             "); uploads are off");
        return;
    }
    Backoff(now);
    if (r.status == 0)
        engine::Log::Warning("Analytics: batch not delivered (", engine::Log::Escape(r.error), "); retrying in ",
                             retryDelay, " s");
    else
        engine::Log::Warning("Analytics: batch not delivered (HTTP ", r.status, "); retrying in ", retryDelay, " s");
}

// The waits run 5, 10, 20, 40, 80 and 160 seconds, then stay at 300. Only a 200 answer resets
// them.
void AnalyticsUploader::Backoff(double t) {
    retryDelay = retryDelay <= 0 ? FirstRetrySeconds : std::min(LongestRetrySeconds, retryDelay * 2);
    retryAt = t + retryDelay;
}

// Ignores numbers already covered, so the cursor cannot move back here and the file is not
// rewritten for nothing.
void AnalyticsUploader::Advance(uint64_t seq) {
    if (seq <= sentSeq) return;
    sentSeq = seq;
    SaveCursor();
}

void AnalyticsUploader::LoadCursor() {
    std::string path = CursorPath(options.cursorDirectory);
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    auto it = j.is_object() ? j.find("sentSeq") : j.end();
    // A negative, fractional or quoted number is refused too; sentSeq then stays 0.
    if (j.is_discarded() || !j.is_object() || it == j.end() || !it->is_number_unsigned()) {
        engine::Log::Warning("Analytics: ", engine::Log::Escape(path), " is unreadable; resending what it covered");
        return;
    }
    sentSeq = it->get<uint64_t>();
}

void AnalyticsUploader::SaveCursor() {
    std::string path = CursorPath(options.cursorDirectory);
    if (path.empty()) return;
    // Writing a temporary file and renaming it over the cursor keeps the old cursor whole if the
    // write fails. The inner block closes the stream before the rename.
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "{\"sentSeq\":" << sentSeq << "}\n";
        if (!out.flush()) {
            engine::Log::Warning("Analytics: cannot write ", engine::Log::Escape(temp));
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) engine::Log::Warning("Analytics: cannot replace ", engine::Log::Escape(path), ": ", ec.message());
}
