#include "services/web/FetchHttpTransport.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

namespace {

// Starts a POST; its outcome is kept on the page under the token.
EM_JS(void, analytics_post, (int token, const char* url, const char* headers, const char* body, int timeoutMs), {
    var posts = Module.snakesPosts || (Module.snakesPosts = {});
    var entry = posts[token] = { done: false, status: 0, text: "", error: "", retryable: 1 };
    var h = {};
    UTF8ToString(headers).split('\n').forEach(function (line) {
        var i = line.indexOf(':');
        if (i > 0) h[line.slice(0, i).trim()] = line.slice(i + 1).trim();
    });
    var ctrl = typeof AbortController !== 'undefined' ? new AbortController() : null;
    var timer = ctrl ? setTimeout(function () { ctrl.abort(); }, timeoutMs) : 0;
    var finish = function () { clearTimeout(timer); entry.done = true; };
    var target = UTF8ToString(url);
    try {
        fetch(target, { method: 'POST', headers: h, body: UTF8ToString(body), credentials: 'omit',
                        signal: ctrl ? ctrl.signal : undefined })
            .then(function (r) { return r.text().then(function (t) { entry.status = r.status; entry.text = t; finish(); }); })
            .catch(function (e) {
                entry.error = navigator.onLine === false ? 'no network connection'
                            : (e && e.name === 'AbortError' ? 'timed out' : 'no answer from the server');
                finish();
            });
    } catch (e) {
        // fetch refuses the request itself (a malformed address): trying again cannot help.
        entry.error = 'the request was refused: ' + (e && e.name || 'error');
        entry.retryable = 0;
        finish();
    }
});

// -1 while the request is in flight; otherwise the status (0: no answer).
EM_JS(int, analytics_post_status, (int token), {
    var e = Module.snakesPosts && Module.snakesPosts[token];
    return !e ? 0 : (e.done ? e.status : -1);
});

// The body (which 0) or the error (which 1) of a finished request, malloc'd.
EM_JS(char*, analytics_post_text, (int token, int which), {
    var e = Module.snakesPosts && Module.snakesPosts[token];
    var s = !e ? "" : (which === 0 ? e.text : which === 1 ? e.error : String(e.retryable));
    var n = lengthBytesUTF8(s) + 1, p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

EM_JS(void, analytics_post_forget, (int token), {
    if (Module.snakesPosts) delete Module.snakesPosts[token];
});

std::string Take(int token, int which) {
    char* p = analytics_post_text(token, which);
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

int nextToken = 1;

}  // namespace

FetchHttpTransport::FetchHttpTransport() = default;

FetchHttpTransport::~FetchHttpTransport() {
    // The page may still finish the request; its outcome is dropped there.
    if (token) analytics_post_forget(token);
}

bool FetchHttpTransport::Send(Request request) {
    if (token) return false;
    std::string headers;
    for (const auto& [name, value] : request.headers) {
        // A header line break would let a value add headers of its own.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        headers += name + ": " + value + "\n";
    }
    token = nextToken++;
    int timeout = request.timeoutSeconds > 0 ? static_cast<int>(request.timeoutSeconds * 1000) : 10000;
    analytics_post(token, request.url.c_str(), headers.c_str(), request.body.c_str(), timeout);
    return true;
}

std::optional<AnalyticsTransport::Response> FetchHttpTransport::TakeResponse() {
    if (!token) return std::nullopt;
    int status = analytics_post_status(token);
    if (status < 0) return std::nullopt;
    Response r;
    r.status = status;
    r.body = Take(token, 0);
    r.error = Take(token, 1);
    r.retryable = Take(token, 2) != "0";
    analytics_post_forget(token);
    token = 0;
    return r;
}
