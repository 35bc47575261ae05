/*
 * Sends one HTTP POST over a socket and reads the answer, reporting failures as a Response with an
 * error text. Post checks the URL and headers, resolves the host, tries its addresses until one
 * connects, then writes the request and reads until the stated length is reached or the peer
 * closes. The socket is non-blocking, so waiting happens in poll, bounded by the deadline.
 * activeFd, guarded by the mutex, lets Cancel shut the socket down from another thread; the
 * cancelled flag is never reset, so a cancelled client cannot post again.
 */
#include "services/native/HttpPostClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
using Response = AnalyticsTransport::Response;

Response Failure(std::string error, bool retryable = true) {
    Response r;
    r.error = std::move(error);
    r.retryable = retryable;
    return r;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Milliseconds left before the deadline, at least 0.
int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for events; false on timeout or a hang-up without data.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int left = MillisLeft(deadline);
        if (left == 0) return false;
        int n = ::poll(&p, 1, left);
        // A hang-up or error counts as ready too, so the caller's next socket call runs and
        // reports the real cause.
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

bool HttpPostClient::ParseUrl(const std::string& text, Url& url) {
    const std::string scheme = "http://";
    if (text.compare(0, scheme.size(), scheme) != 0) return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    size_t start = scheme.size();
    size_t slash = text.find('/', start);
    std::string authority = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    url.path = slash == std::string::npos ? "/" : text.substr(slash);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    url.hostHeader = authority;
    // In a bracketed IPv6 literal the colons belong to the address, so the port is looked for only
    // after the closing bracket: "[::1]:81" gives "::1" and "81".
    if (authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        url.host = authority.substr(1, close - 1);
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' || rest.size() == 1) return false;
            url.port = rest.substr(1);
        }
    } else {
        size_t colon = authority.rfind(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            url.port = authority.substr(colon + 1);
            if (url.port.empty()) return false;
        }
    }
    // At most five digits keeps std::stoi from overflowing; "99999" gets past this line and fails
    // the range check at the end.
    if (url.host.empty() || url.port.size() > 5) return false;
    for (char c : url.port)
        if (c < '0' || c > '9') return false;
    int port = std::stoi(url.port);
    return port > 0 && port < 65536;
}

void HttpPostClient::SetActive(int fd) {
    std::lock_guard<std::mutex> lock(mutex);
    activeFd = fd;
}

void HttpPostClient::Cancel() {
    cancelled = true;
    std::lock_guard<std::mutex> lock(mutex);
    if (activeFd >= 0) ::shutdown(activeFd, SHUT_RDWR);
}

AnalyticsTransport::Response HttpPostClient::Post(const AnalyticsTransport::Request& request) {
    Url url;
    if (!ParseUrl(request.url, url)) return Failure("the endpoint is not a usable http:// URL", false);
    // A line break would end the header early and let the rest pass as further lines of the
    // request. The same request would fail again, hence not retryable.
    for (auto& [name, value] : request.headers)
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value))
            return Failure("a request header holds a line break", false);
    const std::string where = url.hostHeader;
    auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(request.timeoutSeconds * 1000));

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int gai = ::getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found);
    if (gai != 0) return Failure("cannot resolve " + where + ": " + ::gai_strerror(gai));

    int fd = -1;
    std::string connectError = "no address";
    for (addrinfo* a = found; a && fd < 0 && !cancelled; a = a->ai_next) {
        int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) continue;
        // Registered before connect, so Cancel can also reach a socket that is still connecting.
        SetActive(s);
        int rc = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            // Writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
            if (WaitFor(s, POLLOUT, deadline)) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
                rc = err == 0 ? 0 : -1;
                errno = err;
            } else {
                errno = ETIMEDOUT;
            }
        }
        if (rc == 0) {
            fd = s;
        } else {
            // Has to come first, since SetActive and close may change errno.
            connectError = std::strerror(errno);
            SetActive(-1);
            ::close(s);
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) return Failure(cancelled ? "cancelled" : "cannot connect to " + where + ": " + connectError);

    // Every return after the connection is made goes through here. The descriptor is withdrawn
    // before it is closed, or Cancel could shut down an unrelated one that was given the same
    // number.
    auto finish = [&](Response r) {
        SetActive(-1);
        ::close(fd);
        return r;
    };

    // "Connection: close" asks the server to end the stream after its answer, which is what stops
    // the read loop when no length is given.
    std::string head = "POST " + url.path + " HTTP/1.1\r\nHost: " + url.hostHeader +
                       "\r\nConnection: close\r\nUser-Agent: snakes-analytics/1\r\nContent-Length: " +
                       std::to_string(request.body.size()) + "\r\n";
    for (auto& [name, value] : request.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    std::string out = head + request.body;
    size_t sent = 0;
    while (sent < out.size()) {
        if (cancelled) return finish(Failure("cancelled"));
        // send may take only part of the data, so sent marks where to resume. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE signal.
        ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return finish(Failure("timed out sending to " + where));
        } else {
            return finish(Failure("cannot send to " + where + ": " + std::strerror(errno)));
        }
    }

    std::string in;
    size_t headerEnd = std::string::npos;
    size_t wanted = std::string::npos;  // total bytes once the length is known
    char buffer[4096];
    while (in.size() < wanted) {
        if (cancelled) return finish(Failure("cancelled"));
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            in.append(buffer, static_cast<size_t>(n));
            // The limit covers status line, headers and body together.
            if (in.size() > MaxResponseBytes) return finish(Failure("the answer from " + where + " is too large"));
            if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
                std::string lower = in.substr(0, headerEnd);
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // The search text is 17 characters long, so the number starts at cl + 17; its
                // leading line break keeps it from matching inside a longer header name. A 34-byte
                // head with length 5 gives wanted = 34 + 4 + 5 = 43, the 4 being the blank line.
                size_t cl = lower.find("\r\ncontent-length:");
                if (cl != std::string::npos)
                    wanted = headerEnd + 4 + std::strtoul(lower.c_str() + cl + 17, nullptr, 10);
            }
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (!WaitFor(fd, POLLIN, deadline)) return finish(Failure("timed out waiting for " + where));
        } else {
            return finish(Failure("cannot read from " + where + ": " + std::strerror(errno)));
        }
    }
    // "HTTP/1.1 200 OK"
    if (in.compare(0, 5, "HTTP/") != 0 || in.size() < 12 || in[8] != ' ')
        return finish(Failure("the answer from " + where + " is not HTTP"));
    Response r;
    // The status starts at index 9, and atoi stops at the next space: "HTTP/1.1 200 OK" gives 200.
    r.status = std::atoi(in.c_str() + 9);
    if (r.status < 100 || r.status > 599) return finish(Failure("the answer from " + where + " has no status"));
    if (headerEnd != std::string::npos) r.body = in.substr(headerEnd + 4);
    return finish(r);
}
