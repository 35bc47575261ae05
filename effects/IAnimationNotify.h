#pragma once

// Hears that a character's animation has completed.
class IAnimationNotify {
public:
    virtual ~IAnimationNotify() = default;
    virtual void NotifyAnimationComplete() = 0;
};
