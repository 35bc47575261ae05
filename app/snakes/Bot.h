#pragma once
#include <iosfwd>
#include <string>
#include <vector>

// `snakes bot --server URL [--players 2..4] [--mode normal|twist]
// [--room CODE | --create CODE] [--profile P] [--seed S] [--matches K]
// [--time-scale X] [--json]`: a headless online client. It runs the real
// match scene and online layer with no window, its own slot played by the
// bot logic, in real time scaled by X (every member of a room must use the
// same), and prints one JSON line per finished match:
//   {"room": "...", "member": 2, "slot": 1, "mode": "normal", "players": 3,
//    "ranks": [2, 1, 3], "names": [...], "turns": 41, "seconds": 88.2}
// where ranks[i] is slot i's rank as this device saw it. Returns 0 on
// success, 1 when the service cannot be reached or a match fails, 2 for bad
// arguments (with the usage on err).
int RunBot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string BotUsage();
