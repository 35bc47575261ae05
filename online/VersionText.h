#pragma once
#include <string>
#include <vector>

#include "game/LaddersData.h"
#include "game/SnakesData.h"

namespace online {

// The version text under which a device connects: devices with different
// texts never meet. It starts with the rule set's digit and the number of
// players ("02" Normal with two, "14" Twist with four), so random
// matchmaking only brings together devices of one choice; then the room
// protocol's revision and a short hash of the loaded board, since a snake or
// ladder index means nothing on another board: "02.r1.5c0f3a21".
class VersionText {
public:
    static constexpr int ProtocolRevision = 1;

    static std::string Make(int gameMode, int numberOfPlayers, const std::vector<SnakesData>& snakes,
                            const std::vector<LaddersData>& ladders);
    static std::string BoardHash(const std::vector<SnakesData>& snakes, const std::vector<LaddersData>& ladders);
};

}  // namespace online
