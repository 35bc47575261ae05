#pragma once
// A match scene in an engine of its own, driven by fast-forwarded game time,
// with the die's results scripted through its forced faces.
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "game/Board.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/Player.h"
#include "game/PrefKeys.h"
#include "scenes/MatchScene.h"
#include "ui/UIManager.h"

struct MatchOptions {
    int playMode = 1;  // LocalMultiplayer: every slot is a person, so the test decides each roll
    int players = 2;
    int mode = 0;      // 0 Normal, 1 Twist
    int snakesShow = 1;
    int sound = 1;
    int music = 1;
    std::shared_ptr<const Board> board;
    bool allBots = false;
};

class MatchHarness {
public:
    engine::Engine engine;
    GameManager* gm = nullptr;
    DiceController* dice = nullptr;
    UIManager* ui = nullptr;

    explicit MatchHarness(MatchOptions o = {}) {
        engine.GetRandom().Seed(1234);
        engine.Prefs().SetInt(PrefKeys::PlayMode, o.playMode);
        engine.Prefs().SetInt(PrefKeys::NumberOfPlayers, o.players);
        engine.Prefs().SetInt(PrefKeys::Mode, o.mode);
        engine.Prefs().SetInt(PrefKeys::SnakesShow, o.snakesShow);
        engine.Prefs().SetInt(PrefKeys::Sound, o.sound);
        engine.Prefs().SetInt(PrefKeys::Music, o.music);
        engine.Prefs().SetString(PrefKeys::Username, "Ann");
        RegisterSampleScene(engine, o.board ? o.board : std::make_shared<const Board>(Board::Default()));
        engine.LoadScene("SampleScene");
        engine.Tick(0);  // the switch
        gm = GameManager::Instance();
        dice = gm->dice;
        ui = UIManager::Of(gm);
        if (o.allBots)
            for (int i = 0; i < 4; ++i)
                if (Player* p = gm->PlayerAt(i)) p->isBot = true;
        engine.Tick(0);  // the starts
        startTime = Now();
    }

    double Now() const { return engine.GetTime().time; }
    double SinceStart() const { return Now() - startTime; }
    Player& P(int slot) { return *gm->PlayerAt(slot); }

    // Game time runs on; frames follow the die's tumble as in the simulator.
    void Advance(double seconds) { engine.FastForward(seconds, 0.25); }

    // Puts a token on a square as if it had walked there.
    void Place(int slot, int square) {
        Player& p = P(slot);
        p.currentPosition = square;
        if (engine::GameObject* sq = engine.Find(std::to_string(square)))
            p.transform->SetPosition(sq->transform.Position() + p.positionOffset);
        gm->UpdatePlayerPosition(slot, square);
    }

    // Runs until the die may be rolled again (or gives up after `limit` seconds).
    bool AdvanceUntilRollable(double limit = 30) {
        for (double t = 0; t < limit; t += 0.05) {
            if (dice->canRoll && !dice->isRolling && !gm->AnyTokenHasStepsLeft()) return true;
            Advance(0.05);
        }
        return false;
    }

    // The current player taps the die, which comes out as `face`. Returns whether the roll began.
    bool Roll(int face) {
        dice->forcedFaces.push_back(face);
        bool wasRolling = dice->isRolling;
        dice->OnTap();
        bool began = !wasRolling && dice->isRolling;
        if (!began) dice->forcedFaces.pop_back();
        return began;
    }

    // Rolls for the current player once the die is ready, then lets the move play out.
    void RollAndSettle(int face, double settle = 6) {
        AdvanceUntilRollable();
        Roll(face);
        Advance(settle);
    }

    std::string Label(int entry, const char* child) const {
        engine::GameObject* o = ui->allPlayers[entry]->FindChild(child);
        auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : "<none>";
    }

private:
    double startTime = 0;
};
