/*
 * Checks that building the background music yields one looping object that outlives scene loads
 * and plays according to the stored preference. Building again returns the object already there,
 * completing its source if the clip is absent.
 */
#include <gtest/gtest.h>

#include "effects/EffectsContent.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "game/PrefKeys.h"
#include "scenes/BackgroundMusic.h"

using namespace engine;

TEST(BackgroundMusic, MusicFollowsTheMusicPreferenceAndAnExistingMusicObjectIsKept) {
    // Each round gets its own engine, so neither the preference nor the music object of the first
    // carries over.
    for (int music : {1, 0}) {
        Engine engine;
        ASSERT_TRUE(engine.Prefs().SetInt(PrefKeys::Music, music));
        GameObject* object = BuildBackgroundMusic(engine);
        EXPECT_EQ(object->Name(), "BackgroundMusic");
        EXPECT_TRUE(object->SurvivesSceneLoad());
        auto* source = object->GetComponent<AudioSource>();
        ASSERT_TRUE(source);
        EXPECT_EQ(source->clip, effects::MusicClip());
        EXPECT_TRUE(source->loop);
        EXPECT_EQ(source->IsPlaying(), music == 1);
        EXPECT_EQ(BuildBackgroundMusic(engine), object);
        EXPECT_EQ(engine.FindAll("BackgroundMusic", true).size(), 1u);
    }
}

TEST(BackgroundMusic, AMusicObjectMadeElsewhereWithoutAClipIsGivenTheLoop) {
    Engine engine;
    GameObject* existing = engine.CreateObject("BackgroundMusic");
    auto* source = existing->AddComponent<AudioSource>();
    // No music preference is stored here, and the source still starts playing.
    EXPECT_EQ(BuildBackgroundMusic(engine), existing);
    EXPECT_EQ(source->clip, effects::MusicClip());
    EXPECT_TRUE(source->IsPlaying());
}
