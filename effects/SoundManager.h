#pragma once
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "game/MatchFeedback.h"

// Plays the match's one-shot effects at the main camera. Each request reads
// the "Sound" preference when it is made; a delayed request that passed the
// check plays even if the preference changes meanwhile. Delays count scaled
// game time, so a pause holds them.
class SoundManager : public MatchSounds {
public:
    engine::AudioClipPtr diceSound, snakeSound, ladderUpSound;
    std::vector<engine::AudioClipPtr> snakeDialogue, ladderDialogue;
    engine::AudioClipPtr ladderDownSound, clapSound, oops, aha;

    void PlaySound(const engine::AudioClipPtr& clip, float delay);
    engine::Sequence DelayedPlaySound(engine::AudioClipPtr clip, float delay);
    void PlayDiceSound() override;
    void PlaySnakeSound(int index) override;
    void PlayLadderSound(int index) override;
    // Always runs; the preference is read only when its second is over.
    engine::Sequence PlayLadderDownSound();
    void PlayClapSound() override;

    static constexpr float DialogueDelay = 0.25f;
    static constexpr float LadderDownDelay = 1.0f;

private:
    engine::Vec3 ListeningPoint() const;
    const engine::AudioClipPtr* Dialogue(const std::vector<engine::AudioClipPtr>& list, int index,
                                         const char* what) const;
};
