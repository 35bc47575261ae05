#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/Animation.h"
#include "engine/Audio.h"
#include "engine/AudioSource.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "economy/TicketTracker.h"
#include "game/PrefKeys.h"
#include "online/RoomConnection.h"
#include "scenes/MainMenuScene.h"
#include "ui/MainMenuUIHandler.h"

using namespace engine;

namespace {

constexpr double Frame = 1.0 / 60;

struct MainMenu : ::testing::Test {
    Engine engine;
    // Null until Open has run. It points into the loaded scene, so after a scene change Open has
    // to run again before it is used.
    MainMenuUIHandler* menu = nullptr;

    MainMenu() {
        RegisterMainMenuScene(engine);
        // The scenes the menu opens are other modules' work; stand-ins do here.
        for (const char* name : {"Tutorial", "SampleScene", "Elsewhere"})
            engine.RegisterScene(name, [](Engine& e) { e.CreateObject("StandIn"); });
    }
    // Preferences the menu should start from must be stored before this call. A failed assertion
    // here ends only this helper, not the test that called it.
    void Open() {
        ASSERT_TRUE(engine.LoadScene("MainMenu"));
        engine.Tick(Frame);  // the switch
        engine.Tick(Frame);  // Start
        menu = engine.FindObjectOfType<MainMenuUIHandler>();
        ASSERT_NE(menu, nullptr);
    }
    // Both halves of the key press go into one frame, so no key stays held for a later press. Only
    // that frame passes: a hide that waits for its slide needs more time from the caller.
    void Back() {
        engine.GetInput().PushKeyDown(Key::Escape);
        engine.GetInput().PushKeyUp(Key::Escape);
        engine.Tick(Frame);
    }
    // Operates a control the way a tap would, by its path under a panel.
    void Click(GameObject* panel, const char* path) {
        GameObject* o = panel->FindChild(path);
        ASSERT_NE(o, nullptr) << path;
        auto* button = o->GetComponent<Button>();
        ASSERT_NE(button, nullptr) << path;
        // A refused press is reported but does not stop the helper, unlike a missing object or
        // button, which would leave nothing to press.
        EXPECT_TRUE(button->Click()) << path << " could not be operated";
    }
    // The fallback of -99 is a value no test expects, so a key that was never written cannot pass
    // for a stored 0 or 1.
    int Pref(const char* key, int fallback = -99) { return engine.Prefs().GetInt(key, fallback); }
    AudioSource* Music() {
        GameObject* o = engine.Find("BackgroundMusic");
        return o ? o->GetComponent<AudioSource>() : nullptr;
    }
    // The slide belongs to the panel's Container child, not to the panel. The panel must have that
    // child, as the result is used unchecked.
    Animation* ContainerOf(GameObject* panel) { return panel->FindChild("Container")->GetComponent<Animation>(); }
};

}  // namespace

TEST_F(MainMenu, AFirstRunShowsSoundAndMusicOnAndPlaysTheMusic) {
    Open();
    EXPECT_EQ(menu->soundSprite->sprite, menu->soundOn);
    EXPECT_EQ(menu->musicSprite->sprite, menu->musicOn);
    ASSERT_NE(Music(), nullptr);
    EXPECT_TRUE(Music()->IsEnabled());
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_TRUE(menu->mainPanel->ActiveSelf());
    EXPECT_FALSE(menu->creditsPanel->ActiveSelf());
    EXPECT_TRUE(menu->toggleSnakes->IsOn());
    // Nobody touched the toggle, yet the key now exists: opening the menu writes the default.
    // Without that write Pref would return -99.
    EXPECT_EQ(Pref(PrefKeys::SnakesShow), 1);
}

TEST_F(MainMenu, StoredValuesOtherThanOneShowOffAndToggleToOne) {
    // Only exactly 1 means on. Toggling any other value has to give 1, which rules out arithmetic
    // such as 1 - stored: that would turn 5 into -4 and -1 into 2.
    for (int stored : {0, 5, -1}) {
        engine.Prefs().SetInt(PrefKeys::Sound, stored);
        engine.Prefs().SetInt(PrefKeys::Music, stored);
        Open();
        EXPECT_EQ(menu->soundSprite->sprite, menu->soundOff) << stored;
        EXPECT_EQ(menu->musicSprite->sprite, menu->musicOff) << stored;
        EXPECT_FALSE(Music()->IsEnabled()) << stored;
        menu->ToggleSound();
        menu->ToggleMusic();
        EXPECT_EQ(Pref(PrefKeys::Sound), 1) << stored;
        EXPECT_EQ(Pref(PrefKeys::Music), 1) << stored;
        EXPECT_EQ(menu->soundSprite->sprite, menu->soundOn);
        EXPECT_EQ(menu->musicSprite->sprite, menu->musicOn);
        EXPECT_TRUE(Music()->IsPlaying());
        // Leaves the menu so that the next round's Open builds a new one, which reads the next
        // stored value.
        engine.LoadScene("Elsewhere");
        engine.Tick(Frame);
    }
}

TEST_F(MainMenu, TogglingMusicOffStopsTheSourceAndStoresZero) {
    Open();
    Click(menu->mainPanel, "MusicButton");
    EXPECT_EQ(Pref(PrefKeys::Music), 0);
    EXPECT_FALSE(Music()->IsEnabled());
    // The source must really stop: a sound that was only silenced would still count as a playing
    // voice.
    EXPECT_EQ(engine.GetAudio().PlayingVoiceCount(), 0);
    Click(menu->mainPanel, "SoundButton");
    EXPECT_EQ(Pref(PrefKeys::Sound), 0);
    EXPECT_EQ(menu->soundSprite->sprite, menu->soundOff);
}

TEST_F(MainMenu, TheSnakesToggleKeepsTheStoredChoiceAcrossVisits) {
    engine.Prefs().SetInt(PrefKeys::SnakesShow, 0);
    Open();
    EXPECT_FALSE(menu->toggleSnakes->IsOn());
    // Setting the toggle to match the stored 0 must not count as a choice and write a 1 back.
    EXPECT_EQ(Pref(PrefKeys::SnakesShow), 0);

    menu->toggleSnakes->Activate();  // a tap on the toggle
    EXPECT_EQ(Pref(PrefKeys::SnakesShow), 1);
    menu->toggleSnakes->Activate();
    EXPECT_EQ(Pref(PrefKeys::SnakesShow), 0);

    engine.LoadScene("Elsewhere");
    engine.Tick(Frame);
    Open();
    EXPECT_FALSE(menu->toggleSnakes->IsOn());
    EXPECT_EQ(Pref(PrefKeys::SnakesShow), 0);
}

TEST_F(MainMenu, OpeningTheMenuResumesTimeLeftStoppedByAPausedMatch) {
    // The time scale belongs to the engine, not to a scene, so a match left while paused would
    // hand its stopped clock to the menu.
    engine.SetTimeScale(0);
    Open();
    EXPECT_EQ(engine.TimeScale(), 1);
}

TEST_F(MainMenu, EachStartOperationStoresItsChoicesAndOpensThePlayerCountOverTheModes) {
    // In the table, mode is 0 for normal and 1 for twist; playMode is 0 against the computer and 1
    // for pass and play.
    struct Case {
        const char* button;
        int mode;
        int playMode;
    } cases[] = {
        {"Container/NormalVsComputer", 0, 0},
        {"Container/TwistVsComputer", 1, 0},
        {"Container/NormalPassAndPlay", 0, 1},
        {"Container/TwistPassAndPlay", 1, 1},
    };
    Open();
    for (const Case& c : cases) {
        // 7 is in no row, so both keys must be written by this press. Otherwise the second row
        // could pass on the playMode of 0 left by the first.
        engine.Prefs().SetInt(PrefKeys::Mode, 7);
        engine.Prefs().SetInt(PrefKeys::PlayMode, 7);
        menu->ShowModesPanel(true);
        Click(menu->modePanel, c.button);
        EXPECT_EQ(Pref(PrefKeys::Mode), c.mode) << c.button;
        EXPECT_EQ(Pref(PrefKeys::PlayMode), c.playMode) << c.button;
        EXPECT_TRUE(menu->numberOfPlayersPanel->ActiveSelf());
        EXPECT_TRUE(menu->modePanel->ActiveSelf());
        EXPECT_FALSE(menu->mainPanel->ActiveSelf());
        // The first press closes the player count at once, the second starts the modes sliding
        // out. The following second outlasts that slide, so the next round starts from the main
        // panel.
        Back();
        Back();
        engine.FastForward(1);
        ASSERT_TRUE(menu->mainPanel->ActiveSelf());
    }
}

TEST_F(MainMenu, OpeningThePlayModesStoresNormalAndLocalAndTheBackKeyKeepsThem) {
    // The opposite of what the button stores, so both checks below prove a write.
    engine.Prefs().SetInt(PrefKeys::Mode, 1);
    engine.Prefs().SetInt(PrefKeys::PlayMode, 0);
    Open();
    Click(menu->mainPanel, "FriendsButton");
    EXPECT_EQ(Pref(PrefKeys::Mode), 0);
    EXPECT_EQ(Pref(PrefKeys::PlayMode), 1);
    // Two separate choices are shown in two ways: normal or twist by the sprite, local or online
    // by the colour.
    EXPECT_EQ(menu->normalPlayMode->sprite, menu->selectedPlayMode);
    EXPECT_EQ(menu->twistPlayMode->sprite, menu->deSelectedPlayMode);
    EXPECT_EQ(menu->modeLocalButton->color, menu->selectedMode);
    EXPECT_EQ(menu->modeOnlineButton->color, menu->deSelectedMode);

    Click(menu->playModePanel, "Container/TwistChoice");
    EXPECT_EQ(Pref(PrefKeys::Mode), 1);
    EXPECT_EQ(menu->twistPlayMode->sprite, menu->selectedPlayMode);
    Click(menu->playModePanel, "Container/NormalChoice");
    // Going back closes the panel but undoes nothing: the 0 and 1 chosen here stay, not the 1 and
    // 0 stored before the menu opened.
    Back();
    engine.FastForward(1);
    EXPECT_FALSE(menu->playModePanel->ActiveSelf());
    EXPECT_TRUE(menu->mainPanel->ActiveSelf());
    EXPECT_EQ(Pref(PrefKeys::Mode), 0);
    EXPECT_EQ(Pref(PrefKeys::PlayMode), 1);
}

TEST_F(MainMenu, StartGameOpensTheTutorialForZeroAndTheMatchForAnythingElse) {
    struct Case {
        int tut;
        // The rows for 2 and -1 show that only exactly zero leads to the tutorial; the argument is
        // not treated as a yes or no held in 0 and 1.
        const char* scene;
    } cases[] = {{0, "Tutorial"}, {1, "SampleScene"}, {2, "SampleScene"}, {-1, "SampleScene"}};
    for (const Case& c : cases) {
        Open();
        menu->StartGame(c.tut);
        // The request is visible at once as the pending scene, while the switch itself comes with
        // the second tick below.
        EXPECT_EQ(engine.PendingScene(), c.scene) << c.tut;
        // Asynchronous: the menu stays and answers for a frame before the switch.
        engine.Tick(Frame);
        EXPECT_EQ(engine.ActiveScene(), "MainMenu");
        EXPECT_NE(engine.FindObjectOfType<MainMenuUIHandler>(), nullptr);
        engine.Tick(Frame);
        EXPECT_EQ(engine.ActiveScene(), c.scene) << c.tut;
    }
}

TEST_F(MainMenu, TheBackKeyClosesThePlayerCountAtOnceThenSlidesTheModesOut) {
    Open();
    Click(menu->mainPanel, "PlayButton");
    engine.FastForward(0.5);
    Click(menu->modePanel, "Container/NormalVsComputer");
    ASSERT_TRUE(menu->numberOfPlayersPanel->ActiveSelf());

    Back();
    EXPECT_FALSE(menu->numberOfPlayersPanel->ActiveSelf());
    EXPECT_TRUE(menu->modePanel->ActiveSelf());
    EXPECT_FALSE(menu->mainPanel->ActiveSelf());
    // The back key skips the slide here, so the "Off" clip must not have been started.
    EXPECT_NE(ContainerOf(menu->numberOfPlayersPanel)->LastPlayed(), "Off");

    Back();
    EXPECT_EQ(ContainerOf(menu->modePanel)->LastPlayed(), "Off");
    // Brackets the delay from both sides: 0.05 s before its end the modes still show, and 0.1 s
    // later, 0.05 s past the end, the main panel has replaced them.
    engine.FastForward(MainMenuUIHandler::HideDelay - 0.05);
    EXPECT_TRUE(menu->modePanel->ActiveSelf());
    EXPECT_FALSE(menu->mainPanel->ActiveSelf());
    engine.FastForward(0.1);
    EXPECT_FALSE(menu->modePanel->ActiveSelf());
    EXPECT_TRUE(menu->mainPanel->ActiveSelf());

    // With only the main panel showing, the back key leaves the screen alone.
    Back();
    engine.FastForward(1);
    EXPECT_TRUE(menu->mainPanel->ActiveSelf());
    EXPECT_FALSE(engine.QuitRequested());
}

TEST_F(MainMenu, TheTutorialOfferClosesBeforeAnyPanelBeneathIt) {
    Open();
    menu->ShowCreditsPanel(true);
    menu->ShowTutorialPanel(true);
    // Both panels are open, and one press must close only the upper one. The offer is gone within
    // that frame, while the credits beneath need time to slide out after the second press.
    Back();
    EXPECT_FALSE(menu->tutorialPanel->ActiveSelf());
    EXPECT_TRUE(menu->creditsPanel->ActiveSelf());
    Back();
    engine.FastForward(1);
    EXPECT_FALSE(menu->creditsPanel->ActiveSelf());
    EXPECT_TRUE(menu->mainPanel->ActiveSelf());
}

TEST_F(MainMenu, ThePlayerCountHidesWithoutTouchingTheMainPanel) {
    Open();
    menu->ShowModesPanel(true);
    menu->StartTwistMode();
    // Hidden by its own method, the count slides out first, unlike with the back key. The modes
    // still lie beneath it, so the main panel must not return when the hide completes.
    menu->ShowNumberOfPlayersPanel(false);
    EXPECT_EQ(ContainerOf(menu->numberOfPlayersPanel)->LastPlayed(), "Off");
    engine.FastForward(1);
    EXPECT_FALSE(menu->numberOfPlayersPanel->ActiveSelf());
    EXPECT_TRUE(menu->modePanel->ActiveSelf());
    EXPECT_FALSE(menu->mainPanel->ActiveSelf());
}

TEST_F(MainMenu, ShowingAPanelAgainCancelsItsWaitingHide) {
    Open();
    menu->ShowModesPanel(true);
    engine.FastForward(0.5);
    menu->ShowModesPanel(false);
    engine.FastForward(0.2);
    // Comes while the hide asked for 0.2 s earlier is still waiting. If that hide were left to
    // run, it would take the modes away and bring the main panel back within the next second.
    menu->ShowModesPanel(true);
    engine.FastForward(1);
    EXPECT_TRUE(menu->modePanel->ActiveSelf());
    EXPECT_FALSE(menu->mainPanel->ActiveSelf());
    EXPECT_EQ(ContainerOf(menu->modePanel)->LastPlayed(), "On");
}

TEST_F(MainMenu, PanelsReallySlideInAndOut) {
    Open();
    GameObject* container = menu->modePanel->FindChild("Container");
    menu->ShowModesPanel(true);
    // Read before any frame has run: showing the panel must place the container at its start at
    // once, or it would flash in its final position for a frame.
    const float start = container->transform.localPosition.y;
    EXPECT_LE(start, -1920);  // begins below the screen
    engine.RunFor(0.1);
    const float middle = container->transform.localPosition.y;
    EXPECT_GT(middle, start);
    EXPECT_LT(middle, 0);
    engine.RunFor(0.5);
    // Compared exactly, because the slide must end on its last position and not merely close to
    // it.
    EXPECT_EQ(container->transform.localPosition.y, 0);
    menu->ShowModesPanel(false);
    engine.RunFor(0.35);
    EXPECT_LE(container->transform.localPosition.y, -1920);
}

TEST_F(MainMenu, TheOnlineChoiceSaysItIsComingAndKeepsPassAndPlay) {
    Open();
    menu->ShowPlayModesPanel(true);
    Click(menu->playModePanel, "Container/OnlineChoice");
    ASSERT_TRUE(menu->onlineNotice->ActiveSelf());
    EXPECT_EQ(menu->onlineNotice->FindChild("Message")->GetComponent<Text>()->text, "Online play is coming soon");
    // The 1 was stored when the panel opened, and pressing the unavailable choice must leave it
    // alone.
    EXPECT_EQ(Pref(PrefKeys::PlayMode), 1);
    EXPECT_EQ(menu->modeLocalButton->color, menu->selectedMode);
    engine.FastForward(MainMenuUIHandler::NoticeSeconds + 0.1);
    EXPECT_FALSE(menu->onlineNotice->ActiveSelf());

    // Once online play exists the same control chooses it.
    menu->onlineAvailable = true;
    Click(menu->playModePanel, "Container/OnlineChoice");
    EXPECT_EQ(Pref(PrefKeys::PlayMode), 2);
    EXPECT_FALSE(menu->onlineNotice->ActiveSelf());
}

TEST_F(MainMenu, WhereTheApplicationSetUpARoomConnectionTheOnlineChoiceIsOffered) {
    // The factory yields a null transport, as no room is joined: that the connection exists is
    // enough to offer online play. It is made before Open so that the menu can find it, and as a
    // local it is destroyed before the fixture's engine it refers to.
    online::RoomConnection connection(engine, [] { return std::unique_ptr<net::ITransport>(); });
    Open();
    menu->ShowPlayModesPanel(true);
    Click(menu->playModePanel, "Container/OnlineChoice");
    EXPECT_EQ(Pref(PrefKeys::PlayMode), 2);
    EXPECT_FALSE(menu->onlineNotice->ActiveSelf()) << "no coming-soon notice";
}

TEST_F(MainMenu, EveryPathEndsInAMatchOrTheTutorialWithTheChosenPlayers) {
    // Each path is a list of presses followed by the scene and the three stored choices it must
    // end with. The last path picks neither mode nor players, so it expects the defaults 0, 0 and
    // 2.
    struct Path {
        std::vector<std::pair<const char*, const char*>> taps;  // (panel, control)
        const char* scene;
        int mode, playMode, players;
    } paths[] = {
        {{{"MainPanel", "PlayButton"}, {"ModesPanel", "Container/NormalVsComputer"},
          {"NumberOfPlayersPanel", "Container/Players3"}, {"NumberOfPlayersPanel", "Container/PlayButton"}},
         "SampleScene", 0, 0, 3},
        {{{"MainPanel", "PlayButton"}, {"ModesPanel", "Container/TwistPassAndPlay"},
          {"NumberOfPlayersPanel", "Container/Players4"}, {"NumberOfPlayersPanel", "Container/PlayButton"}},
         "SampleScene", 1, 1, 4},
        {{{"MainPanel", "FriendsButton"}, {"PlayModesPanel", "Container/TwistChoice"},
          {"PlayModesPanel", "Container/NextButton"}, {"NumberOfPlayersPanel", "Container/Players2"},
          {"NumberOfPlayersPanel", "Container/TutorialFirstButton"}},
         "Tutorial", 1, 1, 2},
        {{{"MainPanel", "HowToPlayButton"}, {"TutorialPanel", "StartTutorialButton"}}, "Tutorial", 0, 0, 2},
    };
    for (const Path& p : paths) {
        // Clears the choices of the path before, which could otherwise satisfy this one's checks.
        engine.Prefs().DeleteAll();
        Open();
        for (auto& [panel, control] : p.taps) {
            Click(engine.FindIncludingInactive(panel), control);
            // Lets the opened panel settle before the next press and, after the last one, covers
            // the frames the scene switch takes.
            engine.FastForward(0.5);
        }
        EXPECT_EQ(engine.ActiveScene(), p.scene) << p.taps.back().second;
        // Here the fallbacks are the defaults themselves, so a path that never writes a key passes
        // on the default value.
        EXPECT_EQ(Pref(PrefKeys::Mode, 0), p.mode);
        EXPECT_EQ(Pref(PrefKeys::PlayMode, 0), p.playMode);
        EXPECT_EQ(Pref(PrefKeys::NumberOfPlayers, 2), p.players);
    }
}

TEST_F(MainMenu, ThePlayerCountShowsTheStoredChoice) {
    engine.Prefs().SetInt(PrefKeys::NumberOfPlayers, 3);
    Open();
    menu->ShowModesPanel(true);
    menu->StartNormalMode();
    // The buttons stand for 2, 3 and 4 players, so a count's index is the count less 2: the stored
    // 3 lights button 1, and choosing 4 moves the light to button 2.
    ASSERT_EQ(menu->numberOfPlayersButtons.size(), 3u);
    EXPECT_EQ(menu->numberOfPlayersButtons[0]->color, menu->deSelectedCount);
    EXPECT_EQ(menu->numberOfPlayersButtons[1]->color, menu->selectedCount);
    menu->SetNumberOfPlayers(4);
    EXPECT_EQ(Pref(PrefKeys::NumberOfPlayers), 4);
    EXPECT_EQ(menu->numberOfPlayersButtons[2]->color, menu->selectedCount);
    EXPECT_EQ(menu->numberOfPlayersButtons[1]->color, menu->deSelectedCount);
}

TEST_F(MainMenu, TheMusicObjectIsKeptAcrossScenesAndNeverDoubled) {
    Open();
    GameObject* music = engine.Find("BackgroundMusic");
    ASSERT_NE(music, nullptr);
    engine.LoadScene("Elsewhere");
    engine.Tick(Frame);
    // Comparing pointers shows that the same object survived, not that another of its name was
    // made.
    EXPECT_EQ(engine.Find("BackgroundMusic"), music);
    Open();
    // One more frame before counting, so that a second music object made by the reopened menu has
    // had time to go. The voice count below also rules out the tune playing twice.
    engine.Tick(Frame);
    EXPECT_EQ(engine.FindAll("BackgroundMusic", true).size(), 1u);
    EXPECT_EQ(engine.Find("BackgroundMusic"), music);
    EXPECT_EQ(engine.GetAudio().PlayingVoiceCount(), 1);
}

TEST_F(MainMenu, TheMenuShowsTheStoredTicketBalance) {
    engine.Prefs().SetInt(PrefKeys::Tickets, 12);
    Open();
    ASSERT_NE(menu->ticketTracker, nullptr);
    ASSERT_NE(menu->ticketTracker->ticketDisplay, nullptr);
    EXPECT_EQ(menu->ticketTracker->ticketDisplay->text, "12");
    EXPECT_TRUE(menu->ticketTracker->gameObject->ActiveInHierarchy());
}

TEST_F(MainMenu, CreditsLinesReadAtOnceAndLightUpOneAfterAnother) {
    Open();
    Click(menu->mainPanel, "CreditsButton");
    // The credits are two lists laid over each other: soft lines that can be read from the start,
    // and lit copies that appear one by one on top.
    GameObject* lines = menu->creditsPanel->FindChild("Container/Lines");
    GameObject* lit = menu->creditsPanel->FindChild("Container/LitLines");
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(lit, nullptr);
    engine.Tick(Frame);
    auto shown = [](GameObject* parent) {
        int n = 0;
        // Counts a line only if its parents are active too, so a hidden panel would count as zero.
        for (auto& child : parent->Children()) n += child->ActiveInHierarchy() ? 1 : 0;
        return n;
    };
    const int count = static_cast<int>(lines->Children().size());
    ASSERT_EQ(count, 5);
    ASSERT_EQ(static_cast<int>(lit->Children().size()), count);
    // Each lit line covers the same text in the same place.
    for (int i = 0; i < count; ++i) {
        auto* soft = lines->Children()[i]->GetComponent<Text>();
        auto* full = lit->Children()[i]->GetComponent<Text>();
        ASSERT_TRUE(soft && full);
        EXPECT_EQ(soft->text, full->text);
        EXPECT_EQ(lines->Children()[i]->transform.AnchoredPosition().y, lit->Children()[i]->transform.AnchoredPosition().y);
    }
    EXPECT_EQ(shown(lines), count);
    // Barely a frame in, so at most the first copy may be lit. At 0.4 s some but not all five must
    // be, which proves they come in turn and not together.
    EXPECT_LE(shown(lit), 1);
    engine.FastForward(0.4);
    int early = shown(lit);
    EXPECT_GE(early, 1);
    EXPECT_LT(early, count);
    engine.FastForward(3);
    EXPECT_EQ(shown(lit), count);
    // The soft lines stay active beneath their lit copies; lighting a line does not swap it out.
    EXPECT_EQ(shown(lines), count);
}
