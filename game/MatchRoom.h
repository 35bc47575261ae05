#pragma once
#include <string>

// The room of an online match, as the match sees it. The match controller,
// the die and the tokens call it to tell every device of the room what
// happened; the online layer implements it over the room client and calls
// the match controller's receiving operations when the calls arrive, the
// sender's own copy at once. Slots are 0-based; a playerNumber is slot + 1.
// Outside online play the match has no room and sends nothing.
class MatchRoom {
public:
    virtual ~MatchRoom() = default;

    virtual void RollAllDice() = 0;
    virtual void StopAllDice(int faceIndex) = 0;
    virtual void SnakeEffect(int snakeIndex) = 0;
    virtual void LadderEffect(int ladderIndex) = 0;
    // Ends the turn of endingSlot on every device; a device whose turn is
    // already past it ignores it, so two switches of one turn count once.
    virtual void SwitchTurn(int endingSlot) = 0;
    virtual void ResetTimer() = 0;
    virtual void SetPlayerName(const std::string& name, int slot) = 0;
    virtual void PlayerTurnComplete(int playerNumber) = 0;
    virtual void SetRank(int slot, int rank) = 0;
    // Asks every device to show the online results (through the turn tracker).
    virtual void ShowGameOver() = 0;
    // The two-player marker of the turn tracker; no operation of the match sends it.
    virtual void SendTurnInfo() = 0;

    virtual bool IsMasterClient() const = 0;
    // A switch reached an unfinished token on this device.
    virtual void TurnSwitched(int currentPlayer) = 0;
    // A finish, a switch or a name changed what the room's snapshot holds.
    virtual void MatchStateChanged() = 0;
    // The player leaves the match on purpose: the room for good, then the service.
    virtual void LeaveForGood() = 0;
};
