/*
 * Builds one-line diagnostic texts for a room member and a listed room; a room without a positive
 * member limit shows a dash, as in "3/-".
 */
#include "net/RoomTypes.h"

namespace net {

std::string RoomMember::Description() const {
    std::string text = "#" + std::to_string(number) + " '" + nickname + "'";
    if (inactive) text += " (inactive)";
    if (isLocal) text += " (local)";
    return text;
}

std::string RoomInfo::Description() const {
    std::string text = "Room: '" + name + "' " + std::to_string(memberCount) + "/";
    text += maxMembers > 0 ? std::to_string(maxMembers) : "-";
    text += open ? " open" : " closed";
    return text;
}

}  // namespace net
