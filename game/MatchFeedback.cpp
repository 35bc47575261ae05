/*
 * Passes the moments of a match on to the pop-up, sound and character components of the scene.
 * Each call looks its target up by object name, asks that object for the interface it needs, and
 * does nothing when either is absent. The pop-up and sound lookups go through queries kept with
 * the engine, while characters are searched for by a name built from their origin. Only the pop-up
 * caption reads match state, through the current GameManager.
 */
#include "game/MatchFeedback.h"

#include <string>

#include "engine/Engine.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "game/MatchDisplay.h"
#include "game/Player.h"

namespace {

// The pop-up and sound objects are asked for at every roll: their lookups
// are kept with the engine and answered again only once they may have changed.
struct FeedbackLookups {
    engine::Engine::NameQuery notifyEffect;
    engine::Engine::NameQuery soundManager;
};

// The member pointer picks which kept query answers, so each name needs a field of its own. The
// component must sit on the named object itself, not on a child.
template <class T>
T* Named(engine::Engine& engine, const char* name, engine::Engine::NameQuery FeedbackLookups::*query) {
    engine::GameObject* o = engine.Find(name, engine.Kept<FeedbackLookups>().*query);
    return o ? o->GetComponent<T>() : nullptr;
}

template <class T>
T* Sounds(engine::Engine& engine) {
    return Named<T>(engine, "SoundManager", &FeedbackLookups::soundManager);
}

}  // namespace

void MatchFeedback::OpenPopup(engine::Engine& engine, Popup popup) {
    if (auto* n = Named<MatchPopups>(engine, "NotifyEffect", &FeedbackLookups::notifyEffect)) n->OpenMatchPopup(popup, MoverCaption());
}

// Reads currentPlayer at the moment of the call, so the pop-up has to open before the turn passes
// on.
std::string MatchFeedback::MoverCaption() {
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->uiManager) return {};
    const int slot = gm->currentPlayer;
    const Player* mover = gm->PlayerAt(slot);
    if (gm->isMultiplayer) {
        // A spectator's selfPlayerID matches no slot in play, so every mover is named there.
        if (slot == gm->selfPlayerID) return {};
    } else if (mover && !mover->isBot) {
        // Passing one device round, every move is a person's: say whose.
        int people = 0;
        // One person and three bots count 1 and give no caption; two people and two bots count 2
        // and give the name. A bot's move skips this count and is named.
        for (int i = 0; i < gm->numberOfPlayers; ++i)
            if (const Player* p = gm->PlayerAt(i); p && !p->isBot) ++people;
        if (people <= 1) return {};
    }
    const engine::Text* name = gm->uiManager->PlayerName(slot);
    return name ? name->text : std::string();
}

void MatchFeedback::PlayDiceSound(engine::Engine& engine) {
    if (auto* s = Sounds<MatchSounds>(engine)) s->PlayDiceSound();
}

void MatchFeedback::PlaySnakeSound(engine::Engine& engine, int snakeIndex) {
    if (auto* s = Sounds<MatchSounds>(engine)) s->PlaySnakeSound(snakeIndex);
}

void MatchFeedback::PlayLadderSound(engine::Engine& engine, int ladderIndex) {
    if (auto* s = Sounds<MatchSounds>(engine)) s->PlayLadderSound(ladderIndex);
}

void MatchFeedback::PlayClapSound(engine::Engine& engine) {
    if (auto* s = Sounds<MatchSounds>(engine)) s->PlayClapSound();
}

void MatchFeedback::SnakeCharacterBite(engine::Engine& engine, int origin) {
    engine::GameObject* o = SnakeCharacter(engine, origin);
    if (auto* c = o ? o->GetComponentInChildren<MatchCharacter>(true) : nullptr) c->SnakeBite();
}

// Takes the ladder's origin, not its index as PlayLadderSound does: origin 4 looks for "l4".
void MatchFeedback::LadderCharacterRise(engine::Engine& engine, int origin) {
    engine::GameObject* o = engine.FindIncludingInactive("l" + std::to_string(origin));
    if (auto* c = o ? o->GetComponentInChildren<MatchCharacter>(true) : nullptr) c->LadderRise();
}

engine::GameObject* MatchFeedback::SnakeCharacter(engine::Engine& engine, int origin) {
    return engine.FindIncludingInactive("s" + std::to_string(origin));
}

engine::GameObject* MatchFeedback::SnakeFigure(engine::Engine& engine, int origin) {
    return SnakeCharacter(engine, origin);
}
