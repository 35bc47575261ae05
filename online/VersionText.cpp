/*
 * Joins the mode, player count, protocol revision and a hash of the board tables into one text
 * that keeps unlike devices apart.
 */
#include "online/VersionText.h"

#include "online/RoomConnection.h"

namespace online {

std::string VersionText::BoardHash(const std::vector<SnakesData>& snakes, const std::vector<LaddersData>& ladders) {
    // The tables in order, as the indices sent in the room refer to them.
    std::string table;
    // The prefixes keep the two tables apart: a snake from 17 to 7 and a ladder from 4 to 14 give
    // "s17>7;l4>14;".
    for (const SnakesData& s : snakes) table += "s" + std::to_string(s.origin) + ">" + std::to_string(s.destination) + ";";
    for (const LaddersData& l : ladders) table += "l" + std::to_string(l.origin) + ">" + std::to_string(l.destination) + ";";
    return ShortHash(table);
}

std::string VersionText::Make(int gameMode, int numberOfPlayers, const std::vector<SnakesData>& snakes,
                              const std::vector<LaddersData>& ladders) {
    return std::to_string(gameMode) + std::to_string(numberOfPlayers) + ".r" + std::to_string(ProtocolRevision) + "." +
           BoardHash(snakes, ladders);
}

}  // namespace online
