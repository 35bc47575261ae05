#include "services/AnalyticsTransport.h"

// The desktop build defines SNAKES_NATIVE_HTTP for this file only (see
// services/Services.cmake); the browser build posts with the page's fetch.
#if SNAKES_NATIVE_HTTP
#include "services/native/ThreadedHttpTransport.h"
#elif defined(__EMSCRIPTEN__)
#include "services/web/FetchHttpTransport.h"
#endif

std::unique_ptr<AnalyticsTransport> AnalyticsTransport::CreateDefault() {
#if SNAKES_NATIVE_HTTP
    return std::make_unique<ThreadedHttpTransport>();
#elif defined(__EMSCRIPTEN__)
    return std::make_unique<FetchHttpTransport>();
#else
    return nullptr;
#endif
}
