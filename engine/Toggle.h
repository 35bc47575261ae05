#pragma once
#include <functional>
#include <vector>

#include "engine/Selectable.h"

namespace engine {

class Toggle : public Selectable {
public:
    using Handler = std::function<void(bool)>;

    bool IsOn() const { return isOn; }
    // Sets the state; handlers run when notify is set and the state changed.
    void SetIsOn(bool value, bool notify = true);
    void AddListener(Handler h) { onValueChanged.push_back(std::move(h)); }
    void Activate() override {
        if (CanActivate()) SetIsOn(!isOn);
    }

private:
    bool isOn = true;
    std::vector<Handler> onValueChanged;
};

}  // namespace engine
