#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// `snakes simulate --matches N [--players 2..4] [--mode normal|twist]
// [--seed S] [--board FILE] [--json]`: plays N bot-only matches through the
// real match and prints the distribution of their length, bites, climbs and
// finishing order (or, with --json, one JSON object per match and line).
// args are the words after "simulate". Returns the process exit code: 0 on
// success, 1 when the board cannot be used or a match does not finish, 2 for
// bad arguments (with the usage on err).
int RunSimulate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The seed match `match` (0-based) of a run plays: the run's seed for match 0,
// a 64-bit mix of the run's seed and the match number after it.
std::uint64_t MatchSeed(std::uint64_t runSeed, long long match);

// The usage text of the simulate command.
std::string SimulateUsage();
