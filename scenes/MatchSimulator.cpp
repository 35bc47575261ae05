#include "scenes/MatchSimulator.h"

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "game/Board.h"
#include "game/MatchObserver.h"
#include "game/Player.h"
#include "game/PrefKeys.h"
#include "scenes/MatchScene.h"
#include "services/AnalyticsContent.h"

namespace {

class Counter : public MatchObserver {
public:
    explicit Counter(MatchSimulator::MatchRecord& record) : record(record) {}

    // A turn counts once its first roll starts: as the match ends the die
    // passes to the token left on the board, which never plays that turn.
    void TurnBegan(int slot) override { waitingTurn = slot; }
    void RollStarted(int slot) override {
        if (!Valid(slot)) return;
        ++record.slots[slot].rolls;
        if (slot == waitingTurn) {
            ++record.slots[slot].turns;
            waitingTurn = -1;
        }
    }
    void SnakeBitten(int slot, int) override {
        if (Valid(slot)) ++record.slots[slot].bites;
    }
    void LadderClimbed(int slot, int) override {
        if (Valid(slot)) ++record.slots[slot].climbs;
    }
    void Ranked(int slot) override {
        if (Valid(slot)) record.slots[slot].rank = ++ranked;
    }
    void MatchEnded() override { record.finished = true; }

private:
    bool Valid(int slot) const { return slot >= 0 && slot < static_cast<int>(record.slots.size()); }
    MatchSimulator::MatchRecord& record;
    int waitingTurn = -1;
    int ranked = 0;
};

// Long enough that a match needs few of them, short enough that little runs
// on after the result screen.
constexpr double Chunk = 30;

}  // namespace

MatchSimulator::MatchSimulator(Options o) : options(std::move(o)), engine(std::make_unique<engine::Engine>()) {
    if (!options.board) options.board = std::make_shared<const Board>(Board::Default());
    engine::Preferences& prefs = engine->Prefs();
    prefs.SetInt(PrefKeys::PlayMode, static_cast<int>(GameManager::PlayMode::SinglePlayer));
    prefs.SetInt(PrefKeys::NumberOfPlayers, options.players);
    prefs.SetInt(PrefKeys::Mode, static_cast<int>(options.mode));
    // Nobody hears a simulated match: no sound is made for it, so neither the
    // voice files nor the time to synthesise clips can change a run. Nor is
    // it seen: its scene holds only what the rules need (no HUD, pop-ups,
    // characters or sound manager), and what would only move the picture
    // goes straight to its end. Nobody plays it either, so it posts no
    // analytics events. A presented match is built and run as a watched one.
    RegisterSampleScene(*engine, options.board,
                        MatchSceneOptions{.heard = options.presented, .seen = options.presented});
    engine->SetWatched(options.presented);
    // The analytics front lives for the whole run, as the first scene of the game keeps it.
    if (options.presented)
        if (engine::GameObject* analytics = BuildAnalyticsController(*engine)) analytics->DontDestroyOnLoad();
}

MatchSimulator::~MatchSimulator() = default;

MatchSimulator::MatchRecord MatchSimulator::Play(std::uint64_t seed) {
    MatchRecord record;
    record.seed = seed;
    record.slots.resize(static_cast<size_t>(options.players));
    for (int i = 0; i < options.players; ++i) record.slots[i].slot = i;

    engine::Engine& e = *engine;
    e.MakeCurrent();
    e.LoadScene("SampleScene");
    e.Tick(0);  // the previous match goes, this one is built
    e.GetRandom().Seed(seed);
    const double start = e.GetTime().time;
    const std::uint64_t startFrame = e.GetTime().frameCount;

    Counter counter(record);
    GameManager* gm = GameManager::Instance();
    if (!gm) return record;
    gm->observer = &counter;
    if (Player* person = gm->PlayerAt(0)) person->isBot = true;

    while (!record.finished && e.GetTime().time - start < options.timeLimitSeconds) e.FastForward(Chunk, options.frameStep);
    record.gameSeconds = e.GetTime().time - start;
    record.frames = e.GetTime().frameCount - startFrame;

    if (!record.finished)
        for (SlotRecord& s : record.slots) s.rank = 0;
    gm->observer = nullptr;
    return record;
}
