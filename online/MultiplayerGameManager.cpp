#include "online/MultiplayerGameManager.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/PrefKeys.h"
#include "net/RoomClient.h"
#include "online/MultiplayerTurnTracker.h"
#include "online/RoomConnection.h"
#include "online/RoomObjects.h"
#include "online/RoomProtocol.h"

using engine::Log;
using engine::WaitForSeconds;

void MultiplayerGameManager::Awake() {
    Use(online::RoomConnection::Of(GetEngine()));
    if (!connection) return;
    turnManager = std::make_unique<net::TurnManager>(connection->Client());
    turnManager->SetListener(this);
    turnManager->SetTurnDuration(TurnDurationSeconds);
    connection->Client().AddListener(this);
}

void MultiplayerGameManager::OnDestroy() { LetGo(); }

void MultiplayerGameManager::Unhook(online::RoomConnection& c) {
    c.Client().RemoveListener(this);
    // The turn manager listens to the same client.
    turnManager.reset();
}

void MultiplayerGameManager::Update(float) {
    GameManager* gm = GameManager::Instance();
    if (!gm || gm->multiplayerTurnTracker) return;
    if (engine::GameObject* o = GetEngine().Find("MTT(Clone)"))
        gm->multiplayerTurnTracker = o->GetComponent<MultiplayerTurnTracker>();
}

void MultiplayerGameManager::ShowBoard() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    if (gm->gameCanvas) gm->gameCanvas->SetActive(true);
    if (gm->connectCanvas) gm->connectCanvas->SetActive(false);
    gm->timerResume = true;
}

void MultiplayerGameManager::OnJoinedRoom() {
    GameManager* gm = GameManager::Instance();
    net::RoomClient& client = connection->Client();
    const net::RoomClient::Room* room = client.CurrentRoom();
    if (!gm || !room) return;
    gm->selfPlayerID = client.LocalMemberNumber() - 1;
    if (gm->dice) {
        if (gm->selfPlayerID == gm->currentPlayer) gm->dice->CanRollMultiplayer();
        else gm->dice->CannotRollMultiplayer();
    }
    const int members = room->MemberCount();
    if (members == 1 && !MatchBegun()) gm->currentPlayer = gm->selfPlayerID;
    Log::Print("Players joined: ", members);
    if (MatchBegun()) {
        // Back in a begun match (or new to one): the board, the room's turn, no name, no reset.
        TakeUpMatch();
        return;
    }
    if (members != GameManager::ReadNumberOfPlayers(Prefs())) {
        Log::Print("Waiting for another player");
        return;
    }
    BeginMatch(false);
}

void MultiplayerGameManager::OnMemberEnteredRoom(const net::RoomMember&) {
    const net::RoomClient::Room* room = connection->Client().CurrentRoom();
    if (!room) return;
    if (room->MemberCount() == GameManager::ReadNumberOfPlayers(Prefs()) && !MatchBegun()) BeginMatch(true);
}

void MultiplayerGameManager::BeginMatch(bool nameFirst) {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    ShowBoard();
    // A member who left before the room filled left a slot nobody plays:
    // every device retires the same ones, from the same member list.
    if (const net::RoomClient::Room* room = connection->Client().CurrentRoom())
        for (int slot = 0; slot < gm->numberOfPlayers; ++slot)
            if (!room->members.count(slot + 1)) gm->RetireSlot(slot);
    gm->InitResetTimer();
    net::RoomClient& client = connection->Client();
    if (client.IsMasterClient()) {
        // Nobody new joins a match under way: the room leaves matchmaking
        // and refuses newcomers (a member that drops out still gets back in).
        client.SetRoomOpen(false);
        client.SetRoomVisible(false);
    }
    const std::string name = Prefs().GetString(PrefKeys::Username, "");
    if (nameFirst) {
        gm->SetNameOfPlayer(name, gm->selfPlayerID);
        StartTurn();
    } else {
        StartTurn();
        gm->SetNameOfPlayer(name, gm->selfPlayerID);
    }
    if (waitIndicator) waitIndicator->text.clear();
}

void MultiplayerGameManager::TakeUpMatch() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    ShowBoard();
    // The room's tokens are built just after this notice and take their
    // slots when they start: the snapshot is applied once they have.
    Invoke([this] {
        if (auto* protocol = gameObject->GetComponent<online::RoomProtocol>()) protocol->ApplySnapshot();
    }, 0);
    if (waitIndicator) waitIndicator->text.clear();
}

void MultiplayerGameManager::OnMemberLeftRoom(const net::RoomMember& member) {
    Log::Print("Other player disconnected! ", member.Description());
    if (engine::GameObject* panel = GetEngine().FindIncludingInactive("PlayerLeftPanel")) panel->SetActive(true);
    GameManager* gm = GameManager::Instance();
    if (!gm || !MatchBegun()) return;
    const int slot = member.number - 1;
    if (slot < 0 || slot >= gm->numberOfPlayers) return;
    gm->RetireSlot(slot);
    if (connection->Client().IsMasterClient()) TakeOverAsMaster();
}

void MultiplayerGameManager::OnMasterClientSwitched(const net::RoomMember&) {
    if (connection->Client().IsMasterClient()) TakeOverAsMaster();
}

void MultiplayerGameManager::TakeOverAsMaster() {
    GameManager* gm = GameManager::Instance();
    if (!gm || !MatchBegun() || gm->gameOver) return;
    // What the member who left held: the tracker, and the turn if it was his.
    if (auto* objects = gameObject->GetComponent<online::RoomObjects>(); objects && !objects->RoomHasTracker())
        objects->CreateOwnObjects(true);
    if (gm->room && gm->IsSlotOut(gm->currentPlayer)) {
        gm->room->SwitchTurn(gm->currentPlayer);
        gm->room->ResetTimer();
    }
    if (gm->room) gm->room->MatchStateChanged();
}

void MultiplayerGameManager::OnLeftRoom() { Log::Print("OnLeftRoom()"); }

void MultiplayerGameManager::OnTurnCompleted(int) { OnEndTurn(); }

void MultiplayerGameManager::OnEndTurn() { StartSequence(ResultPause()); }

engine::Sequence MultiplayerGameManager::ResultPause() {
    co_await WaitForSeconds(ResultPauseSeconds);
    StartTurn();
}

void MultiplayerGameManager::StartTurn() {
    if (connection && turnManager && connection->Client().IsMasterClient()) turnManager->BeginTurn();
}

void MultiplayerGameManager::OnPlayerMove(const net::RoomMember& member, int turn, const net::NetValues& move) {
    // The board game sends no moves through the turn manager: one is logged and left alone.
    Log::Print("OnPlayerMove: ", member.Description(), " turn: ", turn, " action: ", move.empty() ? "" : move[0].ToText());
}

void MultiplayerGameManager::OnPlayerFinished(const net::RoomMember& member, int turn, const net::NetValues& move) {
    // Whose die it is follows from the turn switches alone.
    Log::Print("OnTurnFinished: ", member.Description(), " turn: ", turn, " action: ", move.empty() ? "" : move[0].ToText());
}

void MultiplayerGameManager::OnClickConnect() {
    if (connection) connection->Client().Connect("");
}

void MultiplayerGameManager::OnClickReConnectAndRejoin() {
    if (connection) connection->Client().ReconnectAndRejoin();
}

void MultiplayerGameManager::EndGame() { Log::Print("EndGame"); }
