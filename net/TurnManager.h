#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "net/IRoomListener.h"
#include "net/NetValue.h"

namespace net {

class RoomClient;

// What the turn manager tells its listener. Defaults do nothing.
class ITurnListener {
public:
    virtual ~ITurnListener() = default;
    virtual void OnTurnBegins(int turn) {}
    // Every active member sent a finished move for this turn.
    virtual void OnTurnCompleted(int turn) {}
    virtual void OnPlayerMove(const RoomMember& member, int turn, const NetValues& move) {}
    virtual void OnPlayerFinished(const RoomMember& member, int turn, const NetValues& move) {}
    // The current turn's duration ran out (once per turn, on every member).
    virtual void OnTurnTimeEnds(int turn) {}
};

// A room-wide turn counter on top of the room client. The counter and the
// start time of the current turn live in the shared room properties ("turn"
// and "turnStart", server milliseconds), so every member, also a later one,
// reads the same values; the counter is 0 until a turn first begins. Moves
// travel as room events ("turnMove": turn, finished flag, then the move's
// values) and reach the sender at once.
class TurnManager : public IRoomListener {
public:
    static constexpr const char* TurnKey = "turn";
    static constexpr const char* TurnStartKey = "turnStart";
    static constexpr const char* MoveEvent = "turnMove";

    explicit TurnManager(RoomClient& client);
    ~TurnManager() override;
    TurnManager(const TurnManager&) = delete;
    TurnManager& operator=(const TurnManager&) = delete;

    void SetListener(ITurnListener* listener) { this->listener = listener; }
    void SetTurnDuration(double seconds) { turnDurationSeconds = seconds; }
    double TurnDuration() const { return turnDurationSeconds; }

    int Turn() const;
    std::int64_t TurnStartTime() const;
    double ElapsedTimeInTurn() const;  // seconds
    double RemainingSecondsInTurn() const;
    bool IsOver() const { return Turn() > 0 && RemainingSecondsInTurn() <= 0.0; }

    // Raises the counter by one and stamps the start time. Meant for the
    // master client; the change is a compare-and-set on the counter, so two
    // members that begin the same turn at once raise it only once.
    bool BeginTurn();
    bool SendMove(const NetValues& move, bool finished);
    bool IsFinishedByMe() const;
    bool IsCompletedByAll() const;

private:
    void OnRoomPropertiesUpdate(const PropertyMap& changed) override;
    void OnEvent(int sender, const std::string& name, const NetValues& args) override;
    void OnMemberLeftRoom(const RoomMember& member) override;
    void OnJoinedRoom() override;
    void OnUpdate() override;
    void CheckCompleted();

    RoomClient& client;
    ITurnListener* listener = nullptr;
    double turnDurationSeconds = 20.0;
    int knownTurn = 0;
    int timeEndedTurn = 0;
    int completedTurn = 0;
    std::set<int> finishedMembers;
};

}  // namespace net
