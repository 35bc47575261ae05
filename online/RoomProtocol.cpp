/*
 * Carries the match's calls between the room's devices and keeps enough of its state in the room
 * to take it up again. Outgoing calls go through Send to the room client or, when that cannot take
 * them, straight to OnRpc, so the same checks apply before the match controller acts. OnUpdate
 * settles finishes that OnRpc left waiting in pendingFinish and, on the master client, calls
 * WriteSnapshot. ApplySnapshot reads the same property keys back on a device that comes into a
 * begun match. Awake must have hooked the connection before calls from the room can arrive.
 */
#include "online/RoomProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/Player.h"
#include "net/Protocol.h"
#include "net/RoomClient.h"
#include "net/TextRules.h"
#include "online/ConnectScene.h"
#include "online/MultiplayerGameManager.h"
#include "online/MultiplayerTurnTracker.h"
#include "online/RoomConnection.h"

using engine::Log;

namespace online {
namespace {

constexpr std::size_t MaxShownName = 24;

// Splits at commas and keeps a place for a bad item, so a position in the result is still a slot
// number: "5,x,12" gives 5, -1, 12. Empty text gives an empty list.
std::vector<int> ReadInts(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Read as std::stoi would, without its exceptions (the browser build
        // has none): an item that is no number, or too large, reads as -1.
        errno = 0;
        char* end = nullptr;
        long value = std::strtol(item.c_str(), &end, 10);
        // The range test is needed besides ERANGE because long can be wider than int: 3000000000
        // may parse without error and still not fit.
        bool bad = end == item.c_str() || errno == ERANGE || value < std::numeric_limits<int>::min() ||
                   value > std::numeric_limits<int>::max();
        out.push_back(bad ? -1 : static_cast<int>(value));
    }
    return out;
}

}  // namespace

GameManager* RoomProtocol::Match() const { return GameManager::Instance(); }

net::RoomClient* RoomProtocol::Client() const { return connection ? &connection->Client() : nullptr; }

void RoomProtocol::Awake() {
    Use(RoomConnection::Of(GetEngine()));
    GameManager* gm = Match();
    // Set before the connection is checked, so a match without online play still has its room and
    // its calls run locally through Send.
    if (gm) gm->room = this;
    if (!connection) {
        Log::Warning("RoomProtocol: online play is not set up on this device");
        return;
    }
    connection->Client().RegisterView(MatchViewId, this);
    connection->Client().AddListener(this);
}

void RoomProtocol::Unhook(RoomConnection& c) {
    c.Client().UnregisterView(MatchViewId);
    c.Client().RemoveListener(this);
}

void RoomProtocol::OnDestroy() {
    // Clears the pointer only if it is still this object's, so a later RoomProtocol that took over
    // is not cut off.
    if (GameManager* gm = Match(); gm && gm->room == this) gm->room = nullptr;
    LetGo();
}

// --- sending ---------------------------------------------------------------------

void RoomProtocol::Send(const char* method, const net::NetValues& args) {
    net::RoomClient* client = Client();
    ++callsSent;
    if (client && client->Rpc(MatchViewId, method, args)) return;
    // Out of the room (the link dropped): the match on this device goes on,
    // and the room's snapshot puts it back in step when it rejoins.
    GameManager* gm = Match();
    // The sender is numbered as the room would number it, slot 0 as member 1, so OnRpc's turn and
    // owner checks work the same for a local call.
    OnRpc(gm ? gm->selfPlayerID + 1 : 0, method, args);
}

void RoomProtocol::RollAllDice() { Send("RollAllDice"); }
void RoomProtocol::StopAllDice(int faceIndex) { Send("StopAllDice", {faceIndex}); }
void RoomProtocol::SnakeEffect(int snakeIndex) { Send("MSnakeEffect", {snakeIndex}); }
void RoomProtocol::LadderEffect(int ladderIndex) { Send("MLadderEffect", {ladderIndex}); }
void RoomProtocol::SwitchTurn(int endingSlot) { Send("SwitchMultiplayerTurn", {endingSlot}); }
void RoomProtocol::ResetTimer() { Send("ResetTimeToNextTurn"); }

void RoomProtocol::SetPlayerName(const std::string& name, int slot) {
    GameManager* gm = Match();
    // A spectator has no slot to name.
    if (gm && gm->IsSpectator()) return;
    Send("SetPlayerName", {name, slot});
}

void RoomProtocol::PlayerTurnComplete(int playerNumber) { Send("PlayerTurnComplete", {playerNumber}); }
void RoomProtocol::SetRank(int slot, int rank) { Send("SetMultiplayerRank", {slot, rank}); }
void RoomProtocol::SendTurnInfo() { Send("SendTurnInfoRPC"); }

void RoomProtocol::ShowGameOver() {
    // A finished match is not gone back to at the next connect.
    ConnectScene::ForgetPreviousRoom(Prefs());
    GameManager* gm = Match();
    MultiplayerTurnTracker* tracker = gm ? gm->multiplayerTurnTracker : nullptr;
    if (tracker && tracker->ShowMultiplayerGameOver()) return;
    // The results never wait for a tracker that is missing.
    Log::Print("ShowGameOverScreen: no turn tracker in the room; the results show here");
    if (gm) gm->ShowMultiplayerResults();
}

bool RoomProtocol::IsMasterClient() const {
    net::RoomClient* client = Client();
    return client && client->IsMasterClient();
}

void RoomProtocol::TurnSwitched(int currentPlayer) {
    if (auto* manager = gameObject->GetComponent<MultiplayerGameManager>()) manager->OnTurnCompleted(currentPlayer);
}

void RoomProtocol::LeaveForGood() {
    ConnectScene::ForgetPreviousRoom(Prefs());
    if (connection) connection->LeaveThenDisconnect();
}

// --- receiving -------------------------------------------------------------------

void RoomProtocol::Refuse(int sender, const std::string& method, const std::string& why) {
    ++callsRefused;
    Log::Warning("Room call '", method, "' from member ", sender, " refused: ", why);
}

void RoomProtocol::OnRpc(int sender, const std::string& method, const net::NetValues& args) {
    GameManager* gm = Match();
    if (!gm) return;
    net::RoomClient* client = Client();
    const net::RoomClient::Room* room = client ? client->CurrentRoom() : nullptr;
    // Out of a room only this device's own calls reach here.
    const bool fromMaster = !room || room->masterNumber == sender;
    // Members count from 1 and slots from 0: member 2 plays slot 1.
    const int senderSlot = sender - 1;
    const bool fromTurn = senderSlot == gm->currentPlayer;
    auto intArg = [&](std::size_t i, int low, int high, int& out) {
        if (i >= args.size() || !args[i].IsInt()) return false;
        // Compared as 64 bits before narrowing, so a huge value cannot wrap into the allowed
        // range; out is untouched on failure.
        std::int64_t v = args[i].AsInt64();
        if (v < low || v > high) return false;
        out = static_cast<int>(v);
        return true;
    };
    const int lastSlot = gm->numberOfPlayers - 1;

    if (method == "RollAllDice") {
        if (!fromTurn) return Refuse(sender, method, "not this member's turn");
        if (gm->gameOver) return Refuse(sender, method, "the match is over");
        gm->RollAllDice();
    } else if (method == "StopAllDice") {
        int face = 0;
        // Without dice six faces are assumed, and an empty face list counts as one. Six faces
        // allow 0..5, four allow 0..3, and more than six still stop at 5.
        int faces = gm->dice ? std::max(1, static_cast<int>(gm->dice->diceFaces.size())) : 6;
        if (!fromTurn) return Refuse(sender, method, "not this member's turn");
        if (!intArg(0, 0, std::min(5, faces - 1), face)) return Refuse(sender, method, "no face index 0..5");
        gm->StopAllDice(face);
    } else if (method == "MSnakeEffect" || method == "MLadderEffect") {
        bool snake = method == "MSnakeEffect";
        int index = 0;
        // An empty table makes the upper bound -1, so every index is refused.
        int count = static_cast<int>(snake ? gm->snakes.size() : gm->ladders.size());
        if (!fromTurn) return Refuse(sender, method, "not this member's turn");
        if (!intArg(0, 0, count - 1, index)) return Refuse(sender, method, "no such index on this board");
        if (snake) gm->MSnakeEffect(index);
        else gm->MLadderEffect(index);
    } else if (method == "SwitchMultiplayerTurn") {
        int ending = 0;
        if (!intArg(0, 0, lastSlot, ending)) return Refuse(sender, method, "no slot of this match");
        if (senderSlot != ending && !fromMaster) return Refuse(sender, method, "neither the turn's member nor the master client");
        // Noted before the switch, which may move currentPlayer on; the reset that follows is then
        // still accepted from the member whose turn it was. A call for a slot that no longer has
        // the turn leaves the note alone.
        if (ending == gm->currentPlayer) lastEndedSlot = ending;
        gm->SwitchMultiplayerTurn(ending);
    } else if (method == "ResetTimeToNextTurn") {
        // The member whose turn just ended sends its reset right after its switch.
        if (!fromTurn && !fromMaster && senderSlot != lastEndedSlot)
            return Refuse(sender, method, "neither the turn's member nor the master client");
        gm->ResetTimeToNextTurn();
    } else if (method == "SetPlayerName") {
        int slot = 0;
        if (args.empty() || !args[0].IsString()) return Refuse(sender, method, "no name");
        // The cap of 3 keeps the index inside names, which has four entries, whatever the player
        // count.
        if (!intArg(1, 0, std::min(3, lastSlot), slot)) return Refuse(sender, method, "no slot of this match");
        if (slot != senderSlot) return Refuse(sender, method, "a member names only its own slot");
        std::string name = net::TextRules::CleanName(args[0].AsString(), MaxShownName);
        names[static_cast<size_t>(slot)] = name;
        gm->SetPlayerName(name, slot);
    } else if (method == "PlayerTurnComplete") {
        int number = 0;
        if (!intArg(0, 1, lastSlot + 1, number)) return Refuse(sender, method, "no player of this match");
        if (number != sender) return Refuse(sender, method, "only the token's owner reports its finish");
        Player* p = gm->PlayerAt(number - 1);
        if (!p) return Refuse(sender, method, "no token in that slot");
        // The own token's square is read from currentPosition, the others' from cp, the square
        // their state exchange brings in.
        bool onFinish = (number - 1 == gm->selfPlayerID ? p->currentPosition : p->cp) == Player::FinishSquare;
        if (onFinish) {
            gm->PlayerTurnComplete(number);
            return;
        }
        // The token's last square travels in its state exchange, which may
        // reach this device a moment after the call: the call waits for it.
        if (!client) return Refuse(sender, method, "the token does not stand on the finish");
        // A deadline in server time, with 0 meaning that nothing waits: a report at 10000 waits
        // until 13000. OnUpdate completes or refuses it.
        pendingFinish[static_cast<size_t>(number - 1)] = client->ServerTime() + FinishWaitMs;
    } else if (method == "SetMultiplayerRank") {
        int slot = 0, rank = 0;
        if (!intArg(0, 0, lastSlot, slot) || !intArg(1, 1, lastSlot + 1, rank))
            return Refuse(sender, method, "no slot or rank of this match");
        gm->SetMultiplayerRank(slot, rank);
    } else if (method == "SendTurnInfoRPC") {
        if (!fromMaster) return Refuse(sender, method, "only the master client");
        if (gm->multiplayerTurnTracker) gm->multiplayerTurnTracker->SwitchPlayer();
    } else {
        Refuse(sender, method, "no such call");
    }
}

void RoomProtocol::OnWriteState(net::NetValues& values) {
    // The state message carries the turn, so that it is sent at all; the
    // receivers only take it as the moment to re-apply the die's permission.
    if (GameManager* gm = Match()) values.push_back(gm->currentPlayer);
}

void RoomProtocol::OnReadState(int, const net::NetValues&) {
    GameManager* gm = Match();
    if (!gm || !gm->gameCanvas || !gm->gameCanvas->ActiveSelf()) return;
    gm->ApplyDiePermission();
}

// --- snapshot ----------------------------------------------------------------------

void RoomProtocol::OnUpdate() {
    GameManager* gm = Match();
    net::RoomClient* client = Client();
    // Waiting finishes are settled on every device, before the master client test below, because
    // each one runs its own match.
    for (int slot = 0; gm && client && slot < static_cast<int>(pendingFinish.size()); ++slot) {
        std::int64_t& until = pendingFinish[static_cast<size_t>(slot)];
        if (until == 0) continue;
        Player* p = gm->PlayerAt(slot);
        // The square is tested before the deadline, so a finish seen at the very last look still
        // counts.
        if (p && p->cp == Player::FinishSquare) {
            until = 0;
            gm->PlayerTurnComplete(slot + 1);
        } else if (!p || client->ServerTime() >= until) {
            until = 0;
            Refuse(slot + 1, "PlayerTurnComplete", "the token does not stand on the finish");
        }
    }
    if (!client || !client->InRoom() || !client->IsMasterClient()) return;
    // Squares arrive in the tokens' state exchange after the switch that
    // ends a walk: they are looked at again now and then (only changes go out).
    const std::int64_t now = client->ServerTime();
    // A set dirty flag goes out at once, even with the board hidden. The look at the squares needs
    // the board shown and 500 ms since the last one, so a look at 10000 allows the next at 10500.
    if (!snapshotDirty && (!gm || !gm->gameCanvas || !gm->gameCanvas->ActiveSelf() || now < nextSquaresLook)) return;
    snapshotDirty = false;
    nextSquaresLook = now + SquaresLookMs;
    WriteSnapshot();
}

void RoomProtocol::WriteSnapshot() {
    GameManager* gm = Match();
    net::RoomClient* client = Client();
    if (!gm || !client || !client->CurrentRoom()) return;
    std::string finished, retired, squares;
    for (int slot = 0; slot < gm->numberOfPlayers; ++slot) {
        Player* p = gm->PlayerAt(slot);
        // Slot 0 first and slot 2 second gives "0:1,2:2"; the rank travels too, as slot order says
        // nothing about who finished first.
        if (p && p->isComplete) finished += (finished.empty() ? "" : ",") + std::to_string(slot) + ":" + std::to_string(p->rank);
        if (gm->retiredSlots[slot]) retired += (retired.empty() ? "" : ",") + std::to_string(slot);
        int square = !p ? 0 : slot == gm->selfPlayerID ? p->currentPosition : p->cp;
        squares += (slot ? "," : "") + std::to_string(square);
    }
    // The dash marks an empty list as a value of its own. It reads back as nothing: it has no
    // colon for a finish, and ReadInts turns it into -1, which is no slot.
    net::PropertyMap wanted{{CurrentKey, gm->currentPlayer}, {FinishedKey, finished.empty() ? std::string("-") : finished},
                            {RetiredKey, retired.empty() ? std::string("-") : retired}, {SquaresKey, squares}};
    // A slot with no name yet is left out, so a name already in the room is not overwritten with
    // an empty one.
    for (int slot = 0; slot < gm->numberOfPlayers; ++slot)
        if (!names[slot].empty()) wanted[NamesKey + std::to_string(slot)] = names[slot];
    // Only what changed goes out.
    net::PropertyMap changed;
    // The look at the squares comes round about twice a second, so comparing with the room's copy
    // keeps an idle match from sending anything.
    const auto& props = client->CurrentRoom()->properties;
    for (auto& [key, value] : wanted) {
        auto it = props.find(key);
        if (it == props.end() || it->second != value) changed[key] = value;
    }
    if (!changed.empty()) client->SetRoomProperties(changed);
}

// Rebuilds the match in a fixed order: names, squares, finishes, retired slots, and the turn last,
// once the slots are settled. It calls the match controller directly, past the sender checks of
// OnRpc, so the values are checked here instead.
void RoomProtocol::ApplySnapshot() {
    GameManager* gm = Match();
    net::RoomClient* client = Client();
    if (!gm || !client || !client->CurrentRoom()) return;
    const auto& props = client->CurrentRoom()->properties;
    auto text = [&](const std::string& key) {
        auto it = props.find(key);
        return it == props.end() ? std::string() : it->second.AsString();
    };
    // WriteSnapshot includes this key in every snapshot, so its absence means that none was
    // written.
    auto current = props.find(CurrentKey);
    if (current == props.end()) {
        Log::Print("Taking up the match: the room has no snapshot yet");
        return;
    }
    Log::Print("Taking up the match from the room's snapshot");
    for (int slot = 0; slot < gm->numberOfPlayers; ++slot) {
        std::string name = text(NamesKey + std::to_string(slot));
        if (name.empty()) continue;
        // Cleaned again here because it comes from the room's properties and did not pass through
        // OnRpc on this device.
        names[static_cast<size_t>(slot)] = net::TextRules::CleanName(name, MaxShownName);
        gm->SetPlayerName(names[static_cast<size_t>(slot)], slot);
    }
    std::vector<int> squares = ReadInts(text(SquaresKey));
    for (int slot = 0; slot < gm->numberOfPlayers && slot < static_cast<int>(squares.size()); ++slot) {
        Player* p = gm->PlayerAt(slot);
        if (!p || squares[slot] < Player::StartSquare || squares[slot] > Player::FinishSquare) continue;
        // A token this device still shows walking keeps its own square.
        if (slot == gm->selfPlayerID && (p->steps > 0 || p->currentPosition > squares[slot])) continue;
        // Another member's token is placed only while its cp is 0; once it has a square, the
        // snapshot, which may be older, does not move it.
        if (slot == gm->selfPlayerID || p->cp == 0) gm->PlaceToken(slot, squares[slot]);
    }
    // Finishes in the order of their ranks, so each takes the same rank here.
    std::vector<std::pair<int, int>> finishes;  // rank, slot
    for (const std::string& item : [&] {
             std::vector<std::string> items;
             std::stringstream in(text(FinishedKey));
             std::string piece;
             while (std::getline(in, piece, ',')) items.push_back(piece);
             return items;
         }()) {
        auto colon = item.find(':');
        if (colon == std::string::npos) continue;
        // Turns "2:1" into "2,1" for ReadInts, then stores the rank first, as (1, 2), so that the
        // sort goes by rank.
        std::vector<int> pair = ReadInts(item.substr(0, colon) + "," + item.substr(colon + 1));
        if (pair.size() == 2 && pair[0] >= 0 && pair[0] < gm->numberOfPlayers) finishes.emplace_back(pair[1], pair[0]);
    }
    // For example "0:2,2:1" becomes (1, 2), (2, 0), so slot 2 completes before slot 0 and stays
    // ahead of it.
    std::sort(finishes.begin(), finishes.end());
    for (auto [rank, slot] : finishes) {
        Player* p = gm->PlayerAt(slot);
        // A token already complete here is passed over, or it would be reported finished twice.
        if (!p || p->isComplete) continue;
        p->currentPosition = p->cp = Player::FinishSquare;
        gm->PlaceToken(slot, Player::FinishSquare);
        gm->PlayerTurnComplete(slot + 1);
    }
    for (int slot : ReadInts(text(RetiredKey)))
        if (slot >= 0 && slot < gm->numberOfPlayers) gm->RetireSlot(slot);
    int turn = static_cast<int>(current->second.AsInt(0));
    // Clamped because the value comes from the room: with four players a stored 7 resumes at slot
    // 3.
    gm->ResumeTurnAt(std::clamp(turn, 0, gm->numberOfPlayers - 1));
}

}  // namespace online
