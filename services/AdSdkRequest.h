#pragma once

// An ad request. The game only ever sends the default request, so it carries
// no options; the builder keeps the shape callers of ad services expect.
class AdSdkRequest {
public:
    class Builder {
    public:
        AdSdkRequest Build() const { return AdSdkRequest(); }
    };
};
