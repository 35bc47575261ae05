#pragma once
#include <string>

#include "engine/Animation.h"
#include "engine/Component.h"
#include "engine/Text.h"
#include "game/MatchFeedback.h"

// The short pop-up message over the board. Every opening schedules its own
// close 1.5 s later and no earlier close is cancelled, so a second opening
// within that time leaves early when the first one's close fires.
class NotifyEffect : public MatchPopups {
public:
    enum class EffectList { Six = 0, Snakes = 1, Ladders = 2, NinetySeven = 3 };

    engine::Text* t = nullptr;
    // A caption naming whose move it was, where "you" would be wrong: the
    // fixed texts speak to the person holding the device. Its object shows
    // only while it names someone.
    engine::Text* about = nullptr;
    EffectList effect = EffectList::Six;
    engine::Animation* selfAnim = nullptr;

    void Start() override;

    void OpenPopup(EffectList e);
    // The same, captioned with the name of the player it is about (empty: none).
    void OpenPopup(EffectList e, const std::string& whose);
    // The match's pop-ups are this list in the same order.
    void OpenMatchPopup(MatchFeedback::Popup popup, const std::string& whose) override {
        OpenPopup(static_cast<EffectList>(popup), whose);
    }
    void ClosePopup();
    engine::Sequence DelayOut(float dur);
    // The fixed text of a kind; empty for a value outside the list.
    static std::string FetchCorrespondingText(EffectList e);

    static constexpr float ShowSeconds = 1.5f;
    static constexpr float StartupCloseSeconds = 5.0f;

private:
    engine::Animation* Anim();
};
