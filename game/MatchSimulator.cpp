/*
 * Plays a whole match at fast-forward with bots and returns what was counted. Play builds an
 * engine of its own, seeds it, stores the match settings as preferences and loads the scene.
 * Counter, hooked in as the match's observer, then fills the record while the engine runs; ranks
 * are read from the UI manager after the end.
 */
#include "game/MatchSimulator.h"

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "game/Board.h"
#include "game/MatchObserver.h"
#include "game/Player.h"
#include "game/PrefKeys.h"
#include "scenes/MatchScene.h"
#include "ui/UIManager.h"

namespace {

class Counter : public MatchObserver {
public:
    Counter(MatchSimulator::MatchRecord& record, engine::Engine& engine) : record(record), engine(engine) {}

    void TurnBegan(int slot) override {
        if (Valid(slot)) ++record.slots[slot].turns;
    }
    void RollStarted(int slot) override {
        if (Valid(slot)) ++record.slots[slot].rolls;
    }
    void SnakeBitten(int slot, int) override {
        if (Valid(slot)) ++record.slots[slot].bites;
    }
    void LadderClimbed(int slot, int) override {
        if (Valid(slot)) ++record.slots[slot].climbs;
    }
    void MatchEnded() override {
        record.finished = true;
        // The engine is this match's alone: stopping it ends the fast-forward at once.
        engine.Quit();
    }

private:
    // An event for a slot outside the record is dropped instead of indexing past the vector.
    bool Valid(int slot) const { return slot >= 0 && slot < static_cast<int>(record.slots.size()); }
    MatchSimulator::MatchRecord& record;
    engine::Engine& engine;
};

}  // namespace

MatchSimulator::MatchSimulator(Options o) : options(std::move(o)) {
    if (!options.board) options.board = std::make_shared<const Board>(Board::Default());
}

MatchSimulator::MatchRecord MatchSimulator::Play(std::uint64_t seed) const {
    MatchRecord record;
    record.seed = seed;
    record.slots.resize(static_cast<size_t>(options.players));
    for (int i = 0; i < options.players; ++i) record.slots[i].slot = i;

    engine::Engine engine;
    // Seeding precedes the scene load, so numbers drawn from this generator while loading already
    // follow the seed.
    engine.GetRandom().Seed(seed);
    engine::Preferences& prefs = engine.Prefs();
    prefs.SetInt(PrefKeys::PlayMode, static_cast<int>(GameManager::PlayMode::SinglePlayer));
    prefs.SetInt(PrefKeys::NumberOfPlayers, options.players);
    prefs.SetInt(PrefKeys::Mode, static_cast<int>(options.mode));
    RegisterSampleScene(engine, options.board);
    engine.LoadScene("SampleScene");
    engine.Tick(0);

    Counter counter(record, engine);
    GameManager* gm = GameManager::Instance();
    if (!gm) return record;
    gm->observer = &counter;
    // The person's token must play itself here; as a bot it also collects no tickets when a walk
    // ends.
    if (Player* person = gm->PlayerAt(0)) person->isBot = true;

    const double chunk = 60;
    // The time limit is tested only between chunks: with a limit of 100, play can run on to about
    // 120.
    while (!engine.QuitRequested() && engine.GetTime().time < options.timeLimitSeconds)
        engine.FastForward(chunk, options.frameStep);
    record.gameSeconds = engine.GetTime().time;

    if (record.finished && gm->uiManager) {
        const auto& order = gm->uiManager->playerRank;
        for (size_t k = 0; k < order.size(); ++k) {
            // playerRank holds player numbers counted from 1: {3, 1} gives slot 2 rank 1 and slot
            // 0 rank 2.
            int slot = order[k] - 1;
            if (slot >= 0 && slot < options.players) record.slots[slot].rank = static_cast<int>(k) + 1;
        }
    }
    // The counter is destroyed before the engine, being declared after it, so the manager must
    // drop its pointer first.
    gm->observer = nullptr;
    return record;
}
