#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Carries analytics batches to an HTTP endpoint, off the frame loop. One
// request is in flight at a time; its answer is collected on the main thread
// by polling, so nothing here ever calls back into game code.
class AnalyticsTransport {
public:
    struct Request {
        std::string url;  // http://host[:port]/path
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        double timeoutSeconds = 10;
    };
    struct Response {
        int status = 0;          // the HTTP status; 0 when no answer came
        std::string body;
        std::string error;       // why no answer came; never holds a header value
        bool retryable = true;   // false when trying again cannot help (a malformed URL)
    };

    virtual ~AnalyticsTransport() = default;
    // Starts the request; false when one is still in flight.
    virtual bool Send(Request request) = 0;
    // The answer to the request in flight, once it has arrived.
    virtual std::optional<Response> TakeResponse() = 0;
    virtual bool Busy() const = 0;

    // The platform's transport: plain HTTP/1.1 over sockets on the desktop;
    // null where this build has none yet (the browser).
    static std::unique_ptr<AnalyticsTransport> CreateDefault();
};
