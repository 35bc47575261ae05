#include "scenes/BackgroundMusic.h"

#include "effects/EffectsContent.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Preferences.h"
#include "game/PrefKeys.h"
#include "ui/DontDestroyObject.h"

engine::GameObject* BuildBackgroundMusic(engine::Engine& e) {
    // A survivor from an earlier scene goes on playing; a second source would
    // play the same loop on top of it. One made elsewhere without its clip is
    // given the loop.
    if (engine::GameObject* existing = e.FindIncludingInactive("BackgroundMusic")) {
        if (auto* source = existing->GetComponent<engine::AudioSource>(); source && !source->clip) {
            source->clip = effects::MusicClip();
            if (source->IsActiveAndEnabled()) source->Play();
        }
        return existing;
    }
    engine::GameObject* music = e.CreateObject("BackgroundMusic");
    // The guard comes first: a copy that is not needed goes before its source wakes.
    music->AddComponent<DontDestroyObject>();
    auto* source = music->AddComponent<engine::AudioSource>();
    source->clip = effects::MusicClip();
    source->loop = true;
    source->volume = 0.6f;
    // Switched on only when music is wanted, so a player who turned it off
    // never hears its first frame.
    source->SetEnabled(e.Prefs().GetInt(PrefKeys::Music, 1) == 1);
    return music;
}
