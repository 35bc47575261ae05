#include "online/MultiplayerTurnTracker.h"

#include "engine/Log.h"
#include "game/GameManager.h"
#include "net/RoomClient.h"
#include "online/RoomConnection.h"

using engine::Log;

void MultiplayerTurnTracker::Start() {
    if (GameManager* gm = GameManager::Instance()) gm->multiplayerTurnTracker = this;
}

void MultiplayerTurnTracker::OnDestroy() {
    if (GameManager* gm = GameManager::Instance(); gm && gm->multiplayerTurnTracker == this)
        gm->multiplayerTurnTracker = nullptr;
    LetGo();
}

void MultiplayerTurnTracker::Unhook(online::RoomConnection& c) {
    if (viewId) c.Client().UnregisterView(viewId);
    viewId = 0;
}

void MultiplayerTurnTracker::Bind(online::RoomConnection* c, int view) {
    Use(c);
    viewId = view;
    if (connection) connection->Client().RegisterView(viewId, this, false);
}

bool MultiplayerTurnTracker::ShowMultiplayerGameOver() {
    if (!connection || !viewId || !connection->Client().InRoom()) return false;
    return connection->Client().Rpc(viewId, "ShowScreen");
}

void MultiplayerTurnTracker::SwitchPlayer() {
    Log::Print("Comes to switch player: ", currentPlayer);
    currentPlayer = currentPlayer == 0 ? 1 : 0;
    if (GameManager* gm = GameManager::Instance()) gm->ShowTurnMark(currentPlayer);
    Log::Print("Player switched: ", currentPlayer);
}

void MultiplayerTurnTracker::OnRpc(int sender, const std::string& method, const net::NetValues& args) {
    GameManager* gm = GameManager::Instance();
    if (method != "ShowScreen" || !gm) {
        Log::Warning("Room call '", method, "' from member ", sender, " refused: no such call of the turn tracker");
        return;
    }
    // Only a device whose own match has ended, its ranks all given, shows
    // the results: a member cannot end everybody else's match early, and a
    // device does not show results before it has ranked the last player.
    if (!gm->gameOver || !gm->resultsReady) {
        Log::Warning("Room call 'ShowScreen' from member ", sender, " refused: the match is not over here");
        return;
    }
    gm->ShowMultiplayerResults();
}
