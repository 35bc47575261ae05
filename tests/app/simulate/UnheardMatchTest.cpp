#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/snakes/Simulate.h"
#include "effects/SynthKit.h"
#include "effects/VoiceLines.h"
#include "game/Board.h"
#include "scenes/MatchSimulator.h"

namespace {

void Put16(std::string& s, int v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A 16-bit mono WAVE of the given length: a spoken line's stand-in.
std::string Wave(double seconds) {
    const std::uint32_t rate = 22050;
    std::string data;
    const int count = static_cast<int>(seconds * rate);
    for (int i = 0; i < count; ++i) Put16(data, (i % 50) * 400 - 10000);
    std::string body = "WAVEfmt ";
    Put32(body, 16);
    Put16(body, 1);
    Put16(body, 1);
    Put32(body, rate);
    Put32(body, rate * 2);
    Put16(body, 2);
    Put16(body, 16);
    body += "data";
    Put32(body, static_cast<std::uint32_t>(data.size()));
    body += data;
    std::string out = "RIFF";
    Put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// A voice folder with a spoken line for every snake and ladder of the
// shipped board, each of another length, as the build makes them.
std::string VoiceFolder() {
    char pattern[] = "/tmp/snakes-unheard-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return {};
    const Board board = Board::Default();
    double seconds = 0.6;
    for (const SnakesData& s : board.snakes) {
        std::ofstream(std::string(dir) + "/" + VoiceLines::FileName(true, s.origin, s.destination), std::ios::binary)
            << Wave(seconds);
        seconds += 0.13;
    }
    for (const LaddersData& l : board.ladders) {
        std::ofstream(std::string(dir) + "/" + VoiceLines::FileName(false, l.origin, l.destination), std::ios::binary)
            << Wave(seconds);
        seconds += 0.11;
    }
    return dir;
}

// Puts the voice folders back to the default when a test ends.
struct FoldersGuard {
    ~FoldersGuard() { VoiceLines::SetFolders(std::nullopt); }
};

std::vector<MatchSimulator::MatchRecord> Play(int players, GameManager::GameMode mode, int count,
                                              bool presented = false) {
    MatchSimulator::Options o;
    o.players = players;
    o.mode = mode;
    o.presented = presented;
    MatchSimulator simulator(o);
    std::vector<MatchSimulator::MatchRecord> records;
    for (int i = 0; i < count; ++i) records.push_back(simulator.Play(MatchSeed(31, i)));
    return records;
}

std::string Describe(const MatchSimulator::MatchRecord& r, bool withFrames = true) {
    std::ostringstream out;
    out << "seed " << r.seed << " finished " << r.finished;
    if (withFrames) out << " frames " << r.frames;
    out << " seconds " << r.gameSeconds;
    for (const auto& s : r.slots)
        out << " | slot " << s.slot << " turns " << s.turns << " rolls " << s.rolls << " rank " << s.rank << " bites "
            << s.bites << " climbs " << s.climbs;
    return out.str();
}

std::string SimulateJson(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    EXPECT_EQ(RunSimulate(args, out, err), 0) << err.str();
    return out.str();
}

}  // namespace

TEST(UnheardMatch, TheSameSeedPlaysTheSameWithAndWithoutTheVoiceFilesAndMakesNoSound) {
    FoldersGuard guard;
    const std::string folder = VoiceFolder();
    ASSERT_FALSE(folder.empty());
    const Board board = Board::Default();
    ASSERT_FALSE(board.snakes.empty());

    VoiceLines::SetFolders(std::vector<std::string>{folder});
    // The folder is really found: a heard match would speak these lines.
    ASSERT_TRUE(VoiceLines::FindSpoken(true, board.snakes[0].origin, board.snakes[0].destination));
    const long clipsBefore = synth::ClipsMade();
    auto spoken = Play(2, GameManager::GameMode::Normal, 12);
    auto spokenTwist = Play(3, GameManager::GameMode::Twist, 6);
    const std::string spokenJson = SimulateJson({"--matches", "20", "--seed", "5", "--json"});

    VoiceLines::SetFolders(std::vector<std::string>{});
    ASSERT_FALSE(VoiceLines::FindSpoken(true, board.snakes[0].origin, board.snakes[0].destination));
    auto unspoken = Play(2, GameManager::GameMode::Normal, 12);
    auto unspokenTwist = Play(3, GameManager::GameMode::Twist, 6);
    const std::string unspokenJson = SimulateJson({"--matches", "20", "--seed", "5", "--json"});

    // Nothing was synthesised for any of those matches, with the files or without.
    EXPECT_EQ(synth::ClipsMade(), clipsBefore);

    ASSERT_EQ(spoken.size(), unspoken.size());
    for (size_t i = 0; i < spoken.size(); ++i) {
        ASSERT_TRUE(spoken[i].finished) << Describe(spoken[i]);
        EXPECT_EQ(Describe(spoken[i]), Describe(unspoken[i]));
    }
    ASSERT_EQ(spokenTwist.size(), unspokenTwist.size());
    for (size_t i = 0; i < spokenTwist.size(); ++i) EXPECT_EQ(Describe(spokenTwist[i]), Describe(unspokenTwist[i]));
    EXPECT_EQ(spokenJson, unspokenJson);
    EXPECT_EQ(std::count(spokenJson.begin(), spokenJson.end(), '\n'), 20);
}

TEST(UnheardMatch, ComesOutTheSameAsAMatchThatIsSeenAndHeardInFewerFrames) {
    // Sounds, clips, glides, hops and the die's tumble that nobody sees are
    // skipped, and time jumps over them; were any of them to hold a sequence
    // or draw from the match's random source, the same seed would come out
    // otherwise, or at another game time.
    for (auto [players, mode] : {std::pair{2, GameManager::GameMode::Normal}, std::pair{3, GameManager::GameMode::Twist},
                                 std::pair{4, GameManager::GameMode::Normal}}) {
        auto unseen = Play(players, mode, 8);
        auto seen = Play(players, mode, 8, true);
        ASSERT_EQ(unseen.size(), seen.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            ASSERT_TRUE(seen[i].finished) << Describe(seen[i]);
            EXPECT_EQ(Describe(unseen[i], false), Describe(seen[i], false)) << players << " players";
            EXPECT_LT(unseen[i].frames, seen[i].frames) << "nobody watches the tumble: no frames are run for it";
        }
    }
}

TEST(UnheardMatch, AMatchAfterTheSceneIsResetPlaysExactlyAsInAFreshlyBuiltScene) {
    // One simulator resets its scene between matches (the squares stay, all
    // else is made afresh); a new simulator builds its scene for its first
    // match. Whatever one match left behind (a waiting bot, a token's square,
    // a finished slot, a rank) would show in the next: turns, rolls, ranks,
    // bites, climbs, the frames run and the game time taken must all agree.
    for (auto [players, mode] : {std::pair{2, GameManager::GameMode::Normal}, std::pair{3, GameManager::GameMode::Twist},
                                 std::pair{4, GameManager::GameMode::Normal}}) {
        MatchSimulator::Options o;
        o.players = players;
        o.mode = mode;
        MatchSimulator reused(o);
        for (int i = 0; i < 10; ++i) {
            const std::uint64_t seed = MatchSeed(47, i);
            const MatchSimulator::MatchRecord afterReset = reused.Play(seed);
            MatchSimulator fresh(o);
            const MatchSimulator::MatchRecord built = fresh.Play(seed);
            ASSERT_TRUE(built.finished) << Describe(built);
            EXPECT_EQ(Describe(afterReset), Describe(built)) << players << " players, match " << i;
        }
    }
}
