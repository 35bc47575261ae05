#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"

using namespace engine;

namespace {

class Solo : public Component {};

std::vector<std::string> ParentNames(const std::vector<GameObject*>& objects) {
    std::vector<std::string> out;
    for (GameObject* o : objects) out.push_back(o->Parent() ? o->Parent()->Name() : "");
    return out;
}

}  // namespace

TEST(NameIndex, FindsFollowRenamesDestroysTagsAndReparenting) {
    Engine e;
    GameObject* a = e.CreateObject("A");
    GameObject* b = e.CreateObject("B");
    GameObject* x1 = e.CreateObject("x", a);
    GameObject* x2 = e.CreateObject("x", b);
    GameObject* x3 = e.CreateObject("x", a);
    EXPECT_EQ(ParentNames(e.FindAll("x")), (std::vector<std::string>{"A", "B", "A"}));

    x2->SetParent(a);  // a move keeps the name and its place among the same names
    EXPECT_EQ(e.FindAll("x"), (std::vector<GameObject*>{x1, x2, x3}));

    x1->SetName("y");  // a renamed object comes last under its new name
    EXPECT_EQ(e.FindAll("x"), (std::vector<GameObject*>{x2, x3}));
    x3->SetName("y");
    EXPECT_EQ(e.FindAll("y"), (std::vector<GameObject*>{x1, x3}));

    x2->SetTag("t");
    x3->SetTag("t");
    x3->SetTag("u");
    EXPECT_EQ(e.FindGameObjectsWithTag("t"), (std::vector<GameObject*>{x2}));
    EXPECT_EQ(e.FindWithTag("u"), x3);

    e.Destroy(a);  // takes x1, x2 and x3 with it
    EXPECT_EQ(e.Find("x"), nullptr);  // gone for finds at once
    e.Tick(0.01);
    EXPECT_TRUE(e.FindAll("x", true).empty());
    EXPECT_TRUE(e.FindAll("y", true).empty());
    EXPECT_TRUE(e.FindGameObjectsWithTag("u").empty());
    EXPECT_EQ(e.ObjectCount(), 1u);

    GameObject* again = e.CreateObject("x", b);
    EXPECT_EQ(e.Find("x"), again);
    again->SetTag("t");
    EXPECT_EQ(e.FindWithTag("t"), again);
}

TEST(NameIndex, ASceneLoadKeepsSurvivorsFindableAndDropsTheRest) {
    Engine e;
    GameObject* kept = nullptr;
    e.RegisterScene("S", [&](Engine& en) {
        en.CreateObject("same");
        en.CreateObject("holder")->transform.SetPosition({1, 0, 0});
        en.CreateObject("same", en.Find("holder"));
    });
    kept = e.CreateObject("same");
    kept->DontDestroyOnLoad();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(e.LoadScene("S"));
        e.Tick(0.01);
        EXPECT_EQ(e.FindAll("same", true).size(), 3u) << i;
        EXPECT_EQ(e.Find("same"), kept) << i;  // the first created still wins
        EXPECT_EQ(e.ObjectCount(), 4u) << i;
    }
}

TEST(CachedInstance, AClassAddedAfterAMissIsFoundAndForgottenWithItsObject) {
    Engine e;
    EXPECT_EQ(e.CachedInstance<Solo>(), nullptr);
    GameObject* o = e.CreateObject("o");
    Solo* s = o->AddComponent<Solo>();
    EXPECT_EQ(e.CachedInstance<Solo>(), s);
    e.Destroy(o);
    EXPECT_EQ(e.CachedInstance<Solo>(), nullptr);  // on its way out already
    e.Tick(0.01);
    EXPECT_EQ(e.CachedInstance<Solo>(), nullptr);
    // Added under an object that is being destroyed: not an instance to hand out.
    GameObject* leaving = e.CreateObject("leaving");
    e.Destroy(leaving);
    e.CreateObject("child", leaving)->AddComponent<Solo>();
    EXPECT_EQ(e.CachedInstance<Solo>(), nullptr);
    e.Tick(0.01);
    Solo* next = e.CreateObject("next")->AddComponent<Solo>();
    EXPECT_EQ(e.CachedInstance<Solo>(), next);
}

TEST(NameIndex, ARememberedAnswerFollowsEveryChangeThatCanAlterIt) {
    // Lookups by name are remembered; each step below changes what one of
    // them must answer. Names of every length the memory tells apart in its
    // own way, each beside a name that shares all but one byte with it.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"7", "8"},
        {"57", "75"},
        {"101", "111"},
        {"s16x", "s16y"},
        {"Notifier", "Notifies"},
        {"SoundManager", "SoundMonager"},
        {"TicketScatterrer", "TicketScatterrar"},
        {"a long name: twenty-nine bytes", "a long name: twentY-nine bytes"}};
    for (const auto& [name, neighbour] : names) {
        SCOPED_TRACE(name);
        Engine e;
        GameObject* holder = e.CreateObject("holder");
        EXPECT_EQ(e.Find(name), nullptr);  // absent, and remembered so
        GameObject* first = e.CreateObject(name, holder);
        EXPECT_EQ(e.Find(name), first);
        EXPECT_EQ(e.Find(neighbour), nullptr);
        GameObject* other = e.CreateObject(neighbour);
        EXPECT_EQ(e.Find(neighbour), other);
        EXPECT_EQ(e.Find(name), first);

        holder->SetActive(false);  // hidden with its parent
        EXPECT_EQ(e.Find(name), nullptr);
        EXPECT_EQ(e.FindIncludingInactive(name), first);
        GameObject* second = e.CreateObject(name);
        EXPECT_EQ(e.Find(name), second);
        EXPECT_EQ(e.FindIncludingInactive(name), first);
        holder->SetActive(true);
        EXPECT_EQ(e.Find(name), first);  // the first created wins again

        e.Destroy(first);  // gone for finds at once
        EXPECT_EQ(e.Find(name), second);
        e.Tick(0.01);
        EXPECT_EQ(e.Find(name), second);

        second->SetName(neighbour);  // renamed: comes after the neighbour
        EXPECT_EQ(e.Find(name), nullptr);
        EXPECT_EQ(e.FindIncludingInactive(name), nullptr);
        EXPECT_EQ(e.Find(neighbour), other);
        other->SetParent(holder);
        holder->SetActive(false);
        EXPECT_EQ(e.Find(neighbour), second);
        second->SetName(name);
        EXPECT_EQ(e.Find(name), second);
        EXPECT_EQ(e.Find(neighbour), nullptr);
        EXPECT_EQ(e.FindIncludingInactive(neighbour), other);
    }
}

TEST(NameIndex, AKeptQueryAnswersWhatAFreshLookupDoesAfterEveryChange) {
    // A query kept from one lookup to the next must never answer from an
    // outdated memory: after each change below it is asked beside a plain
    // lookup of the same name (and of a name beside it, which none of the
    // changes to the first may disturb).
    struct Queries {
        Engine::NameQuery name, neighbour;
    };
    Engine e;
    Queries& q = e.Kept<Queries>();
    EXPECT_EQ(&q, &e.Kept<Queries>());  // one per engine
    auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(e.Find("57", q.name), e.Find("57"));
        EXPECT_EQ(e.FindIncludingInactive("57", q.name), e.FindIncludingInactive("57"));
        EXPECT_EQ(e.Find("75", q.neighbour), e.Find("75"));
        EXPECT_EQ(e.FindIncludingInactive("75", q.neighbour), e.FindIncludingInactive("75"));
    };
    same("nothing of either name");
    GameObject* holder = e.CreateObject("holder");
    same("an unrelated object");
    GameObject* first = e.CreateObject("57", holder);
    same("created");
    EXPECT_EQ(e.Find("57", q.name), first);
    GameObject* other = e.CreateObject("75");
    same("the neighbour created");
    holder->SetActive(false);
    same("hidden with its parent");
    EXPECT_EQ(e.Find("57", q.name), nullptr);
    EXPECT_EQ(e.FindIncludingInactive("57", q.name), first);
    GameObject* second = e.CreateObject("57");
    same("a second of the name, shown");
    EXPECT_EQ(e.Find("57", q.name), second);
    holder->SetActive(true);
    same("shown again: the first wins");
    EXPECT_EQ(e.Find("57", q.name), first);
    e.Destroy(first);
    same("marked for destruction");
    EXPECT_EQ(e.Find("57", q.name), second);
    e.Tick(0.01);
    same("destroyed");
    second->SetName("75");
    same("renamed to the neighbour's name");
    EXPECT_EQ(e.FindIncludingInactive("57", q.name), nullptr);
    EXPECT_EQ(e.Find("75", q.neighbour), other);
    other->SetActive(false);
    same("the neighbour hidden");
    EXPECT_EQ(e.Find("75", q.neighbour), second);
    e.LoadScene("none");  // unknown: nothing changes
    e.RegisterScene("empty", [](Engine&) {});
    e.LoadScene("empty");
    e.Tick(0.01);
    same("a scene switch took everything");
    EXPECT_EQ(e.FindIncludingInactive("75", q.neighbour), nullptr);
    GameObject* back = e.CreateObject("57");
    same("made again in the new scene");
    EXPECT_EQ(e.Find("57", q.name), back);
}
