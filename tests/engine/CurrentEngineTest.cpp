#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"

using namespace engine;

namespace {

// Records which engine Current() named while its object was being destroyed.
class SeesCurrentOnDestroy : public Component {
public:
    Engine** seen = nullptr;
    ~SeesCurrentOnDestroy() override {
        if (seen) *seen = Engine::Current();
    }
};

}  // namespace

// Class-wide Instance accessors look through Current(): after a newer engine
// (a second device in a test) is destroyed, it must name the one still alive,
// never the freed one.
TEST(CurrentEngine, DestroyingTheNewerEngineHandsCurrentBackToTheOlder) {
    auto older = std::make_unique<Engine>();
    older->CreateObject("board");
    auto newer = std::make_unique<Engine>();
    EXPECT_EQ(Engine::Current(), newer.get());
    newer.reset();
    ASSERT_EQ(Engine::Current(), older.get());
    // What a singleton lookup does next: it must reach the older engine's objects.
    ASSERT_NE(Engine::Current()->FindIncludingInactive("board"), nullptr);
    older.reset();
    EXPECT_EQ(Engine::Current(), nullptr);
}

TEST(CurrentEngine, DestroyingInAnyOrderNeverLeavesCurrentOnAFreedEngine) {
    auto first = std::make_unique<Engine>();
    auto second = std::make_unique<Engine>();
    auto third = std::make_unique<Engine>();
    Engine* secondRaw = second.get();
    Engine* thirdRaw = third.get();
    // The engine made before the third is gone: the newest left takes over.
    second.reset();
    EXPECT_EQ(Engine::Current(), thirdRaw);
    third.reset();
    EXPECT_EQ(Engine::Current(), first.get());
    EXPECT_NE(Engine::Current(), secondRaw);
    first.reset();
    EXPECT_EQ(Engine::Current(), nullptr);
}

TEST(CurrentEngine, AnEngineMadeCurrentByHandStaysCurrentWhenAnotherGoes) {
    auto a = std::make_unique<Engine>();
    auto b = std::make_unique<Engine>();
    a->MakeCurrent();
    b.reset();
    EXPECT_EQ(Engine::Current(), a.get());
}

TEST(CurrentEngine, ObjectsBeingDestroyedSeeTheirOwnEngineAsCurrent) {
    auto a = std::make_unique<Engine>();
    auto b = std::make_unique<Engine>();
    Engine* seen = nullptr;
    a->CreateObject("x")->AddComponent<SeesCurrentOnDestroy>()->seen = &seen;
    a->Tick(0.016);
    Engine* aRaw = a.get();
    a.reset();
    EXPECT_EQ(seen, aRaw);
    EXPECT_EQ(Engine::Current(), b.get());
}
