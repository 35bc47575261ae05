#pragma once
#include <string_view>

// The server's log: one timestamped line on standard error per event. The
// lines come from the room service and hold no message contents.
class ServerLog {
public:
    static void Write(std::string_view line);
};
