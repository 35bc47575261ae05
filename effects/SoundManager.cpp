/*
 * Turns match events into clips played at a point in the scene. The event methods go through
 * PlaySound, which checks the preference and starts a sequence; after the wait that sequence looks
 * up the listening point and plays the clip. Voice lines are looked up by index first, and a
 * missing one costs only a warning.
 */
#include "effects/SoundManager.h"

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "game/GameManager.h"
#include "game/PrefKeys.h"

void SoundManager::PlaySound(const engine::AudioClipPtr& clip, float delay) {
    // A preference that was never stored counts as on.
    if (Prefs().GetInt(PrefKeys::Sound, 1) != 1) return;
    StartSequence(DelayedPlaySound(clip, delay));
}

// The clip is taken by value because the sequence outlives the call; its own shared pointer keeps
// the clip alive through the wait.
engine::Sequence SoundManager::DelayedPlaySound(engine::AudioClipPtr clip, float delay) {
    // Even a zero delay waits for the next frame.
    co_await engine::WaitForSeconds(delay);
    GetEngine().GetAudio().PlayClipAtPoint(clip, ListeningPoint());
}

engine::Vec3 SoundManager::ListeningPoint() const {
    // Outside a match (a menu, a test) there is no match camera: play at the listener.
    GameManager* gm = GameManager::Instance();
    if (gm && gm->mainCamera) return gm->mainCamera->transform.Position();
    return GetEngine().GetAudio().listener;
}

const engine::AudioClipPtr* SoundManager::Dialogue(const std::vector<engine::AudioClipPtr>& list, int index,
                                                   const char* what) const {
    if (index < 0 || index >= static_cast<int>(list.size())) {
        engine::Log::Warning("SoundManager: no ", what, " voice line ", index, " (", list.size(), " loaded)");
        return nullptr;
    }
    // Points into the member list, so callers use it at once and do not keep it.
    return &list[index];
}

void SoundManager::PlayDiceSound() { PlaySound(diceSound, 0); }

void SoundManager::PlaySnakeSound(int index) {
    PlaySound(snakeSound, 0);
    PlaySound(oops, 0);
    if (auto* line = Dialogue(snakeDialogue, index, "snake")) PlaySound(*line, DialogueDelay);
}

void SoundManager::PlayLadderSound(int index) {
    PlaySound(ladderUpSound, 0);
    PlaySound(aha, 0);
    StartSequence(PlayLadderDownSound());
    if (auto* line = Dialogue(ladderDialogue, index, "ladder")) PlaySound(*line, DialogueDelay);
}

engine::Sequence SoundManager::PlayLadderDownSound() {
    co_await engine::WaitForSeconds(LadderDownDelay);
    PlaySound(ladderDownSound, 0);
}

void SoundManager::PlayClapSound() { PlaySound(clapSound, 0); }
