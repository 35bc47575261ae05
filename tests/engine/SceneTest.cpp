/*
 * Exercises scene loading, object lifetime, lookups and transforms by running a real Engine frame
 * by frame. Scenes are registered as builder functions; LoadScene merely requests the switch, and
 * a later Tick runs the builder, which is why tests tick once before looking at the new objects.
 * Lifecycle components append "label.Callback" to a shared journal, so the order of engine
 * callbacks can be compared as a list of strings. Ref handles show whether an object still exists
 * after the engine has discarded it, where a raw pointer could not be asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"

using namespace engine;

namespace {

// Not owned. The fixture points it at its own lines, so Lifecycle components belong in tests built
// on Scenes; elsewhere it is null and the callbacks would dereference it.
std::vector<std::string>* journal = nullptr;

class Lifecycle : public Component {
public:
    std::string label;
    explicit Lifecycle(std::string l = "x") : label(std::move(l)) {}
    void Awake() override { journal->push_back(label + ".Awake"); }
    void OnEnable() override { journal->push_back(label + ".OnEnable"); }
    void Start() override { journal->push_back(label + ".Start"); }
    void Update(float) override { journal->push_back(label + ".Update"); }
    void OnDisable() override { journal->push_back(label + ".OnDisable"); }
    void OnDestroy() override { journal->push_back(label + ".OnDestroy"); }
};

// Refers to another object that the builder wires after adding this component.
class NeedsPeer : public Component {
public:
    GameObject* peer = nullptr;
    bool sawPeerInAwake = false;
    // Records the state at the moment Awake runs. If Awake ran inside AddComponent, peer would
    // still be null and this would stay false.
    void Awake() override { sawPeerInAwake = peer != nullptr; }
};

struct Scenes : ::testing::Test {
    std::vector<std::string> lines;
    Engine engine;
    Scenes() { journal = &lines; }
    ~Scenes() override { journal = nullptr; }
};

}  // namespace

TEST_F(Scenes, AwakeWaitsUntilTheBuilderHasWiredTheScene) {
    NeedsPeer* n = nullptr;
    engine.RegisterScene("A", [&](Engine& e) {
        // The builder runs during Tick, not during LoadScene, so n is captured by reference and is
        // still null until then.
        n = e.CreateObject("n")->AddComponent<NeedsPeer>();
        n->peer = e.CreateObject("peer");
    });
    ASSERT_TRUE(engine.LoadScene("A"));
    engine.Tick(0.016);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->sawPeerInAwake);
    EXPECT_EQ(engine.ActiveScene(), "A");
}

TEST_F(Scenes, LifecycleRunsInOrderAndInactiveObjectsWaitForActivation) {
    GameObject* off = nullptr;
    engine.RegisterScene("A", [&](Engine& e) {
        e.CreateObject("a")->AddComponent<Lifecycle>("a");
        off = e.CreateObject("b");
        // Switched off before the component is added, so b has no chance to wake while the scene
        // is being built.
        off->SetActive(false);
        off->AddComponent<Lifecycle>("b");
    });
    engine.LoadScene("A");
    engine.Tick(0.016);  // switch at the end of this frame
    engine.Tick(0.016);  // Start, Update
    // The first Tick contributes Awake and OnEnable at the switch, the second Start and Update.
    // Nothing from b appears.
    EXPECT_EQ(lines, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update"}));
    lines.clear();
    off->SetActive(true);
    engine.Tick(0.016);
    // Starts of the frame run before its Updates.
    EXPECT_EQ(lines, (std::vector<std::string>{"b.Awake", "b.OnEnable", "b.Start", "a.Update", "b.Update"}));
}

TEST_F(Scenes, LoadingASceneDiscardsTheOldObjectsButKeepsSurvivors) {
    engine.RegisterScene("A", [](Engine& e) {
        e.CreateObject("old")->AddComponent<Lifecycle>("old");
        e.CreateObject("keeper")->DontDestroyOnLoad();
    });
    engine.RegisterScene("B", [](Engine& e) { e.CreateObject("new"); });
    engine.LoadScene("A");
    engine.Tick(0.016);
    Ref<GameObject> old = engine.Find("old");
    ASSERT_TRUE(old);
    engine.LoadScene("B");
    engine.Tick(0.016);
    EXPECT_FALSE(old);
    EXPECT_EQ(engine.Find("old"), nullptr);
    EXPECT_NE(engine.Find("keeper"), nullptr);
    EXPECT_NE(engine.Find("new"), nullptr);
    // Searched for rather than compared as a whole list, since the journal also holds the earlier
    // callbacks of the same object.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "old.OnDestroy"), lines.end());
}

TEST_F(Scenes, AReloadOfTheSameSceneKeepsWhatItMarkedToKeepAndAnyOtherLoadDiscardsIt) {
    int built = 0;
    engine.RegisterScene("A", [&](Engine& e) {
        // The builder makes the kept content only when it is not in place.
        GameObject* board = e.FindIncludingInactive("board");
        if (!board || !board->KeptOnSceneReload()) {
            ++built;
            board = e.CreateObject("board");
            // The square is not marked itself; it is kept because its parent is.
            e.CreateObject("square", board);
            board->KeepOnSceneReload();
        }
        e.CreateObject("match")->AddComponent<Lifecycle>("match");
    });
    engine.RegisterScene("B", [](Engine& e) { e.CreateObject("menu"); });
    engine.LoadScene("A");
    engine.Tick(0.016);
    Ref<GameObject> board = engine.Find("board");
    Ref<GameObject> match = engine.Find("match");
    ASSERT_TRUE(board);
    ASSERT_TRUE(match);
    // Taken after the first build, so a duplicated or lost object after a reload shows up as a
    // different count.
    const size_t objects = engine.ObjectCount();

    // A reload: the match is made afresh, the board stays with its children.
    engine.LoadScene("A");
    engine.Tick(0.016);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(board);
    EXPECT_FALSE(match);
    EXPECT_NE(engine.Find("match"), nullptr);
    EXPECT_NE(board->FindChild("square"), nullptr);
    EXPECT_EQ(engine.FindAll("board").size(), 1u);
    EXPECT_EQ(engine.ObjectCount(), objects);
    // It comes after what the builder made afresh, as a builder that makes it last would have it.
    ASSERT_FALSE(engine.Roots().empty());
    // The board was made first in the original build, yet after the reload it is the last root.
    EXPECT_EQ(engine.Roots().back().get(), board.Get());
    EXPECT_EQ(engine.Roots().front()->Name(), "match");

    // Another scene discards it like the rest; coming back builds it anew.
    engine.LoadScene("B");
    engine.Tick(0.016);
    // The reload mark does not carry the board into a different scene, in contrast to
    // DontDestroyOnLoad in the test above.
    EXPECT_FALSE(board);
    EXPECT_EQ(engine.Find("square"), nullptr);
    engine.LoadScene("A");
    engine.Tick(0.016);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(engine.ObjectCount(), objects);
}

TEST_F(Scenes, AnAsyncLoadKeepsTheOldSceneRunningAndRefusesASecondRequest) {
    engine.RegisterScene("A", [](Engine& e) { e.CreateObject("a")->AddComponent<Lifecycle>("a"); });
    engine.RegisterScene("B", [](Engine& e) { e.CreateObject("b"); });
    engine.LoadScene("A");
    engine.Tick(0.016);
    engine.asyncLoadFrames = 3;
    LogCapture log;
    ASSERT_TRUE(engine.LoadSceneAsync("B"));
    // The first request stands: B still becomes active below.
    EXPECT_FALSE(engine.LoadSceneAsync("A"));
    EXPECT_TRUE(log.Contains("refused"));
    lines.clear();
    engine.Tick(0.016);
    engine.Tick(0.016);
    EXPECT_EQ(engine.ActiveScene(), "A");
    // Counted rather than compared as a list because the first of these frames also brings
    // a.Start. With a load of 3 frames, A updates in two of them and B is active after the third.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "a.Update"), 2);
    engine.Tick(0.016);
    EXPECT_EQ(engine.ActiveScene(), "B");
    EXPECT_FALSE(engine.IsSceneLoadPending());
}

TEST_F(Scenes, AnUnknownSceneIsRefusedWithALogLine) {
    LogCapture log;
    EXPECT_FALSE(engine.LoadScene("Nowhere"));
    EXPECT_TRUE(log.Contains("Nowhere"));
}

TEST_F(Scenes, DestroyIsDeferredToTheEndOfTheFrame) {
    GameObject* a = engine.CreateObject("a");
    a->AddComponent<Lifecycle>("a");
    GameObject* child = engine.CreateObject("child", a);
    // Watches the child, which is not destroyed directly, to show that it goes together with its
    // parent.
    Ref<GameObject> childRef(child);
    // Gets Start out of the way, so that after the clear the journal holds just the teardown.
    engine.Tick(0.016);
    lines.clear();
    engine.Destroy(a);
    // Gone from lookups and updates at once, but the object exists until the frame ends.
    EXPECT_EQ(engine.Find("a"), nullptr);
    EXPECT_TRUE(childRef);
    engine.Tick(0.016);
    EXPECT_FALSE(childRef);
    // No a.Update appears: the frame that finishes the destruction no longer updates the object.
    EXPECT_EQ(lines, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
}

TEST_F(Scenes, FindSkipsInactiveObjectsUnlessAskedAndTagsAndTypesAreFound) {
    GameObject* cam = engine.CreateObject("Camera");
    cam->SetTag("MainCamera");
    GameObject* hidden = engine.CreateObject("Hidden");
    hidden->AddComponent<Lifecycle>("h");
    hidden->SetActive(false);
    EXPECT_EQ(engine.FindWithTag("MainCamera"), cam);
    EXPECT_EQ(engine.Find("Hidden"), nullptr);
    EXPECT_EQ(engine.FindIncludingInactive("Hidden"), hidden);
    EXPECT_EQ(engine.FindObjectOfType<Lifecycle>(), nullptr);
    EXPECT_NE(engine.FindObjectOfType<Lifecycle>(true), nullptr);
    // Find goes by the current name, so the old one must stop matching as soon as the object is
    // renamed.
    cam->SetName("Renamed");
    EXPECT_EQ(engine.Find("Camera"), nullptr);
    EXPECT_EQ(engine.Find("Renamed"), cam);
}

TEST_F(Scenes, TemplatesMakeNamedClonesAtAPosition) {
    engine.RegisterTemplate("red", [](GameObject& o) { o.AddComponent<Lifecycle>("red"); });
    GameObject* a = engine.Instantiate("red", {-0.1f, -0.236f, -3});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Name(), "red(Clone)");
    EXPECT_FLOAT_EQ(a->transform.Position().y, -0.236f);
    // No Tick has run, so outside a scene builder Awake happens before Instantiate returns.
    EXPECT_EQ(lines.front(), "red.Awake");
    LogCapture log;
    EXPECT_EQ(engine.Instantiate("purple", {}), nullptr);
    EXPECT_TRUE(log.Contains("purple"));
}

TEST_F(Scenes, CachedInstanceIsFoundAgainAfterTheSceneIsReloaded) {
    engine.RegisterScene("A", [](Engine& e) { e.CreateObject("a")->AddComponent<Lifecycle>("a"); });
    engine.LoadScene("A");
    engine.Tick(0.016);
    Lifecycle* first = engine.CachedInstance<Lifecycle>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine.CachedInstance<Lifecycle>(), first);
    // The reload destroys the component that was cached, so handing out the old pointer again
    // would leave the caller with a dangling one.
    engine.LoadScene("A");
    engine.Tick(0.016);
    Lifecycle* second = engine.CachedInstance<Lifecycle>();
    ASSERT_NE(second, nullptr);
    // Checked through its object and not by comparing with first, because a new component may be
    // allocated at the address of the old one.
    EXPECT_EQ(second->gameObject->Name(), "a");
    EXPECT_EQ(engine.FindObjectsOfType<Lifecycle>().size(), 1u);
}

TEST(Transform, ReparentingKeepsTheWorldPositionWhenAsked) {
    Engine engine;
    GameObject* parent = engine.CreateObject("p");
    parent->transform.localPosition = {10, 5, -1};
    parent->transform.localScale = {2, 2, 1};
    GameObject* child = engine.CreateObject("c");
    child->transform.localPosition = {3, 4, 0};
    // Passing true keeps the world position and recomputes the local one. Undoing the parent's
    // offset and scale gives x = (3 - 10) / 2 = -3.5 and y = (4 - 5) / 2 = -0.5.
    child->SetParent(parent, true);
    Vec3 p = child->transform.Position();
    EXPECT_NEAR(p.x, 3, 1e-5);
    EXPECT_NEAR(p.y, 4, 1e-5);
    EXPECT_NEAR(child->transform.localPosition.x, -3.5, 1e-5);
    // Degrees, counterclockwise. The scaled offset from the parent is (-7, -1); a quarter turn
    // makes it (1, -7), and adding the parent's (10, 5) gives (11, -2).
    parent->transform.localRotation = 90;
    p = child->transform.Position();
    // Turned with the parent a quarter turn about the parent's origin.
    EXPECT_NEAR(p.x, 11, 1e-4);
    EXPECT_NEAR(p.y, -2, 1e-4);
    EXPECT_EQ(parent->Children().size(), 1u);
}

TEST_F(Scenes, SwitchingAnObjectOffAndOnAgainDisablesAndEnablesItAndItsChildrenEachTime) {
    GameObject* parent = engine.CreateObject("p");
    parent->AddComponent<Lifecycle>("p");
    GameObject* child = engine.CreateObject("c", parent);
    child->AddComponent<Lifecycle>("c");
    GameObject* off = engine.CreateObject("o", parent);
    off->AddComponent<Lifecycle>("o");
    off->SetActive(false);
    // Lets the Starts happen before the journal is cleared, leaving the switching as the sole
    // source of entries.
    engine.Tick(0.016);
    lines.clear();
    for (int round = 0; round < 2; ++round) {
        // No Tick separates the two calls, so the callbacks have to run inside SetActive; putting
        // them off to the frame would lose the pairs.
        parent->SetActive(false);
        parent->SetActive(true);
    }
    // The child switched off by itself hears nothing of its parent's switching.
    EXPECT_EQ(lines, (std::vector<std::string>{"p.OnDisable", "c.OnDisable", "p.OnEnable", "c.OnEnable", "p.OnDisable",
                                               "c.OnDisable", "p.OnEnable", "c.OnEnable"}));
}
