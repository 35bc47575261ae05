#pragma once
#include <functional>
#include <utility>
#include <vector>

// An event of the advertising layer: handlers are attached and raised in
// order. Raising walks a copy, so a handler may attach another or destroy
// the ad that raised it.
template <class... Args>
class AdSdkEvent {
public:
    using Handler = std::function<void(Args...)>;

    void Add(Handler handler) {
        if (handler) handlers.push_back(std::move(handler));
    }
    void Clear() { handlers.clear(); }
    size_t HandlerCount() const { return handlers.size(); }

    void Raise(Args... args) const {
        std::vector<Handler> copy = handlers;
        for (auto& h : copy) h(args...);
    }

private:
    std::vector<Handler> handlers;
};
