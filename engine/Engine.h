#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/Sequence.h"
#include "engine/Time.h"

namespace engine {

class Audio;
class Preferences;
class Engine;
class InputField;

// What a screen's notches, rounded corners and home bar take from each of
// its edges, in logical units.
struct SafeInsets {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const SafeInsets& o) const {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
};

namespace detail {
// Read by every class-wide Instance accessor: kept inline.
inline thread_local Engine* currentEngine = nullptr;
}  // namespace detail

// The engine: scene objects, scenes, frames, timed sequences and the services
// every scene uses (time, random, input, audio, preferences). It knows nothing
// of the game; backends (window, audio device, storage) plug in behind small
// interfaces, each with a headless twin.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine whose frame is running (or the one most recently made
    // current). Class-wide Instance accessors of the game look up through it,
    // so two engines in one process (two devices in a test) stay apart.
    static Engine* Current() { return detail::currentEngine; }
    void MakeCurrent();

    // --- services -------------------------------------------------------
    const Time& GetTime() const { return time; }
    float TimeScale() const { return time.timeScale; }
    void SetTimeScale(float scale) { time.timeScale = scale < 0 ? 0 : scale; }
    Random& GetRandom() { return random; }
    Scheduler& GetScheduler() { return scheduler; }
    Input& GetInput() { return input; }
    // How wide a text is drawn, in logical units, for placing a text field's
    // caret under a tap; the drawing layer supplies it (none: an estimate).
    using TextMeasure = std::function<float(std::string_view utf8, float fontSize, bool bold)>;
    void SetTextMeasure(TextMeasure m) { textMeasure = std::move(m); }
    Audio& GetAudio() { return *audio; }
    // The stored preferences. The engine starts with an in-memory store; the
    // application hands it the persistent one.
    Preferences& Prefs() { return *prefs; }
    void SetPreferences(std::unique_ptr<Preferences> p);
    void SetAudio(std::unique_ptr<Audio> a);

    // --- objects --------------------------------------------------------
    // Creates an object in the current scene (or under parent). Its components'
    // Awake runs when they are added, unless a BuildScope is open.
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Destroys the object (with its children) at the end of the frame.
    void Destroy(GameObject* object);
    // Active objects only, like a player-facing lookup: the first created wins.
    GameObject* Find(std::string_view name) const;
    GameObject* FindIncludingInactive(std::string_view name) const;
    // A lookup by a name that is asked for again and again (a square at
    // every step of a walk). It keeps its last answer and where its name is
    // listed, and holds while no object of that name was created,
    // destroyed, renamed, shown or hidden and no name came or went: then a
    // check of two counters answers it, where Find hashes the name. A query
    // belongs to one engine (keep it in Kept storage, or in an object of
    // the engine's scenes).
    struct NameQuery {
        const NamedObjects* list = nullptr;
        uint64_t version = 0;
        uint64_t names = 0;  // 0: never answered
        GameObject* active = nullptr;  // what Find answers
        GameObject* any = nullptr;     // what FindIncludingInactive answers
    };
    // True while the query's answers are what Find and FindIncludingInactive would give.
    bool Holds(const NameQuery& q) const {
        return q.names == namesChanged && (!q.list || q.list->version == q.version);
    }
    // Answers the query afresh for this name.
    void Answer(std::string_view name, NameQuery& q) const;
    GameObject* Find(std::string_view name, NameQuery& q) const {
        if (!Holds(q)) Answer(name, q);
        return q.active;
    }
    GameObject* FindIncludingInactive(std::string_view name, NameQuery& q) const {
        if (!Holds(q)) Answer(name, q);
        return q.any;
    }
    // One T per engine, made on first use and destroyed with the engine:
    // what code above the engine keeps across scenes (queries it repeats).
    template <class T>
    T& Kept();
    std::vector<GameObject*> FindAll(std::string_view name, bool includeInactive = false) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    const GameObject::ObjectList& Roots() const { return roots; }
    size_t ObjectCount() const { return objectCount; }

    // Keeps one cached instance per class: what the game's class-wide
    // Instance accessors return while it is alive.
    template <class T>
    T* CachedInstance();

    // --- templates ------------------------------------------------------
    // A template fills a fresh object (components, children). Instances are
    // named "<template>(Clone)".
    using Template = std::function<void(GameObject& root)>;
    void RegisterTemplate(std::string name, Template fill);
    bool HasTemplate(std::string_view name) const;
    GameObject* Instantiate(std::string_view templateName, Vec3 position, float rotation = 0,
                            GameObject* parent = nullptr);
    GameObject* Instantiate(const Template& fill, std::string name, Vec3 position, float rotation = 0,
                            GameObject* parent = nullptr);

    // While a BuildScope is open, new components wait for their Awake until the
    // outermost scope closes, so a builder can wire references first.
    class BuildScope {
    public:
        explicit BuildScope(Engine& e);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        Engine& engine;
    };

    // --- the screen -----------------------------------------------------
    // The logical screen the UI layers are laid out on: at least the
    // reference size of a layer (Canvas::ReferenceSize), one side longer
    // when the screen is taller or wider than that. The safe insets are the
    // margins, in the same units, that notches, rounded corners and a home
    // bar take from each edge.
    void SetScreen(Vec2 size, SafeInsets insets = {});
    Vec2 ScreenSize() const { return screenSize; }
    const SafeInsets& ScreenInsets() const { return screenInsets; }
    // Sizes every UI layer's root to the screen and every filling element
    // to its parent (see Transform::Fill); does nothing when nothing changed
    // since the last time. The renderer calls it before each frame it draws.
    void LayoutScreen();
    // Runs fn after every layout that did something (a new screen or safe
    // area, a changed layer): what the world keeps beside a UI element
    // follows it there. Returns an id for RemoveLayoutListener.
    int AddLayoutListener(std::function<void()> fn);
    void RemoveLayoutListener(int id);

    // --- scenes ---------------------------------------------------------
    using SceneBuilder = std::function<void(Engine&)>;
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Switches at the end of this frame. Returns false (with a log line) for an
    // unknown scene or while another load is pending. A reload of the active
    // scene keeps the root objects it marked with KeepOnSceneReload.
    bool LoadScene(std::string_view name);
    // The current scene keeps running and answering input until the switch,
    // asyncLoadFrames frames later.
    bool LoadSceneAsync(std::string_view name);
    bool IsSceneLoadPending() const { return !pendingScene.empty(); }
    const std::string& PendingScene() const { return pendingScene; }
    const std::string& ActiveScene() const { return activeScene; }
    int asyncLoadFrames = 2;
    // Counts scene switches; a reward or result can tell whether it still
    // belongs to the scene that asked for it.
    uint64_t SceneGeneration() const { return sceneGeneration; }

    // --- frames ---------------------------------------------------------
    // One frame of realDeltaSeconds real time (scaled by the time scale).
    void Tick(double realDeltaSeconds);
    // Runs fixed frames for the given real seconds.
    void RunFor(double seconds, double frameTime = 1.0 / 60);
    // Advances up to the given real seconds as fast as possible: jumps straight
    // to the next due sequence, but runs frames of at most frameStep while a
    // component asks for frames (RequestFrames) during its Update.
    void FastForward(double seconds, double frameStep = 1.0 / 60);
    // Called by a component's Update when it needs real frames (a tumbling die).
    void RequestFrames() { framesRequested = true; }
    // False while nobody looks at the screen (a simulation): what only moves
    // the picture (clips, glides, hops) goes straight to where it ends instead
    // of being played frame by frame. Nothing it does may start a sequence or
    // ask for frames, so the game runs to the same frames either way.
    void SetWatched(bool watched) { this->watched = watched; }
    bool Watched() const { return watched; }
    // Runs fn at the start of every frame (network and SDK events are handled
    // between frames through this). Returns an id for RemoveFramePump.
    int AddFramePump(std::function<void()> fn);
    void RemoveFramePump(int id);

    // --- application ----------------------------------------------------
    void Quit() { quitRequested = true; }
    bool QuitRequested() const { return quitRequested; }
    bool screenNeverSleeps = false;

private:
    friend class GameObject;
    friend class Component;
    void Register(GameObject& object);
    void Unregister(GameObject& object);
    void IndexName(GameObject& object, const std::string& oldName);
    void IndexTag(GameObject& object, const std::string& oldTag);
    void OnComponentAdded(Component& c, bool updates, bool lateUpdates);
    // What LoadScene and LoadSceneAsync share; `caller` names it in the log.
    bool RequestScene(const char* caller, std::string_view name, int framesToWait);
    void SetRunBit(size_t slot, bool on);
    void ActivateComponents(GameObject& object);
    void NotifyActivation(GameObject& object, bool active);
    void AwakeComponent(Component& c);
    void RunStarts();
    void RunUpdates();
    void RunLateUpdates();
    void FlushDestroyed();
    void DestroyNow(GameObject& object);
    void MarkDestroyRequested(GameObject& object);
    // Object lists kept from one walk to the next (a walk nested in another's
    // callbacks takes the next one), so destroys and activations allocate nothing.
    class ScratchList;
    std::vector<std::unique_ptr<std::vector<GameObject*>>> scratchLists;
    size_t scratchInUse = 0;
    void SwitchScene();
    void DispatchInput();
    // Puts a tapped field's caret under the tap.
    void PlaceCaret(InputField& field, Vec2 uiPoint);
    template <class T>
    void CollectOfType(GameObject& o, bool includeInactive, std::vector<T*>& out) const;
    template <class T>
    T* FirstOfType(GameObject& o, bool includeInactive) const;

    Time time;
    Random random;
    Scheduler scheduler;
    Input input;
    std::unique_ptr<Audio> audio;
    std::unique_ptr<Preferences> prefs;

    GameObject::ObjectList roots;
    size_t objectCount = 0;
    // Names are short and looked up constantly; FNV-1a hashes them in a few steps.
    // Transparent, so a find by string_view makes no string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept {
            uint64_t h = 1469598103934665603ull;
            for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };
    using NameIndex = std::unordered_map<std::string, NamedObjects, NameHash, std::equal_to<>>;
    NameIndex nameIndex;
    static constexpr size_t KeptNameEntries = 4096;
    // The answers of recent lookups by name: a match asks for the same
    // squares, sounds and pop-ups again and again, and a hash table lookup
    // with its string compare costs several times a check of these. An
    // answer holds while its name's list has the version it was found at
    // (an absent name's, while no name has been added to the index or taken
    // out of it).
    struct FoundByName {
        // The name's first and last eight bytes and its length: the whole
        // name for names of up to 16 bytes; a longer one is kept in full.
        uint64_t head = 0;
        uint64_t tail = 0;
        size_t length = SIZE_MAX;
        std::string longName;
        const NamedObjects* list = nullptr;  // null: no object had the name
        uint64_t version = 0;
        uint64_t names = 0;  // namesChanged when found
        GameObject* active = nullptr;  // what Find answers
        GameObject* any = nullptr;     // what FindIncludingInactive answers
        uint64_t used = 0;  // lookupCount when last asked: the older way is replaced
    };
    mutable uint64_t lookupCount = 0;
    static constexpr size_t FoundByNameSize = 256;
    mutable std::vector<FoundByName> foundByName;
    // Moves on when a name enters or leaves the index.
    uint64_t namesChanged = 1;
    const FoundByName& LookUp(std::string_view name) const;
    // Fills memo with the index's answer for name (out of line: rare).
    [[gnu::noinline]] const FoundByName& Remember(std::string_view name, FoundByName& memo, uint64_t head,
                                                  uint64_t tail) const;
    // An object of this list changed in a way a lookup can see.
    static void Touch(NamedObjects* list) {
        if (list) ++list->version;
    }
    NameIndex tagIndex;
    // Only components that override Update (or LateUpdate) are walked each frame.
    std::vector<Component*> updateList;
    // One bit per updateList slot, set while that component would act this
    // frame (started, enabled, wanting updates, on a live active object): a
    // frame visits only the set bits instead of checking every component.
    std::vector<uint64_t> runBits;
    size_t runningComponents = 0;  // bits set in runBits
    void RefreshRunnable(const Component& c);
    std::vector<Component*> lateUpdateList;
    std::vector<Component*> pendingStart;
    std::vector<Component*> pendingAwake;
    std::vector<GameObject*> pendingDestroy;
    int buildDepth = 0;
    bool updateListDirty = false;
    // One slot per class. A miss is remembered until a component of that
    // class is added, so asking again and again for an optional service that
    // is absent does not walk the scene each time.
    // The instance is a plain pointer: a component that sits in a slot clears
    // it when it is destroyed (ForgetCachedInstance).
    struct CachedSlot {
        Component* instance = nullptr;
        bool missing = false;
        bool (*isA)(const Component*) = nullptr;
    };
    void ForgetCachedInstance(const Component& c);
    std::vector<CachedSlot> instanceCache;  // indexed by SlotOf<T>()
    std::vector<size_t> missingSlots;
    // The search behind CachedInstance, kept out of line so the usual answer is a few loads.
    template <class T>
    [[gnu::noinline]] T* FindInstance(size_t index);
    template <class T>
    static size_t SlotOf() {
        static const size_t slot = nextInstanceSlot++;
        return slot;
    }
    static inline std::atomic<size_t> nextInstanceSlot{0};
    std::vector<std::shared_ptr<void>> kept;  // indexed by KeptSlotOf<T>()
    template <class T>
    static size_t KeptSlotOf() {
        static const size_t slot = nextKeptSlot++;
        return slot;
    }
    static inline std::atomic<size_t> nextKeptSlot{0};

    std::unordered_map<std::string, Template> templates;
    std::unordered_map<std::string, SceneBuilder> scenes;
    std::string activeScene;
    std::string pendingScene;
    std::string buildingScene;
    int pendingSceneFrames = 0;
    uint64_t sceneGeneration = 0;
    TextMeasure textMeasure;

    std::vector<std::pair<int, std::function<void()>>> framePumps;
    int nextPumpId = 1;
    std::vector<std::pair<int, std::function<void()>>> layoutListeners;
    int nextLayoutListenerId = 1;
    bool framesRequested = false;
    Vec2 screenSize{1080, 1920};
    SafeInsets screenInsets;
    bool layoutDirty = true;
    void LayOut(GameObject& o);
    bool watched = true;
    bool quitRequested = false;
    Engine* previousCurrent = nullptr;
};

template <class T>
void Engine::CollectOfType(GameObject& o, bool includeInactive, std::vector<T*>& out) const {
    if (o.IsDestroyRequested()) return;
    if (!includeInactive && !o.ActiveSelf()) return;
    for (auto& c : o.Components())
        if (T* t = As<T>(c.get())) out.push_back(t);
    for (auto& child : o.Children()) CollectOfType(*child, includeInactive, out);
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto& r : roots) CollectOfType(*r, includeInactive, out);
    return out;
}

template <class T>
T* Engine::FirstOfType(GameObject& o, bool includeInactive) const {
    if (o.IsDestroyRequested()) return nullptr;
    if (!includeInactive && !o.ActiveSelf()) return nullptr;
    for (auto& c : o.Components())
        if (T* t = As<T>(c.get())) return t;
    for (auto& child : o.Children())
        if (T* t = FirstOfType<T>(*child, includeInactive)) return t;
    return nullptr;
}

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) const {
    // The same order as FindObjectsOfType, stopping at the first.
    for (auto& r : roots)
        if (T* t = FirstOfType<T>(*r, includeInactive)) return t;
    return nullptr;
}

template <class T>
T& Engine::Kept() {
    const size_t index = KeptSlotOf<T>();
    if (index >= kept.size()) kept.resize(index + 1);
    if (!kept[index]) kept[index] = std::make_shared<T>();
    return *static_cast<T*>(kept[index].get());
}

template <class T>
[[gnu::always_inline]] inline T* Engine::CachedInstance() {
    const size_t index = SlotOf<T>();
    if (index < instanceCache.size()) {
        const CachedSlot& slot = instanceCache[index];
        if (Component* c = slot.instance)
            if (!c->gameObject->IsDestroyRequested()) return static_cast<T*>(c);
    }
    return FindInstance<T>(index);
}

template <class T>
T* Engine::FindInstance(size_t index) {
    if (index >= instanceCache.size()) instanceCache.resize(index + 1);
    CachedSlot& slot = instanceCache[index];
    if (slot.missing) return nullptr;
    T* found = FindObjectOfType<T>(true);
    slot.instance = found;
    if (found) static_cast<Component*>(found)->cachedInstance = true;
    if (!found) {
        slot.missing = true;
        slot.isA = [](const Component* c) { return IsA<T>(c); };
        missingSlots.push_back(index);
    }
    return found;
}

}  // namespace engine
