#pragma once
#include <functional>
#include <vector>

#include "engine/Selectable.h"

namespace engine {

class Button : public Selectable {
public:
    using Handler = std::function<void()>;
    void AddListener(Handler h) { onClick.push_back(std::move(h)); }
    void RemoveAllListeners() { onClick.clear(); }
    // Runs the click handlers if the button can be operated; true if it ran them.
    bool Click();
    void Activate() override { Click(); }
    size_t ListenerCount() const { return onClick.size(); }

private:
    std::vector<Handler> onClick;
};

}  // namespace engine
