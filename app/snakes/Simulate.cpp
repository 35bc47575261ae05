/*
 * Plays bot-only matches in one loop and reports them, either as a JSON line each or as tables of
 * averages and finishing order. RunSimulate fills Arguments through the option table, loads a
 * board file if one was named, and hands the simulator a seed from MatchSeed for each match. A
 * finished match goes straight to WriteJson, or into Report, which holds its numbers until the
 * loop ends. The run's seed is settled before the first match, so each match's seed can be worked
 * out from it.
 */
#include "app/snakes/Simulate.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "cmdline/OptionTable.h"
#include "engine/Random.h"
#include "game/Board.h"
#include "scenes/MatchSimulator.h"

namespace {

constexpr long long MaxMatches = 100000000;

struct Arguments {
    long long matches = 0;
    int players = 2;
    GameManager::GameMode mode = GameManager::GameMode::Normal;
    std::optional<std::uint64_t> seed;
    std::string boardFile;
    bool json = false;
};

// The table writes parsed values straight into a, so a must outlive it. Parsing and the usage text
// both build their table here, which keeps the accepted options and the help in step.
cmdline::OptionTable Table(Arguments& a) {
    cmdline::OptionTable t;
    // The lower bound of 1 matters later: Report divides by the number of matches.
    t.Whole("matches", "N", "bot-only matches to play", a.matches, 1LL, MaxMatches).Required().NoDefault();
    t.Whole("players", "2..4", "tokens in each match", a.players, 2, 4);
    t.Choice("mode", "the rule set", a.mode,
             {{"normal", GameManager::GameMode::Normal}, {"twist", GameManager::GameMode::Twist}});
    t.Whole("seed", "S", "the run's seed, played by its first match (each --json line names its match's seed)", a.seed)
        .Shows("random");
    t.Text("board", "FILE", "where the snakes and ladders stand (docs/board-format.md)", a.boardFile, "a file name")
        .Shows("the shipped board");
    t.Flag("json", "one JSON object per match and line instead of the summary", a.json);
    return t;
}

struct Summary {
    double mean = 0;
    int median = 0;
    int p90 = 0;
};

// Takes the values by copy because it sorts them; the caller's list keeps its order. An empty list
// gives zeros and never reaches the division.
Summary Summarise(std::vector<int> values) {
    Summary s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    double total = 0;
    for (int v : values) total += v;
    s.mean = total / static_cast<double>(values.size());
    // Nearest rank: the smallest value with at least that share of values at or below it.
    auto rank = [&](double q) {
        // Adding just under 1 before the cast rounds up, but leaves a whole product alone. With 5
        // values, q 0.5 gives 2.5 + 0.999999 = 3.499999, so rank 3, the middle one. With 4 values
        // it gives 2.999999, so rank 2, the lower of the two middle ones.
        size_t r = static_cast<size_t>(q * static_cast<double>(values.size()) + 0.999999);
        // Ranks count from 1 and indexes from 0; the clamp keeps the rank between 1 and the size.
        return values[std::min(values.size(), std::max<size_t>(r, 1)) - 1];
    };
    s.median = rank(0.5);
    s.p90 = rank(0.9);
    return s;
}

// Match i of a run plays a seed mixed from the run's seed and i, so runs with
// neighbouring seeds share no matches (with seed + i, --seed 6 replayed all
// but one of --seed 5's). Match 0 plays the run's seed itself: a match is
// replayed alone with --matches 1 and the seed its line reports.
std::uint64_t SplitMix64(std::uint64_t z) {
    // The sums and products wrap modulo 2^64, which is defined only because the type is unsigned.
    // Changing a constant or shift changes which matches a given --seed plays.
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const char* ModeName(GameManager::GameMode mode) { return mode == GameManager::GameMode::Twist ? "twist" : "normal"; }

// Writes only numbers and the fixed mode names, so nothing needs escaping.
void WriteJson(std::ostream& out, long long index, const MatchSimulator::MatchRecord& r, GameManager::GameMode mode) {
    out << "{\"match\": " << index << ", \"seed\": " << r.seed << ", \"mode\": \"" << ModeName(mode)
        << "\", \"slots\": [";
    for (size_t i = 0; i < r.slots.size(); ++i) {
        const auto& s = r.slots[i];
        if (i) out << ", ";
        out << "{\"slot\": " << s.slot << ", \"turns\": " << s.turns << ", \"rolls\": " << s.rolls
            << ", \"rank\": " << s.rank << ", \"bites\": " << s.bites << ", \"climbs\": " << s.climbs << "}";
    }
    out << "]}\n";
}

// Collects matches for the summary. Every value is kept, since a median needs the whole sorted
// list, so memory grows with the run: a match with four slots adds 4 + 16 = 20 ints.
class Report {
public:
    // A square grid, read as places[slot][rank - 1]: as many ranks as players.
    explicit Report(int players) : places(static_cast<size_t>(players), std::vector<long long>(players, 0)) {}

    void Add(const MatchSimulator::MatchRecord& r) {
        int turns = 0, rolls = 0, bites = 0, climbs = 0;
        for (const auto& s : r.slots) {
            turnsPerToken.push_back(s.turns);
            rollsPerToken.push_back(s.rolls);
            bitesPerToken.push_back(s.bites);
            climbsPerToken.push_back(s.climbs);
            turns += s.turns;
            rolls += s.rolls;
            bites += s.bites;
            climbs += s.climbs;
            // A rank outside 1 to the player count is left out of the grid. The slot is used as an
            // index unchecked, so it must be below the player count.
            if (s.rank >= 1 && s.rank <= static_cast<int>(places.size())) ++places[s.slot][s.rank - 1];
        }
        turnsPerMatch.push_back(turns);
        rollsPerMatch.push_back(rolls);
        bitesPerMatch.push_back(bites);
        climbsPerMatch.push_back(climbs);
    }

    void Write(std::ostream& out) const {
        out << std::fixed << std::setprecision(2);
        out << "                     mean   median      p90\n";
        Row(out, "turns per match", turnsPerMatch);
        Row(out, "rolls per match", rollsPerMatch);
        Row(out, "turns per token", turnsPerToken);
        Row(out, "rolls per token", rollsPerToken);
        Row(out, "bites per match", bitesPerMatch);
        Row(out, "bites per token", bitesPerToken);
        Row(out, "climbs per match", climbsPerMatch);
        Row(out, "climbs per token", climbsPerToken);
        out << "finishing order (share of matches at each rank):\n";
        // Add pushes one entry per match here, so the size is the match count. A slot that came
        // first in 30 of 120 matches shows 25.00%.
        const double n = static_cast<double>(turnsPerMatch.size());
        for (size_t slot = 0; slot < places.size(); ++slot) {
            out << "  slot " << slot;
            for (size_t rank = 0; rank < places[slot].size(); ++rank)
                out << "   #" << rank + 1 << " " << std::setw(6) << 100.0 * places[slot][rank] / n << "%";
            out << "\n";
        }
    }

private:
    static void Row(std::ostream& out, const char* name, const std::vector<int>& values) {
        Summary s = Summarise(values);
        out << "  " << std::left << std::setw(16) << name << std::right << std::setw(9) << s.mean << std::setw(9)
            << s.median << std::setw(9) << s.p90 << "\n";
    }

    std::vector<int> turnsPerMatch, rollsPerMatch, bitesPerMatch, climbsPerMatch;
    std::vector<int> turnsPerToken, rollsPerToken, bitesPerToken, climbsPerToken;
    std::vector<std::vector<long long>> places;
};

}  // namespace

std::uint64_t MatchSeed(std::uint64_t runSeed, long long match) {
    if (match == 0) return runSeed;
    // The run's seed is mixed before the match number is added. Without that inner mix, match 2 of
    // run 5 and match 1 of run 6 would both play the mix of 7.
    return SplitMix64(SplitMix64(runSeed) + static_cast<std::uint64_t>(match));
}

std::string SimulateUsage() {
    Arguments defaults;
    return Table(defaults).Synopsis("snakes simulate", "", 7) +
           "\n"
           "  Plays N bot-only matches through the real match rules and prints the distribution of\n"
           "  match length, snake bites, ladder climbs and finishing order; with --json one JSON\n"
           "  object per match and line. The same seed gives the same output.\n"
           "\n" +
           Table(defaults).OptionsHelp();
}

int RunSimulate(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    Arguments args;
    cmdline::OptionTable::Result parsed = Table(args).Parse(words);
    if (!parsed) {
        err << "simulate: " << parsed.error << "\nusage: " << SimulateUsage();
        return 2;
    }
    if (parsed.help) {
        out << "usage: " << SimulateUsage();
        return 0;
    }
    MatchSimulator::Options options;
    options.players = args.players;
    options.mode = args.mode;
    std::string boardName = "the shipped board";
    if (!args.boardFile.empty()) {
        auto board = std::make_shared<Board>();
        std::string error;
        if (!Board::LoadFile(args.boardFile, *board, error)) {
            err << "simulate: " << error << "\n";
            return 1;
        }
        options.board = board;
        boardName = args.boardFile;
    }
    // Drawn once for the whole run; the summary's heading prints it, so a run without --seed can
    // be repeated too.
    const std::uint64_t seed = args.seed ? *args.seed : engine::Random::OsEntropy();
    MatchSimulator simulator(options);
    Report report(args.players);
    for (long long i = 0; i < args.matches; ++i) {
        // Each match has a seed of its own, so any one of them can be replayed alone.
        MatchSimulator::MatchRecord r = simulator.Play(MatchSeed(seed, i));
        // One unfinished match ends the run without a summary; JSON lines already written stay
        // written.
        if (!r.finished) {
            err << "simulate: match " << i << " (seed " << r.seed << ") did not finish within "
                << static_cast<long long>(r.gameSeconds) << " s of game time\n";
            return 1;
        }
        if (args.json)
            WriteJson(out, i, r, args.mode);
        else
            report.Add(r);
    }
    if (!args.json) {
        out << "simulated " << args.matches << (args.matches == 1 ? " match" : " matches") << ": " << args.players
            << " players, " << ModeName(args.mode) << " rules, " << boardName << ", seed " << seed << "\n";
        report.Write(out);
    }
    return 0;
}
