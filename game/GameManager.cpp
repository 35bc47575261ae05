/*
 * Runs a match from its stored settings to the results: it sets up slots and modes, passes the
 * turn, and counts tokens out until one is left. A roll reaches PlayTurn, which gives the steps to
 * the current token; SwitchPlayer then moves the turn on. Offline it does so directly, while
 * online it goes through the room and each device advances in SwitchMultiplayerTurn. The functions
 * that send to the room and those that act on a received call are kept apart, so that acting on a
 * call does not send it again. Finishes and departures both lower activePlayers, and EndMatch
 * starts the delayed ranking.
 */
#include "game/GameManager.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "engine/Utf8.h"
#include "game/DiceController.h"
#include "game/MatchDisplay.h"
#include "game/MatchFeedback.h"
#include "game/MatchObserver.h"
#include "game/MatchRoom.h"
#include "game/MatchServices.h"
#include "game/Player.h"
#include "game/PrefKeys.h"

using engine::Log;
using engine::WaitForSeconds;

const char* GameManager::PlayModeName(PlayMode mode) {
    switch (mode) {
        case PlayMode::SinglePlayer: return "SinglePlayer";
        case PlayMode::LocalMultiplayer: return "LocalMultiplayer";
        case PlayMode::OnlineMultiplayer: return "OnlineMultiplayer";
    }
    // Reached only by a value outside the enum.
    return "SinglePlayer";
}

// An unset preference gives 2, a stored 0 also gives 2 and a stored 7 gives 4, so the count fits
// the slots 0 to 3 that the setup code indexes.
int GameManager::ReadNumberOfPlayers(const engine::Preferences& prefs) {
    return std::clamp(prefs.GetInt(PrefKeys::NumberOfPlayers, 2), 2, 4);
}

// Updates both remembered arrays together, so the component belongs to the object recorded beside
// it; an empty slot records null in both. The slot is used as an index unchecked, so the caller
// has to keep it in range.
Player* GameManager::FindPlayerAt(int slot) const {
    playerObjects[slot] = allPlayers[slot];
    playerComponents[slot] = allPlayers[slot] ? allPlayers[slot]->GetComponent<Player>() : nullptr;
    return playerComponents[slot];
}

// Fetched on first use and then kept as a pointer, so the object has to stay at the same address
// for as long as this manager uses it.
GameManager::Lookups& GameManager::Queries() const {
    if (!lookups) lookups = &GetEngine().Kept<Lookups>();
    return *lookups;
}

engine::GameObject* GameManager::FindBoardSquare(int n) const {
    // Found afresh whenever an answer may have changed (a square may have gone).
    const engine::Engine& e = GetEngine();
    // One remembered query for each square from 0 to 101, which makes 102; the check stops the
    // build if the finish square moves and the array does not.
    static_assert(std::tuple_size_v<decltype(Lookups::squares)> == Player::FinishSquare + 1);
    engine::Engine::NameQuery* q =
        n >= 0 && n < static_cast<int>(Queries().squares.size()) ? &Queries().squares[n] : nullptr;
    // While the engine says the remembered answer still holds, the search by name is skipped.
    if (q && e.Holds(*q)) return q->active;
    // A name written without building a string.
    char text[12];
    // to_chars writes no terminator, so the view takes its length from the end pointer. Twelve
    // characters are enough for any 32-bit int, whose longest form has eleven.
    auto [end, ec] = std::to_chars(text, text + sizeof text, n);
    const std::string_view name(text, static_cast<size_t>(end - text));
    // Numbers outside 0 to 101 have no remembered query and are searched for each time.
    if (!q) return e.Find(name);
    e.Answer(name, *q);
    return q->active;
}

engine::GameObject* GameManager::Notifier() const {
    // Hidden between effects, so it is looked up among inactive objects too.
    return GetEngine().FindIncludingInactive("Notifier", Queries().notifier);
}

// Tokens of every slot count, not just the current one; empty slots are passed over.
// DiceController refuses a roll while this is true.
bool GameManager::AnyTokenHasStepsLeft() const {
    for (int i = 0; i < static_cast<int>(allPlayers.size()); ++i)
        if (Player* p = PlayerAt(i); p && p->steps > 0) return true;
    return false;
}

// --- match start ---------------------------------------------------------------

void GameManager::Start() {
    // Has to come first: it settles isMultiplayer, playMode and numberOfPlayers, which the count,
    // the timer and the names below depend on.
    CheckPlayMode();
    GetEngine().screenNeverSleeps = true;
    snakeOverride = false;
    mainCamera = GetEngine().FindWithTag("MainCamera");
    PauseGame(false);
    timerResume = false;
    gameOver = false;
    // Counts down as tokens finish or leave; the match ends when it reaches 1.
    activePlayers = numberOfPlayers;
    if (isMultiplayer) {
        // The calls may begin before the first turn is under way, because TimerTracker ignores
        // them while timerResume is false.
        InvokeRepeating([this] { TimerTracker(); }, 4, 1);
    } else {
        if (uiManager) uiManager->DisableTimer();
        OfflineSetPlayerName();
    }
    // Every figure is shown for the introduction, whatever the setting; IntroduceDice applies the
    // setting once that is over.
    for (engine::GameObject* figure : allSnakes)
        if (figure) figure->SetActive(true);
    SetGameMode();
    GetEngine().SetTimeScale(1);
    StartSequence(IntroduceDice());
    if (observer) observer->TurnBegan(currentPlayer);
}

// The stored number picks the mode: 0 for one person with bots, 1 for several people at one
// device, 2 for online. Any other number leaves playMode and isMultiplayer as they were.
void GameManager::CheckPlayMode() {
    int mode = Prefs().GetInt(PrefKeys::PlayMode, 0);
    if (connectCanvas) connectCanvas->SetActive(false);
    if (gameCanvas) gameCanvas->SetActive(true);
    // Runs before the mode is looked at, so unused slots are hidden in all modes.
    SetNumberOfPlayers();
    auto hidePanel = [this](int i) {
        if (engine::GameObject* entry = uiManager ? uiManager->PlayerEntry(i) : nullptr) entry->SetActive(false);
    };
    switch (mode) {
        case 2:
            playMode = PlayMode::OnlineMultiplayer;
            if (multiplayerManager) multiplayerManager->SetActive(true);
            if (connectCanvas) connectCanvas->SetActive(true);
            if (gameCanvas) gameCanvas->SetActive(false);
            numberOfPlayers = ReadNumberOfPlayers(Prefs());
            isMultiplayer = true;
            if (numberOfPlayers == 2) {
                hidePanel(2);
                hidePanel(3);
            } else if (numberOfPlayers == 3) {
                hidePanel(3);
            }
            // The hint hand waits for this device's turn: it points only at
            // a die this player may roll.
            if (tutorialHand) tutorialHand->SetActive(false);
            // Online every device's token is created over the network and takes its slot.
            for (engine::GameObject* token : allPlayers)
                if (token) token->SetActive(false);
            break;
        case 1:
            Log::Print("Local multiplayer");
            isMultiplayer = false;
            playMode = PlayMode::LocalMultiplayer;
            // Everyone here is a person, so slot 1 loses the bot flag the scene may have given it.
            // Slot 0 is left alone.
            for (int slot = 1; slot < static_cast<int>(allPlayers.size()); ++slot)
                if (Player* p = PlayerAt(slot)) p->isBot = false;
            break;
        case 0:
            playMode = PlayMode::SinglePlayer;
            isMultiplayer = false;
            // Slot 0 is the person; slot 1 keeps the flag the scene gave it.
            for (int slot = 2; slot < static_cast<int>(allPlayers.size()); ++slot)
                if (Player* p = PlayerAt(slot)) p->isBot = true;
            break;
        default:
            break;
    }
    MatchServices::PostLevelStart(PlayModeName(playMode));
}

// Hides the token and the panel of each slot beyond the count: with 2 players slots 2 and 3, with
// 3 players slot 3, with 4 none. The slots are indexed directly, so allPlayers needs room for four
// even when some are empty.
void GameManager::SetNumberOfPlayers() {
    numberOfPlayers = ReadNumberOfPlayers(Prefs());
    auto hide = [this](int slot) {
        if (allPlayers[slot]) allPlayers[slot]->SetActive(false);
        if (engine::GameObject* entry = uiManager ? uiManager->PlayerEntry(slot) : nullptr) entry->SetActive(false);
    };
    if (numberOfPlayers == 2) {
        hide(2);
        hide(3);
    } else if (numberOfPlayers == 3) {
        hide(3);
    }
}

void GameManager::SetGameMode() {
    // Unset or 0 means Normal and any other number Twist, so exactly one of the two mode targets
    // below is switched on.
    bool normal = Prefs().GetInt(PrefKeys::Mode, 0) == 0;
    gameMode = normal ? GameMode::Normal : GameMode::Twist;
    if (normalModeTarget) normalModeTarget->SetActive(normal);
    if (twistModeTarget) twistModeTarget->SetActive(!normal);
}

void GameManager::OfflineSetPlayerName() {
    if (!uiManager) return;
    // The text is taken by value so that it can be moved into the label; slots without a label are
    // passed over.
    auto set = [this](int slot, std::string text) {
        if (engine::Text* name = uiManager->PlayerName(slot)) name->text = std::move(text);
    };
    // The stored name is shown as any name from outside would be: without
    // controls or characters that hide or reorder text.
    set(0, engine::utf8::StripControls(Prefs().GetString(PrefKeys::Username, "")));
    if (playMode == PlayMode::LocalMultiplayer) {
        // Everyone at the device is a person here, so nobody is labelled a bot.
        set(1, "Player 2");
        set(2, "Player 3");
        set(3, "Player 4");
    } else {
        set(2, "Bot 1");
        set(1, "Bot 2");
        set(3, "Bot 3");
    }
}

// A nonzero setting hides the figures, and an unset one counts as 1, so by default they disappear
// after the introduction. MSnakeEffect reads 1 in the same sense when it shows a hidden snake for
// a bite.
void GameManager::CheckSnakeDisable() {
    for (engine::GameObject* figure : allSnakes) {
        if (!figure) continue;
        if (Prefs().GetInt(PrefKeys::SnakesShow, 1) != 0) {
            Log::Print("Disabled snakes");
            figure->SetActive(false);
        } else {
            Log::Print("Enabled snakes");
            figure->SetActive(true);
        }
    }
}

// The die's button is dead for the first 5 seconds. The snakes follow their setting at 6, the same
// delay after which DiceController begins to slide the die in. The die is tested again after the
// wait because it may have gone by then.
engine::Sequence GameManager::IntroduceDice() {
    if (dice && dice->button) dice->button->interactable = false;
    co_await WaitForSeconds(5);
    if (dice && dice->button) dice->button->interactable = true;
    co_await WaitForSeconds(1);
    CheckSnakeDisable();
}

// DiceController reads isPaused: offline it refuses taps while it is set, and a watched tumble
// stops changing faces.
void GameManager::PauseGame(bool pause) {
    isPaused = pause;
    if (uiManager) uiManager->PauseGame(pause);
}

void GameManager::ReloadGame() { GetEngine().LoadScene("SampleScene"); }

void GameManager::LoadTutorialScene() { GetEngine().LoadScene("Tutorial"); }

void GameManager::OverrideSnakes() {
    snakeOverride = true;
    if (uiManager) uiManager->ShowSnakeShield();
}

// --- turn cycle ------------------------------------------------------------------

void GameManager::PlayTurn(int diceNumber) {
    if (Player* p = PlayerAt(currentPlayer)) p->SetDiceSteps(diceNumber);
    // The number here is the face value, so a six is 6. StopDiceRolling and StopAllDice carry the
    // face index instead, where a six is 5.
    if (diceNumber == 6) {
        if (dice && dice->animator) dice->animator->PlayState(0);
        MatchFeedback::OpenPopup(GetEngine(), MatchFeedback::Popup::Six);
    }
}

// Online the turn does not change here: the call names the slot whose turn is ending, and
// currentPlayer moves only when SwitchMultiplayerTurn runs. Offline the loop below moves it at
// once.
void GameManager::SwitchPlayer() {
    if (multiplayerManager && multiplayerManager->ActiveInHierarchy()) {
        // Every device of the room advances its own turn when the call arrives.
        if (room) {
            room->SwitchTurn(currentPlayer);
            room->ResetTimer();
        } else {
            Log::Warning("SwitchPlayer: online match without a room");
        }
        return;
    }
    // Bounded: the match ends while one token is left, but a turn must never spin.
    for (int tries = 0; tries < numberOfPlayers; ++tries) {
        Log::Print("Normal switch");
        BlankNoticeLater();
        timerToNextTurn = 31;
        // Wraps after the last slot: with 3 players the order is 0, 1, 2, 0. If slot 1 has
        // finished, a switch from 0 takes two passes and lands on 2.
        currentPlayer = currentPlayer + 1 < numberOfPlayers ? currentPlayer + 1 : 0;
        Player* p = PlayerAt(currentPlayer);
        if (!p || !p->isComplete) break;
        if (tries + 1 == numberOfPlayers) Log::Error("SwitchPlayer: every token has finished");
    }
    // Reported after the loop, so slots that were passed over are never announced as having the
    // turn.
    if (uiManager) uiManager->SetCurrentPlayerChance(currentPlayer);
    if (observer) observer->TurnBegan(currentPlayer);
}

engine::Sequence GameManager::BlankUINotifier() {
    co_await WaitForSeconds(2);
    // The strip is looked up after the wait rather than before it, since it may have gone in those
    // two seconds.
    if (engine::GameObject* strip = Notifier()) strip->SetActive(false);
    if (uiManager) uiManager->ShowNotice("", false);
}

// With neither a UI nor a strip there is nothing to clear, so no sequence is started.
void GameManager::BlankNoticeLater() {
    if (uiManager || Notifier()) StartSequence(BlankUINotifier());
}

void GameManager::ResetTimeToNextTurn() { timerToNextTurn = 31; }

void GameManager::CanRollAgain() {
    if (dice) dice->CanRoll();
}

// Runs on the device whose token was bitten, while the others get MSnakeEffect. The room is given
// the table index and not the square, so all devices need the same snakes in the same order. With
// the classic board index 2 shows "25 = 12".
void GameManager::SnakeEffect(int snakeIndex) {
    if (snakeIndex < 0 || snakeIndex >= static_cast<int>(snakes.size())) return;
    const SnakesData& s = snakes[snakeIndex];
    if (engine::GameObject* strip = Notifier()) strip->SetActive(true);
    if (uiManager) uiManager->ShowNotice(std::to_string(s.origin) + " = " + std::to_string(s.destination), true);
    if (isMultiplayer && room) room->SnakeEffect(snakeIndex);
}

// The counterpart for a climb, received elsewhere as MLadderEffect. Index 0 of the classic board
// shows "3 ---> 22"; an index outside the table does nothing.
void GameManager::LadderEffect(int ladderIndex) {
    if (ladderIndex < 0 || ladderIndex >= static_cast<int>(ladders.size())) return;
    const LaddersData& l = ladders[ladderIndex];
    if (engine::GameObject* strip = Notifier()) strip->SetActive(true);
    if (uiManager) uiManager->ShowNotice(std::to_string(l.origin) + " ---> " + std::to_string(l.destination), false);
    if (isMultiplayer && room) room->LadderEffect(ladderIndex);
}

void GameManager::UpdatePlayerPosition(int playerIndex, int playerPosition) {
    if (uiManager) uiManager->UpdatePlayerPosition(playerIndex, playerPosition);
}

// Takes a player number counted from 1. Going from 3 active players to 2 re-arms the die so that
// play goes on; going from 2 to 1 ends the match.
void GameManager::RemoveFromActivePlayers(int playerNumber) {
    --activePlayers;
    if (activePlayers <= 1)
        EndMatch();
    else
        CanRollAgain();
    // Ranking after EndMatch still puts this player ahead of those left over, because EndMatch
    // only starts a sequence that waits before it ranks them.
    AssignRank(playerNumber);
    if (uiManager) uiManager->RefreshUIStats();
}

// The UI takes the number counted from 1, the observer the slot counted from 0.
void GameManager::AssignRank(int playerNumber) {
    if (uiManager) uiManager->AssignPlayerRank(playerNumber);
    if (observer) observer->Ranked(playerNumber - 1);
}

// Counts a finish once, however often it is relayed. Each slot may lower activePlayers a single
// time, by finishing or by leaving, or the match would end too early.
void GameManager::PlayerTurnComplete(int playerNumber) {
    const int slot = playerNumber - 1;
    if (Player* p = PlayerAt(slot)) {
        // A finish relayed twice must not be counted twice.
        if (p->isComplete) return;
        // Set before the retired test, so IsSlotOut and RetireSlot see the finish even for a slot
        // that was already counted out.
        p->isComplete = true;
    }
    // A slot already retired was counted out when its member left.
    if (slot >= 0 && slot < static_cast<int>(retiredSlots.size()) && retiredSlots[slot]) return;
    --activePlayers;
    if (activePlayers <= 1) EndMatch();
    AssignRank(playerNumber);
    if (uiManager) uiManager->RefreshUIStats();
    if (room) room->MatchStateChanged();
}

void GameManager::EndMatch() {
    if (gameOver) return;
    // Set at once and not with the results, so that no roll or timer tick gets through during the
    // delay. It also makes further calls return early, and the results and the post happen once.
    gameOver = true;
    StartSequence(ShowGameOverScreenAfterDelay());
    MatchServices::PostGameComplete(PlayModeName(playMode));
}

// Counts out a player who left, by slot from 0. With 3 players, one finish brings the count to 2
// and one departure to 1, which ends the match. The rank is not given here but with the results.
void GameManager::RetireSlot(int slot) {
    if (slot < 0 || slot >= numberOfPlayers || retiredSlots[slot]) return;
    // Marked before the finish is looked at, so a second call for the same slot stops at the first
    // test.
    retiredSlots[slot] = true;
    Player* p = PlayerAt(slot);
    // A finished token was counted out by its finish already.
    if (p && p->isComplete) return;
    Log::Print("Slot ", slot, " retired: its player left the room");
    --activePlayers;
    if (activePlayers <= 1) EndMatch();
    if (uiManager) uiManager->RefreshUIStats();
}

bool GameManager::IsSlotOut(int slot) const {
    if (slot >= 0 && slot < static_cast<int>(retiredSlots.size()) && retiredSlots[slot]) return true;
    Player* p = PlayerAt(slot);
    return p && p->isComplete;
}

// Ranks whoever has no place yet, in slot order. Say slots 2 and 0 of four finish and slot 3
// leaves: the first loop ranks slot 1 and the second slot 3. The finishers are skipped by both,
// having been ranked when they came in.
engine::Sequence GameManager::ShowGameOverScreenAfterDelay() {
    co_await WaitForSeconds(1.5);
    MatchServices::ShowInterstitial();
    for (int slot = 0; slot < numberOfPlayers; ++slot) {
        Player* p = PlayerAt(slot);
        if (p && !p->isComplete && !retiredSlots[slot]) AssignRank(slot + 1);
    }
    // Those who left the room rank after everyone who stayed to the end.
    for (int slot = 0; slot < numberOfPlayers; ++slot) {
        Player* p = PlayerAt(slot);
        if (retiredSlots[slot] && !(p && p->isComplete)) AssignRank(slot + 1);
    }
    // Set before the screen and the observer are called, so both already find the results marked
    // as ready.
    resultsReady = true;
    if (uiManager) uiManager->ShowGameOverScreen();
    if (observer) observer->MatchEnded();
}

// --- online seams ----------------------------------------------------------------

void GameManager::DiceRolling() {
    // DiceController calls this for each roll, offline too; the test makes it do nothing there.
    if (isMultiplayer && room) room->RollAllDice();
}

void GameManager::StopDiceRolling(int diceNumber) {
    // This is the face index from 0, which StopAllDice passes on to ShowRolledFace unchanged.
    if (isMultiplayer && room) room->StopAllDice(diceNumber);
}

void GameManager::InitResetTimer() {
    if (room) room->ResetTimer();
}

void GameManager::SetNameOfPlayer(std::string n, int p) {
    if (room) room->SetPlayerName(n, p);
}

void GameManager::SetPlayerComplete(int playerNumber) {
    if (room) room->PlayerTurnComplete(playerNumber);
}

void GameManager::SetPlayerRank(int playerNumber, int playerRank) {
    if (isMultiplayer && room) room->SetRank(playerNumber, playerRank);
}

void GameManager::SwitchMultiplayer() {
    if (room) room->SendTurnInfo();
}

// One tick of the turn's countdown. Nothing is counted while a die is in the air or after the
// match has ended.
void GameManager::TimerTracker() {
    if (!timerResume || gameOver) return;
    --timerToNextTurn;
    // Testing for exactly 0 sends the expiry on one tick only, even if the count runs on to -1 and
    // -2 before the reset arrives. Only the master client sends it, or every device would end the
    // same turn.
    if (timerToNextTurn == 0 && room && room->IsMasterClient()) {
        room->SwitchTurn(currentPlayer);
        room->ResetTimer();
    }
    // The master client's reset may still be on its way: a count below zero shows as 0.
    if (uiManager) uiManager->UpdateUITimer(std::max(0, timerToNextTurn));
}

// --- receiving operations ----------------------------------------------------------

void GameManager::RollAllDice() {
    // Only the flag is set, without starting a roll here: the tumble shows until StopAllDice
    // brings the face and ShowRolledFace clears the flag.
    if (dice) dice->isRolling = true;
    // Every device's turn timer pauses while the die is in the air, as the roller's does.
    timerResume = false;
    MatchFeedback::PlayDiceSound(GetEngine());
    GetEngine().RequestFrames();
}

void GameManager::StopAllDice(int diceNumber) {
    if (dice) dice->ShowRolledFace(diceNumber);
    // Waits half a second, as the roller's own timer does. gameOver is read when the call runs, so
    // a match that ended in between keeps its timer stopped.
    Invoke([this] { timerResume = !gameOver; }, 0.5);
}

// Shows another device's bite. The notice is written out again instead of calling SnakeEffect,
// which would send the bite back to the room.
void GameManager::MSnakeEffect(int snakeIndex) {
    if (snakeIndex < 0 || snakeIndex >= static_cast<int>(snakes.size())) return;
    const SnakesData s = snakes[snakeIndex];
    engine::Engine& e = GetEngine();
    MatchFeedback::OpenPopup(e, MatchFeedback::Popup::Snakes);
    MatchFeedback::PlaySnakeSound(e, snakeIndex);
    // The bitten token's own device shows a hidden snake for the bite; the
    // other devices see the bite only through this call, so they show it
    // here, for as long as the bite lasts there.
    engine::GameObject* figure = MatchFeedback::SnakeFigure(e, s.origin);
    // A figure that is already visible, as during the introduction, is left alone, so no later
    // call hides it.
    if (figure && !figure->ActiveSelf() && Prefs().GetInt(PrefKeys::SnakesShow, 1) == 1) {
        figure->SetActive(true);
        // The square is captured rather than the figure, which may be gone when the bite ends and
        // is therefore looked up again.
        const int origin = s.origin;
        Invoke(
            [this, origin] {
                // The setting may have changed during the bite; if snakes are now meant to be
                // seen, the figure stays.
                if (Prefs().GetInt(PrefKeys::SnakesShow, 1) != 1) return;
                if (engine::GameObject* f = MatchFeedback::SnakeFigure(GetEngine(), origin)) f->SetActive(false);
            },
            Player::BiteShowSeconds + Player::BiteDropSeconds);
    }
    MatchFeedback::SnakeCharacterBite(e, s.origin);
    if (engine::GameObject* strip = Notifier()) strip->SetActive(true);
    if (uiManager) uiManager->ShowNotice(std::to_string(s.origin) + " = " + std::to_string(s.destination), true);
}

// Like MSnakeEffect it only shows the climb and sends nothing on.
void GameManager::MLadderEffect(int ladderIndex) {
    if (ladderIndex < 0 || ladderIndex >= static_cast<int>(ladders.size())) return;
    const LaddersData l = ladders[ladderIndex];
    engine::Engine& e = GetEngine();
    MatchFeedback::OpenPopup(e, MatchFeedback::Popup::Ladders);
    MatchFeedback::PlayLadderSound(e, ladderIndex);
    MatchFeedback::LadderCharacterRise(e, l.origin);
    if (engine::GameObject* strip = Notifier()) strip->SetActive(true);
    if (uiManager) uiManager->ShowNotice(std::to_string(l.origin) + " ---> " + std::to_string(l.destination), false);
}

void GameManager::SwitchMultiplayerTurn(int endingSlot) {
    // If slot 1's timer runs out just as its walk ends, two calls name slot 1. The first moves the
    // turn to 2, and the second no longer matches and is dropped.
    if (endingSlot != currentPlayer) {
        // The turn it ends is over here already (a timer expiry and the
        // end of a walk can both end one turn): switching again would skip a player.
        Log::Print("Multiplayer switch for slot ", endingSlot, " ignored: the turn is slot ", currentPlayer, "'s");
        return;
    }
    BlankNoticeLater();
    Log::Print("Multiplayer switch 2");
    // Every device passes over the tokens that are out by itself: a skip
    // call of the master client could reach a device before the switch it
    // follows, as calls of different devices have no common order.
    for (int tries = 0; tries < numberOfPlayers; ++tries) {
        // Passes over finished and departed slots alike. The bound ends the search after one round
        // even if every slot is out.
        currentPlayer = currentPlayer + 1 < numberOfPlayers ? currentPlayer + 1 : 0;
        if (!IsSlotOut(currentPlayer)) break;
    }
    timerToNextTurn = 31;
    if (dice) {
        // Only the device that owns the new slot may roll, and nobody may once the match is over.
        if (selfPlayerID == currentPlayer && !gameOver) {
            dice->CanRollMultiplayer();
            Log::Print("my turn");
        } else {
            dice->CannotRollMultiplayer();
            Log::Print("other turn");
        }
    }
    if (uiManager) uiManager->SetCurrentPlayerChance(currentPlayer);
    if (observer) observer->TurnBegan(currentPlayer);
    if (room) {
        room->TurnSwitched(currentPlayer);
        room->MatchStateChanged();
    }
}

// The slot counts from 0. The name comes from outside, so control characters are stripped before
// it reaches the label.
void GameManager::SetPlayerName(const std::string& n, int p) {
    if (!uiManager || p < 0 || p >= static_cast<int>(allPlayers.size())) return;
    if (engine::Text* label = uiManager->PlayerName(p)) label->text = engine::utf8::StripControls(n);
    if (room) room->MatchStateChanged();
}

void GameManager::SetMultiplayerRank(int playerNumber, int playerRank) {
    if (Player* p = PlayerAt(playerNumber)) p->rank = playerRank;
}

void GameManager::ShowMultiplayerResults() {
    if (uiManager) uiManager->ShowMultiplayerGameOverScreen();
}

void GameManager::ShowTurnMark(int slot) {
    if (uiManager) uiManager->SetCurrentPlayerChance(slot);
}

// Sets the turn outright instead of advancing it: the countdown is not reset and the observer is
// not told, unlike in SwitchMultiplayerTurn.
void GameManager::ResumeTurnAt(int slot) {
    if (slot < 0 || slot >= numberOfPlayers) return;
    currentPlayer = slot;
    ShowTurnMark(slot);
    if (dice) {
        if (slot == selfPlayerID && !gameOver) dice->CanRollMultiplayer();
        else dice->CannotRollMultiplayer();
    }
}

// Puts a token on a square without a walk, and so without any snake, ladder or finish handling. An
// empty slot, a missing square object or a number outside the start-to-finish range leaves
// everything unchanged.
void GameManager::PlaceToken(int slot, int square) {
    Player* p = PlayerAt(slot);
    engine::GameObject* at = BoardSquare(square);
    if (!p || !at || square < Player::StartSquare || square > Player::FinishSquare) return;
    p->currentPosition = square;
    p->cp = square;
    // Only x and y come from the square; the token's own z replaces the square's before the offset
    // is added.
    engine::Vec3 where = at->transform.Position();
    where.z = p->transform->Position().z;
    p->transform->SetPosition(where + p->positionOffset);
    // Taken from the position just set, so the token's next position agrees with where it stands.
    p->nextPosition = p->transform->Position();
    UpdatePlayerPosition(slot, square);
}

void GameManager::ApplyDiePermission() {
    // While a switch is under way the die keeps the permission it has. Otherwise the rule is the
    // one SwitchMultiplayerTurn applies: this device's own turn in a match still running.
    if (switchingTurn || !dice) return;
    if (currentPlayer == selfPlayerID && !gameOver) {
        Log::Print("my chance");
        dice->CanRollMultiplayer();
    } else {
        Log::Print("others chance");
        dice->CannotRollMultiplayer();
    }
}
