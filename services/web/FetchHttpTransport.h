#pragma once
#include "services/AnalyticsTransport.h"

// Analytics batches from the browser: the page's own fetch() posts them,
// and the answer waits on the page until the uploader polls for it, so no
// callback ever reaches game code. The browser does TLS, cookies of the
// origin stay out (credentials are omitted), and a request that takes too
// long is aborted.
class FetchHttpTransport : public AnalyticsTransport {
public:
    FetchHttpTransport();
    ~FetchHttpTransport() override;

    bool Send(Request request) override;
    std::optional<Response> TakeResponse() override;
    bool Busy() const override { return token != 0; }

private:
    int token = 0;
};
