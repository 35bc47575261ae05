/*
 * Keeps a turn counter on top of RoomClient's shared properties and events, and reports its
 * changes to one listener. The turn and its start time are read from the current room at each
 * call; the fields here only remember what was received or already reported. BeginTurn asks the
 * client to change the properties, and the new turn is announced when the update arrives in
 * OnRoomPropertiesUpdate. Finished moves gather in finishedMembers until CheckCompleted finds
 * every active member there.
 */
#include "net/TurnManager.h"

#include "net/RoomClient.h"

namespace net {

TurnManager::TurnManager(RoomClient& client) : client(client) { client.AddListener(this); }

// Takes back the registration made in the constructor, so the client must outlive this object.
TurnManager::~TurnManager() { client.RemoveListener(this); }

int TurnManager::Turn() const {
    const RoomClient::Room* room = client.CurrentRoom();
    if (!room) return 0;
    auto it = room->properties.find(TurnKey);
    return it == room->properties.end() ? 0 : it->second.AsInt(0);
}

std::int64_t TurnManager::TurnStartTime() const {
    const RoomClient::Room* room = client.CurrentRoom();
    if (!room) return 0;
    auto it = room->properties.find(TurnStartKey);
    return it == room->properties.end() ? 0 : it->second.AsInt64(0);
}

double TurnManager::ElapsedTimeInTurn() const {
    // Without a turn the start time reads as 0, and the difference would be the whole server
    // clock. At 7500 ms into a turn the result is 7.5, so a 20 second turn has 12.5 left.
    if (Turn() == 0) return 0.0;
    return static_cast<double>(client.ServerTime() - TurnStartTime()) / 1000.0;
}

double TurnManager::RemainingSecondsInTurn() const {
    double left = turnDurationSeconds - ElapsedTimeInTurn();
    return left > 0.0 ? left : 0.0;
}

bool TurnManager::BeginTurn() {
    if (!client.InRoom()) return false;
    int current = Turn();
    PropertyMap expected;
    // An absent counter is expected as absent (empty text).
    expected[TurnKey] = current == 0 ? NetValue(std::string()) : NetValue(current);
    PropertyMap props;
    props[TurnKey] = NetValue(current + 1);
    props[TurnStartKey] = NetValue(client.ServerTime());
    return client.SetRoomProperties(props, expected);
}

bool TurnManager::SendMove(const NetValues& move, bool finished) {
    if (!client.InRoom()) return false;
    NetValues args;
    args.reserve(move.size() + 2);
    args.push_back(NetValue(Turn()));
    args.push_back(NetValue(finished ? 1 : 0));
    args.insert(args.end(), move.begin(), move.end());
    return client.RaiseEvent(MoveEvent, args);
}

bool TurnManager::IsFinishedByMe() const { return finishedMembers.count(client.LocalMemberNumber()) > 0; }

bool TurnManager::IsCompletedByAll() const {
    const RoomClient::Room* room = client.CurrentRoom();
    if (!room || Turn() == 0) return false;
    for (const auto& [number, member] : room->members)
        if (!member.inactive && !finishedMembers.count(number)) return false;
    return true;
}

void TurnManager::OnJoinedRoom() {
    // Joining during turn 3 sets this to 3, so only a different counter is announced as a
    // beginning.
    knownTurn = Turn();
    finishedMembers.clear();
    // A member that arrives late does not hear of a turn that already ran out.
    timeEndedTurn = IsOver() ? knownTurn : 0;
    completedTurn = 0;
}

void TurnManager::OnRoomPropertiesUpdate(const PropertyMap& changed) {
    if (!changed.count(TurnKey)) return;
    int turn = Turn();
    if (turn == knownTurn) return;
    knownTurn = turn;
    finishedMembers.clear();
    if (turn > 0 && listener) listener->OnTurnBegins(turn);
}

void TurnManager::OnEvent(int sender, const std::string& name, const NetValues& args) {
    if (name != MoveEvent || args.size() < 2) return;
    int turn = args[0].AsInt(0);
    bool finished = args[1].AsInt(0) != 0;
    NetValues move(args.begin() + 2, args.end());
    const RoomMember* member = client.FindMember(sender);
    // A sender the client cannot find is still reported, by number alone.
    RoomMember who = member ? *member : RoomMember{sender, "", "", false, false};
    if (finished) {
        // A late finish for an earlier turn reaches the listener but does not count toward the
        // current one.
        if (turn == Turn()) finishedMembers.insert(sender);
        if (listener) listener->OnPlayerFinished(who, turn, move);
        CheckCompleted();
    } else if (listener) {
        listener->OnPlayerMove(who, turn, move);
    }
}

void TurnManager::OnMemberLeftRoom(const RoomMember& member) {
    finishedMembers.erase(member.number);
    CheckCompleted();
}

void TurnManager::CheckCompleted() {
    int turn = Turn();
    if (completedTurn == turn || !IsCompletedByAll()) return;
    // Marked before the callback, so a listener whose calls lead back here does not get the same
    // turn twice.
    completedTurn = turn;
    if (listener) listener->OnTurnCompleted(turn);
}

void TurnManager::OnUpdate() {
    int turn = Turn();
    if (turn == 0 || timeEndedTurn == turn) return;
    if (RemainingSecondsInTurn() <= 0.0) {
        timeEndedTurn = turn;
        if (listener) listener->OnTurnTimeEnds(turn);
    }
}

}  // namespace net
