#include "services/AnalyticsTransport.h"

// The desktop build defines SNAKES_NATIVE_HTTP for this file only (see
// services/Services.cmake); the browser build has no transport yet.
#if SNAKES_NATIVE_HTTP
#include "services/native/ThreadedHttpTransport.h"
#endif

std::unique_ptr<AnalyticsTransport> AnalyticsTransport::CreateDefault() {
#if SNAKES_NATIVE_HTTP
    return std::make_unique<ThreadedHttpTransport>();
#else
    return nullptr;
#endif
}
