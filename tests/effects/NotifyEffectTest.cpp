/*
 * Checks the pop-up that announces game events: its texts, its opening and its timed closing.
 * OpenPopup sets the text and plays "popin", and a "popout" follows 1.5 s of game time later. The
 * tests read the Animation's history to see when each clip began, so they check timing and not
 * only the final look.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/EffectsContent.h"
#include "effects/NotifyEffect.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"

using namespace engine;

namespace {

struct NotifyFixture : ::testing::Test {
    Engine engine;
    GameObject* popup = nullptr;
    NotifyEffect* notify = nullptr;
    Animation* anim = nullptr;

    NotifyFixture() {
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        popup = effects::BuildNotifyEffect(engine, canvas);
        notify = popup->GetComponent<NotifyEffect>();
        anim = popup->GetComponent<Animation>();
    }
    // Game times at which a clip began.
    std::vector<double> TimesOf(const std::string& clip) const {
        std::vector<double> out;
        for (auto& p : anim->History())
            if (p.clip == clip) out.push_back(p.time);
        return out;
    }
};

constexpr double Frame = 0.02;

}  // namespace

TEST(NotifyEffectTexts, EachKindHasItsFixedTextAndOthersAreEmpty) {
    struct Case {
        int value;
        const char* text;
    } cases[] = {
        {0, "It's a six! You get an extra chance!"},
        {1, "Oops! The Square Snake has gulped you"},
        {2, "Yay! You have climbed the Prime Ladder"},
        {3, "Get 2, 3 or 5 to win!"},
        {4, ""},
        {-1, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(NotifyEffect::FetchCorrespondingText(static_cast<NotifyEffect::EffectList>(c.value)), c.text)
            << c.value;
}

TEST_F(NotifyFixture, ThePopupIsInvisibleUntilItOpensAndTakesNoTaps) {
    EXPECT_EQ(popup->Name(), "NotifyEffect");
    EXPECT_FLOAT_EQ(popup->alpha, 0);
    EXPECT_EQ(engine.Find("NotifyEffect"), popup);
    for (auto* g : popup->GetComponents<Graphic>()) EXPECT_FALSE(g->raycastTarget);
    engine.RunFor(0.1, Frame);
    notify->OpenPopup(NotifyEffect::EffectList::Snakes);
    EXPECT_EQ(notify->t->text, "Oops! The Square Snake has gulped you");
    engine.RunFor(0.4, Frame);
    EXPECT_FLOAT_EQ(popup->alpha, 1);
    EXPECT_NEAR(popup->transform.localScale.x, 1, 1e-4);
    // By now 1.9 s have passed since the opening. The close began at 1.5 s, which leaves 0.4 s for
    // "popout" to bring alpha back to 0.
    engine.RunFor(1.5, Frame);
    EXPECT_EQ(anim->LastPlayed(), "popout");
    EXPECT_FLOAT_EQ(popup->alpha, 0);
}

TEST_F(NotifyFixture, TwoOpeningsOneSecondApartEachCloseOnTheirOwnTime) {
    engine.RunFor(0.2, Frame);
    double first = engine.GetTime().time;
    notify->OpenPopup(NotifyEffect::EffectList::Six);
    engine.RunFor(1.0, Frame);
    double second = engine.GetTime().time;
    notify->OpenPopup(NotifyEffect::EffectList::Ladders);
    // The second text replaces the first at once.
    EXPECT_EQ(notify->t->text, "Yay! You have climbed the Prime Ladder");
    // The clock stops at about 3.2 s. That is past both closes, but short of the "popout" that
    // plays by itself at 5 s and would add a third entry.
    engine.RunFor(2.0, Frame);

    auto ins = TimesOf("popin");
    auto outs = TimesOf("popout");
    ASSERT_EQ(ins.size(), 2u);
    ASSERT_EQ(outs.size(), 2u);
    // Each opening keeps its own close: opened at 0.2 s and 1.2 s, they close at about 1.7 s and
    // 2.7 s. A second opening neither cancels nor postpones the first close.
    EXPECT_NEAR(outs[0], first + 1.5, Frame + 1e-6);
    EXPECT_NEAR(outs[1], second + 1.5, Frame + 1e-6);
    // The first close cut the second pop-up short, before its own close.
    EXPECT_LT(outs[0], outs[1]);
    EXPECT_GT(outs[0], ins[1]);
}

TEST_F(NotifyFixture, PopoutPlaysFiveSecondsAfterTheSceneStartsEvenWithNothingOpen) {
    engine.RunFor(4.9, Frame);
    EXPECT_TRUE(TimesOf("popout").empty());
    engine.RunFor(0.2, Frame);
    auto outs = TimesOf("popout");
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_NEAR(outs[0], 5.0, Frame + 1e-6);
    EXPECT_TRUE(TimesOf("popin").empty());
}

TEST_F(NotifyFixture, AnOutOfRangeKindShowsAnEmptyPopup) {
    engine.RunFor(0.1, Frame);
    // An unknown kind still opens the pop-up; only its text is empty.
    notify->OpenPopup(static_cast<NotifyEffect::EffectList>(7));
    EXPECT_EQ(notify->t->text, "");
    EXPECT_EQ(anim->LastPlayed(), "popin");
}

TEST_F(NotifyFixture, APausedGameHoldsTheClose) {
    engine.RunFor(0.1, Frame);
    notify->OpenPopup(NotifyEffect::EffectList::NinetySeven);
    engine.SetTimeScale(0);
    // Three seconds of frames would be enough to pass the 1.5 s delay, but at time scale 0 the
    // delay does not advance. After the scale is restored, 1.6 s is enough to reach the close.
    engine.RunFor(3.0, Frame);
    EXPECT_TRUE(TimesOf("popout").empty());
    engine.SetTimeScale(1);
    engine.RunFor(1.6, Frame);
    EXPECT_EQ(TimesOf("popout").size(), 1u);
}
