#include "engine/Engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/Audio.h"
#include "engine/Canvas.h"
#include "engine/Graphic.h"
#include "engine/InputField.h"
#include "engine/ShowGuard.h"
#include "engine/Log.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "engine/Renderer.h"
#include "engine/Selectable.h"
#include "engine/UiRaycast.h"

namespace engine {
namespace {
using detail::currentEngine;

// The engines alive on this thread, oldest first. An engine that goes away
// hands "current" to one of these, never to an engine destroyed before it.
thread_local std::vector<Engine*> liveEngines;

bool IsLive(const Engine* e) {
    return std::find(liveEngines.begin(), liveEngines.end(), e) != liveEngines.end();
}

// The whole subtree, whatever its flags, parents before children.
void CollectSubtree(GameObject& o, std::vector<GameObject*>& out) {
    out.push_back(&o);
    for (auto& c : o.Children()) CollectSubtree(*c, out);
}

}  // namespace

class Engine::ScratchList {
public:
    explicit ScratchList(Engine& e) : engine(e) {
        if (engine.scratchInUse == engine.scratchLists.size())
            engine.scratchLists.push_back(std::make_unique<std::vector<GameObject*>>());
        list = engine.scratchLists[engine.scratchInUse++].get();
        list->clear();
    }
    ~ScratchList() { --engine.scratchInUse; }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    std::vector<GameObject*>& operator*() { return *list; }

private:
    Engine& engine;
    std::vector<GameObject*>* list;
};

namespace {
// Makes an engine current for the length of a frame and restores the previous one.
class CurrentScope {
public:
    explicit CurrentScope(Engine* e) : previous(currentEngine) { currentEngine = e; }
    ~CurrentScope() { currentEngine = previous; }

private:
    Engine* previous;
};
}  // namespace

Engine::Engine() : scheduler(time), foundByName(FoundByNameSize) {
    audio = std::make_unique<Audio>(time.time);
    prefs = std::make_unique<Preferences>(std::make_unique<MemoryPreferenceStorage>());
    previousCurrent = currentEngine;
    currentEngine = this;
    liveEngines.push_back(this);
}

Engine::~Engine() {
    Engine* before = currentEngine;
    {
        // Destructors of the objects look their scene's singletons up through
        // Current(): it names this engine while they run.
        CurrentScope scope(this);
        // Objects go first, while the scheduler and services they use still exist.
        while (!roots.empty()) {
            std::unique_ptr<GameObject> last = std::move(roots.back());
            roots.pop_back();
            last.reset();
        }
        updateList.clear();
        runBits.clear();
        runningComponents = 0;
        lateUpdateList.clear();
    }
    liveEngines.erase(std::remove(liveEngines.begin(), liveEngines.end(), this), liveEngines.end());
    // Current() must never name a destroyed engine: when it named this one (or
    // one already gone), it falls back to the engine that was current when this
    // one was made, if that still lives, else to the newest engine left.
    if (before == this || (before && !IsLive(before))) {
        if (previousCurrent && IsLive(previousCurrent))
            currentEngine = previousCurrent;
        else
            currentEngine = liveEngines.empty() ? nullptr : liveEngines.back();
    } else {
        currentEngine = before;
    }
}

void Engine::MakeCurrent() { currentEngine = this; }

void Engine::ForgetCachedInstance(const Component& c) {
    for (CachedSlot& slot : instanceCache)
        if (slot.instance == &c) slot.instance = nullptr;
}

void Engine::SetPreferences(std::unique_ptr<Preferences> p) {
    if (p) prefs = std::move(p);
}

void Engine::SetAudio(std::unique_ptr<Audio> a) {
    if (a) audio = std::move(a);
}

// --- objects -------------------------------------------------------------

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* raw = object.get();
    if (parent) {
        raw->parent = parent;
        raw->activeInHierarchy = parent->activeInHierarchy;
        raw->survivesLoad = parent->survivesLoad;
        raw->sceneName = parent->sceneName;
        if (parent->children.empty()) parent->children.reserve(4);
        parent->children.push_back(std::move(object));
    } else {
        raw->sceneName = buildingScene.empty() ? activeScene : buildingScene;
        roots.push_back(std::move(object));
    }
    Register(*raw);
    return raw;
}

void Engine::Register(GameObject& o) {
    ++objectCount;
    layoutDirty = true;
    auto [at, added] = nameIndex.try_emplace(o.name);
    if (added) ++namesChanged;
    o.nameList = &at->second;
    o.nameList->objects.push_back(&o);
    Touch(o.nameList);
    if (!o.tag.empty()) {
        o.tagList = &tagIndex[o.tag];
        o.tagList->objects.push_back(&o);
    }
}

void Engine::Unregister(GameObject& o) {
    --objectCount;
    auto drop = [&o, this](NameIndex& index, NamedObjects*& list, const std::string& key) {
        if (!list) return;
        Touch(list);
        auto& v = list->objects;
        list = nullptr;
        // The newest objects go first at a scene's end: search from the back.
        for (size_t i = v.size(); i-- > 0;)
            if (v[i] == &o) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        // Scenes are built again with the same names: an emptied entry is kept for them.
        if (v.empty() && index.size() > KeptNameEntries) {
            index.erase(key);
            ++namesChanged;
        }
    };
    drop(nameIndex, o.nameList, o.name);
    drop(tagIndex, o.tagList, o.tag);
}

void Engine::IndexName(GameObject& o, const std::string& oldName) {
    if (o.nameList) {
        Touch(o.nameList);
        auto& v = o.nameList->objects;
        v.erase(std::remove(v.begin(), v.end(), &o), v.end());
        o.nameList = nullptr;
        if (v.empty()) {
            nameIndex.erase(oldName);
            ++namesChanged;
        }
    }
    // Keep creation order within one name: insert by position in the list is not
    // known, so a renamed object simply comes last.
    auto [at, added] = nameIndex.try_emplace(o.name);
    if (added) ++namesChanged;
    o.nameList = &at->second;
    o.nameList->objects.push_back(&o);
    Touch(o.nameList);
}

void Engine::IndexTag(GameObject& o, const std::string& oldTag) {
    if (o.tagList) {
        auto& v = o.tagList->objects;
        v.erase(std::remove(v.begin(), v.end(), &o), v.end());
        o.tagList = nullptr;
        if (v.empty()) tagIndex.erase(oldTag);
    }
    if (!o.tag.empty()) {
        o.tagList = &tagIndex[o.tag];
        o.tagList->objects.push_back(&o);
    }
}

const Engine::FoundByName& Engine::LookUp(std::string_view name) const {
    const size_t n = name.size();
    const char* p = name.data();
    // With the length, these bytes are the whole name up to 16 bytes: the
    // first, middle and last byte below 4, the first and last four below 8,
    // the first and last eight below 17.
    uint64_t head = 0, tail = 0;
    if (n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        head = first | uint64_t{last} << 32;
    } else if (n > 0) {
        auto byte = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
        head = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    }
    uint64_t mixed = head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
    mixed = (mixed ^ (mixed >> 33)) * 0xFF51AFD7ED558CCDull;
    mixed ^= mixed >> 33;
    // Two ways, the one asked for longer ago replaced: two names of one set
    // that take turns both stay.
    FoundByName* set = &foundByName[(mixed % (FoundByNameSize / 2)) * 2];
    ++lookupCount;
    for (int way = 0; way < 2; ++way) {
        FoundByName& m = set[way];
        if (m.length == n && m.head == head && m.tail == tail && m.names == namesChanged &&
            (!m.list || m.list->version == m.version) && (n <= 16 || m.longName == name)) {
            m.used = lookupCount;
            return m;
        }
    }
    return Remember(name, set[0].used <= set[1].used ? set[0] : set[1], head, tail);
}

const Engine::FoundByName& Engine::Remember(std::string_view name, FoundByName& memo, uint64_t head,
                                            uint64_t tail) const {
    memo.used = lookupCount;
    memo.length = name.size();
    memo.head = head;
    memo.tail = tail;
    if (name.size() > 16) memo.longName.assign(name);
    memo.names = namesChanged;
    memo.list = nullptr;
    memo.active = memo.any = nullptr;
    auto it = nameIndex.find(name);
    if (it == nameIndex.end()) return memo;
    memo.list = &it->second;
    memo.version = it->second.version;
    for (GameObject* o : it->second.objects) {
        if (o->destroyRequested) continue;
        if (!memo.any) memo.any = o;
        if (o->ActiveInHierarchy()) {
            memo.active = o;
            break;
        }
    }
    return memo;
}

GameObject* Engine::Find(std::string_view name) const { return LookUp(name).active; }

void Engine::Answer(std::string_view name, NameQuery& q) const {
    const FoundByName& m = LookUp(name);
    q.list = m.list;
    q.version = m.version;
    q.names = m.names;
    q.active = m.active;
    q.any = m.any;
}

GameObject* Engine::FindIncludingInactive(std::string_view name) const { return LookUp(name).any; }

std::vector<GameObject*> Engine::FindAll(std::string_view name, bool includeInactive) const {
    std::vector<GameObject*> out;
    auto it = nameIndex.find(name);
    if (it == nameIndex.end()) return out;
    for (GameObject* o : it->second.objects)
        if (!o->destroyRequested && (includeInactive || o->ActiveInHierarchy())) out.push_back(o);
    return out;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = tagIndex.find(tag);
    if (it == tagIndex.end()) return out;
    for (GameObject* o : it->second.objects)
        if (!o->destroyRequested && o->ActiveInHierarchy()) out.push_back(o);
    return out;
}

void Engine::Destroy(GameObject* object) {
    if (!object || object->destroyRequested) return;
    MarkDestroyRequested(*object);
    pendingDestroy.push_back(object);
}

void Engine::MarkDestroyRequested(GameObject& o) {
    // A part already on its way out was marked with its own subtree.
    if (o.destroyRequested) return;
    Touch(o.nameList);
    o.destroyRequested = true;
    for (auto& c : o.components)
        if (c->updateSlot >= 0) SetRunBit(static_cast<size_t>(c->updateSlot), false);
    for (auto& child : o.children) MarkDestroyRequested(*child);
}

void Engine::FlushDestroyed() {
    while (!pendingDestroy.empty()) {
        std::vector<GameObject*> batch;
        batch.swap(pendingDestroy);
        for (GameObject* o : batch) {
            // An object whose ancestor is also going is removed with it.
            bool ancestorPending = false;
            for (GameObject* p = o->parent; p; p = p->parent)
                if (std::find(batch.begin(), batch.end(), p) != batch.end()) ancestorPending = true;
            if (!ancestorPending) DestroyNow(*o);
        }
    }
}

void Engine::DestroyNow(GameObject& object) {
    ScratchList scratch(*this);
    std::vector<GameObject*>& all = *scratch;
    CollectSubtree(object, all);
    for (GameObject* o : all) {
        if (!o->destroyRequested) Touch(o->nameList);
        o->destroyRequested = true;
    }
    // Children first: they go before the parent they may refer to.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        GameObject* o = *it;
        for (auto& c : o->components) {
            if (c->enabledNotified) {
                c->enabledNotified = false;
                c->OnDisable();
            }
            if (c->awoken) c->OnDestroy();
            if (c->startedSequences) scheduler.StopAll(c.get());
            if (c->inUpdateLists) {
                if (c->updateSlot >= 0) {
                    updateList[c->updateSlot] = nullptr;
                    SetRunBit(static_cast<size_t>(c->updateSlot), false);
                    c->updateSlot = -1;
                }
                std::replace(lateUpdateList.begin(), lateUpdateList.end(), c.get(), static_cast<Component*>(nullptr));
                updateListDirty = true;
            }
            if (!pendingStart.empty())
                std::replace(pendingStart.begin(), pendingStart.end(), c.get(), static_cast<Component*>(nullptr));
            if (!pendingAwake.empty())
                std::replace(pendingAwake.begin(), pendingAwake.end(), c.get(), static_cast<Component*>(nullptr));
        }
        Unregister(*o);
    }
    auto& list = object.parent ? object.parent->children : roots;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &object) {
            std::unique_ptr<GameObject> dying = std::move(*it);
            list.erase(it);
            dying.reset();
            break;
        }
    }
}

// --- components ------------------------------------------------------------

void Engine::OnComponentAdded(Component& c, bool updates, bool lateUpdates) {
    for (size_t i = 0; i < missingSlots.size();) {
        CachedSlot& slot = instanceCache[missingSlots[i]];
        if (slot.isA(&c)) {
            slot.missing = false;
            // The class had no instance: this one is what a search would find next
            // (a search passes objects on their way out, and everything under them).
            bool leaving = false;
            for (const GameObject* o = c.gameObject; o && !leaving; o = o->parent) leaving = o->destroyRequested;
            if (!leaving) {
                slot.instance = &c;
                c.cachedInstance = true;
            }
            missingSlots[i] = missingSlots.back();
            missingSlots.pop_back();
        } else {
            ++i;
        }
    }
    if (updates) {
        c.updateSlot = static_cast<int>(updateList.size());
        updateList.push_back(&c);
        if (runBits.size() * 64 < updateList.size()) runBits.push_back(0);
        // Not started yet: its bit stays clear until Start has run.
    }
    if (lateUpdates) lateUpdateList.push_back(&c);
    c.inUpdateLists = updates || lateUpdates;
    if (!c.gameObject->ActiveInHierarchy()) return;
    if (buildDepth > 0)
        pendingAwake.push_back(&c);
    else
        AwakeComponent(c);
}

void Engine::AwakeComponent(Component& c) {
    if (c.awoken) return;
    c.awoken = true;
    c.Awake();
    if (c.enabled && c.gameObject->ActiveInHierarchy()) {
        c.enabledNotified = true;
        c.OnEnable();
        pendingStart.push_back(&c);
    }
}

void Engine::NotifyActivation(GameObject& object, bool active) {
    ScratchList scratch(*this);
    std::vector<GameObject*>& all = *scratch;
    // The object itself changed, whatever its own switch says now; below it,
    // only what is switched on by itself goes with it.
    if (!object.destroyRequested) {
        all.push_back(&object);
        for (auto& child : object.children) child->CollectHierarchy(all, true);
    }
    for (GameObject* o : all) {
        // Awake may add components to the same object: those wait for their own turn.
        const size_t count = o->components.size();
        for (size_t i = 0; i < count; ++i) {
            Component* c = o->components[i].get();
            if (active) {
                if (!c->awoken) {
                    if (buildDepth > 0)
                        pendingAwake.push_back(c);
                    else
                        AwakeComponent(*c);
                } else if (c->enabled) {
                    if (!c->enabledNotified) {
                        c->enabledNotified = true;
                        c->OnEnable();
                    }
                    // Also a component whose object was hidden in the frame it
                    // was to start in: it starts now that it is shown.
                    if (!c->started) pendingStart.push_back(c);
                }
            } else if (c->enabledNotified) {
                c->enabledNotified = false;
                c->OnDisable();
            }
        }
    }
}

Engine::BuildScope::BuildScope(Engine& e) : engine(e) { ++engine.buildDepth; }

Engine::BuildScope::~BuildScope() {
    if (--engine.buildDepth > 0) return;
    // Awake may create objects (and open scopes) of its own; walk until quiet.
    while (!engine.pendingAwake.empty()) {
        std::vector<Component*> batch;
        batch.swap(engine.pendingAwake);
        for (Component* c : batch)
            if (c && c->gameObject->ActiveInHierarchy()) engine.AwakeComponent(*c);
    }
}

void Engine::RunStarts() {
    while (!pendingStart.empty()) {
        std::vector<Component*> batch;
        batch.swap(pendingStart);
        for (Component* c : batch) {
            if (!c || c->started || !c->IsActiveAndEnabled()) continue;
            c->started = true;
            RefreshRunnable(*c);
            c->Start();
        }
    }
}

void Engine::SetRunBit(size_t slot, bool on) {
    const uint64_t bit = uint64_t{1} << (slot % 64);
    uint64_t& word = runBits[slot / 64];
    if (((word & bit) != 0) == on) return;
    if (on) {
        word |= bit;
        ++runningComponents;
    } else {
        word &= ~bit;
        --runningComponents;
    }
}

void Engine::RefreshRunnable(const Component& c) {
    if (c.updateSlot < 0) return;
    const GameObject* o = c.gameObject;
    // An object on its way out no longer acts, though it exists until the frame ends.
    bool runs = c.wantsUpdate && c.started && c.enabled && o && !o->destroyRequested && o->activeInHierarchy;
    SetRunBit(static_cast<size_t>(c.updateSlot), runs);
}

void Engine::RunUpdates() {
    float dt = time.deltaTime;
    // Components added during the pass wait for the next frame.
    const size_t count = updateList.size();
    for (size_t base = 0; base < count; base += 64) {
        const size_t word = base / 64;
        // An Update may wake or stop any component: the word is read again
        // after each call, past the bits already visited.
        uint64_t visited = 0;
        for (;;) {
            uint64_t bits = runBits[word] & ~visited;
            if (!bits) break;
            const int b = std::countr_zero(bits);
            const size_t i = base + static_cast<size_t>(b);
            if (i >= count) break;
            // Two shifts: bit 63 leaves nothing, with no branch.
            visited = ~((~uint64_t{0} << b) << 1);
            updateList[i]->Update(dt);
        }
    }
}

void Engine::RunLateUpdates() {
    float dt = time.deltaTime;
    size_t count = lateUpdateList.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = lateUpdateList[i];
        if (!c || !c->started || !c->enabled || !c->gameObject->ActiveInHierarchy()) continue;
        c->LateUpdate(dt);
    }
    if (updateListDirty) {
        size_t kept = 0;
        for (size_t i = 0; i < updateList.size(); ++i) {
            Component* c = updateList[i];
            if (!c) continue;
            c->updateSlot = static_cast<int>(kept);
            updateList[kept] = c;
            ++kept;
        }
        updateList.resize(kept);
        runBits.assign((kept + 63) / 64, 0);
        runningComponents = 0;
        for (Component* c : updateList) RefreshRunnable(*c);
        lateUpdateList.erase(std::remove(lateUpdateList.begin(), lateUpdateList.end(), nullptr), lateUpdateList.end());
        updateListDirty = false;
    }
}

// --- templates --------------------------------------------------------------

void Engine::RegisterTemplate(std::string name, Template fill) { templates[std::move(name)] = std::move(fill); }

bool Engine::HasTemplate(std::string_view name) const { return templates.count(std::string(name)) > 0; }

GameObject* Engine::Instantiate(std::string_view templateName, Vec3 position, float rotation, GameObject* parent) {
    auto it = templates.find(std::string(templateName));
    if (it == templates.end()) {
        Log::Error("Instantiate: no template '", templateName, "'");
        return nullptr;
    }
    return Instantiate(it->second, std::string(templateName) + "(Clone)", position, rotation, parent);
}

GameObject* Engine::Instantiate(const Template& fill, std::string name, Vec3 position, float rotation,
                                GameObject* parent) {
    BuildScope scope(*this);
    GameObject* o = CreateObject(std::move(name), parent);
    o->transform.SetPosition(position);
    o->transform.localRotation = rotation;
    if (fill) fill(*o);
    return o;
}

// --- scenes -----------------------------------------------------------------

void Engine::RegisterScene(std::string name, SceneBuilder builder) { scenes[std::move(name)] = std::move(builder); }

bool Engine::HasScene(std::string_view name) const { return scenes.count(std::string(name)) > 0; }

bool Engine::LoadScene(std::string_view name) { return RequestScene("LoadScene", name, 0); }

bool Engine::LoadSceneAsync(std::string_view name) {
    return RequestScene("LoadSceneAsync", name, asyncLoadFrames > 0 ? asyncLoadFrames - 1 : 0);
}

bool Engine::RequestScene(const char* caller, std::string_view name, int framesToWait) {
    if (!HasScene(name)) {
        Log::Error(caller, ": no scene named '", name, "'");
        return false;
    }
    if (IsSceneLoadPending()) {
        Log::Warning(caller, ": '", name, "' refused, '", pendingScene, "' is still loading");
        return false;
    }
    pendingScene = std::string(name);
    pendingSceneFrames = framesToWait;
    return true;
}

void Engine::SwitchScene() {
    std::string name = std::move(pendingScene);
    pendingScene.clear();
    // Everything of the old scene goes, except what was marked to survive,
    // and on a reload of the same scene what it marked to keep.
    const bool reload = name == activeScene;
    std::vector<GameObject*> doomed;
    for (auto& r : roots)
        if (!r->survivesLoad && !(reload && r->keptOnReload && r->sceneName == name)) doomed.push_back(r.get());
    for (GameObject* o : doomed) {
        Destroy(o);
    }
    FlushDestroyed();
    ++sceneGeneration;
    activeScene = name;
    buildingScene = name;
    {
        BuildScope scope(*this);
        auto it = scenes.find(name);
        if (it != scenes.end()) {
            SceneBuilder builder = it->second;  // a builder may register scenes
            builder(*this);
        }
    }
    buildingScene.clear();
    // What a reload kept comes after what the builder made, where a builder
    // that makes it last puts it in a fresh build: the scene's order (its
    // lookups by type walk it) is the same either way.
    if (reload) {
        size_t keptRoots = 0;
        for (size_t i = 0; i + keptRoots < roots.size();) {
            GameObject* r = roots[i].get();
            if (r->keptOnReload && r->sceneName == name && !r->destroyRequested) {
                std::unique_ptr<GameObject> moving = std::move(roots[i]);
                roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(i));
                roots.push_back(std::move(moving));
                ++keptRoots;
            } else {
                ++i;
            }
        }
    }
}

// --- frames -----------------------------------------------------------------

int Engine::AddFramePump(std::function<void()> fn) {
    int id = nextPumpId++;
    framePumps.emplace_back(id, std::move(fn));
    return id;
}

void Engine::RemoveFramePump(int id) {
    for (auto& p : framePumps)
        if (p.first == id) p.second = nullptr;
}

void Engine::DispatchInput() {
    for (const Input::Tap& tap : input.Taps()) {
        GameObject* hit = UiRaycast(*this, tap.position);
        if (!hit || ShowGuard::HoldingAbove(*hit)) continue;
        Selectable* target = hit->GetComponentInParent<Selectable>();
        // Focus follows the tap: any other focused field loses it.
        for (InputField* f : FindObjectsOfType<InputField>())
            if (f != target) f->SetFocused(false);
        if (target && target->CanActivate()) {
            target->Activate();
            if (auto* field = dynamic_cast<InputField*>(target)) PlaceCaret(*field, tap.position);
        }
    }
    static constexpr Key editing[] = {Key::Backspace, Key::Delete, Key::Left, Key::Right, Key::Home, Key::End,
                                      Key::SelectAll};
    bool edits = !input.Texts().empty();
    for (Key k : editing) edits = edits || input.GetKeyDown(k);
    if (!edits) return;
    for (InputField* f : FindObjectsOfType<InputField>()) {
        if (!f->IsFocused()) continue;
        // What was typed comes first, then the editing keys in the order they came.
        for (const std::string& t : input.Texts()) f->Type(t);
        for (Key k : input.KeysDown()) {
            switch (k) {
                case Key::SelectAll: f->SelectAll(); break;
                case Key::Left: f->CaretLeft(); break;
                case Key::Right: f->CaretRight(); break;
                case Key::Home: f->CaretHome(); break;
                case Key::End: f->CaretEnd(); break;
                case Key::Delete: f->Delete(); break;
                case Key::Backspace: f->Backspace(); break;
                default: break;
            }
        }
    }
}

void Engine::PlaceCaret(InputField& field, Vec2 uiPoint) {
    const Transform& t = *field.transform;
    Affine toLocal;
    if (!t.WorldMatrix().Invert(toLocal)) return;
    Vec2 local = toLocal.Apply(uiPoint);
    float textLeft = -t.pivot.x * t.size.x + field.TextInset();
    field.PlaceCaretAt(local.x - textLeft, textMeasure);
}

void Engine::Tick(double realDelta) {
    // A frame inside a sequence's turn would resume sequences within a pass
    // and could destroy the very component whose sequence is running.
    if (scheduler.InTurn()) {
        Log::Error("Tick: refused, a sequence is running (a frame cannot start inside a sequence)");
        return;
    }
    CurrentScope scope(this);
    if (realDelta < 0) realDelta = 0;
    time.unscaledDeltaTime = static_cast<float>(realDelta);
    time.deltaTime = static_cast<float>(realDelta * time.timeScale);
    time.unscaledTime += realDelta;
    time.time += realDelta * time.timeScale;
    ++time.frameCount;

    if (!framePumps.empty()) {
        for (size_t i = 0; i < framePumps.size(); ++i)
            if (framePumps[i].second) {
                auto fn = framePumps[i].second;
                fn();
            }
        framePumps.erase(std::remove_if(framePumps.begin(), framePumps.end(), [](auto& p) { return !p.second; }),
                         framePumps.end());
    }

    input.BeginFrame();
    if (input.HasFrameEvents()) DispatchInput();
    if (!pendingStart.empty()) RunStarts();
    framesRequested = false;
    // A fast-forwarded match has most frames with every component asleep.
    if (runningComponents > 0) RunUpdates();
    scheduler.Resume();
    if (!lateUpdateList.empty() || updateListDirty) RunLateUpdates();
    if (!pendingDestroy.empty()) FlushDestroyed();
    if (IsSceneLoadPending()) {
        if (pendingSceneFrames <= 0)
            SwitchScene();
        else
            --pendingSceneFrames;
    }
}

void Engine::RunFor(double seconds, double frameTime) {
    if (frameTime <= 0) return;
    long frames = std::lround(seconds / frameTime);
    for (long i = 0; i < frames && !quitRequested; ++i) Tick(frameTime);
}

void Engine::FastForward(double seconds, double frameStep) {
    double remaining = seconds;
    // A floor on the jump keeps a sequence that waits frame after frame from
    // stalling time; it is far below any wait the game uses.
    const double minStep = 1e-6;
    while (remaining > 1e-9 && !quitRequested) {
        double dt;
        if (framesRequested) {
            // Frames for whoever asked, but never past a sequence that is due sooner.
            dt = std::min(frameStep, scheduler.RealSecondsUntilNextDue());
            if (dt < minStep) dt = minStep;
        } else if (!pendingStart.empty() || IsSceneLoadPending()) {
            dt = minStep;
        } else {
            dt = scheduler.RealSecondsUntilNextDue();
            if (dt < minStep) dt = minStep;
        }
        if (dt > remaining) dt = remaining;
        Tick(dt);
        remaining -= dt;
    }
}

void Engine::SetScreen(Vec2 size, SafeInsets insets) {
    size.x = std::max(1.0f, size.x);
    size.y = std::max(1.0f, size.y);
    // Insets never take more than a third of a side.
    insets.left = std::clamp(insets.left, 0.0f, size.x / 3);
    insets.right = std::clamp(insets.right, 0.0f, size.x / 3);
    insets.top = std::clamp(insets.top, 0.0f, size.y / 3);
    insets.bottom = std::clamp(insets.bottom, 0.0f, size.y / 3);
    if (size.x == screenSize.x && size.y == screenSize.y && insets == screenInsets) return;
    screenSize = size;
    screenInsets = insets;
    layoutDirty = true;
}

void Engine::LayoutScreen() {
    if (!layoutDirty) return;
    layoutDirty = false;
    for (auto& root : roots) {
        if (root->IsDestroyRequested() || !root->GetComponent<Canvas>()) continue;
        root->transform.size = screenSize;
        LayOut(*root);
    }
    if (layoutListeners.empty()) return;
    // A listener may add or remove listeners: the list is walked by index.
    for (size_t i = 0; i < layoutListeners.size(); ++i)
        if (layoutListeners[i].second) {
            auto fn = layoutListeners[i].second;
            fn();
        }
    std::erase_if(layoutListeners, [](const auto& l) { return !l.second; });
}

int Engine::AddLayoutListener(std::function<void()> fn) {
    int id = nextLayoutListenerId++;
    layoutListeners.emplace_back(id, std::move(fn));
    return id;
}

void Engine::RemoveLayoutListener(int id) {
    for (auto& l : layoutListeners)
        if (l.first == id) l.second = nullptr;
}

void Engine::LayOut(GameObject& o) {
    const Transform& parent = o.transform;
    for (auto& child : o.Children()) {
        Transform& t = child->transform;
        if (t.fill == Transform::Fill::Parent) {
            t.size = parent.size;
        } else if (t.fill == Transform::Fill::SafeArea) {
            const SafeInsets& in = screenInsets;
            t.size = {std::max(1.0f, parent.size.x - in.left - in.right),
                      std::max(1.0f, parent.size.y - in.top - in.bottom)};
            t.localPosition.x = (in.left - in.right) / 2;
            t.localPosition.y = (in.bottom - in.top) / 2;
        }
        // A texture laid over a filling element stretches with it.
        if (t.fill != Transform::Fill::None)
            if (auto* texture = child->GetComponent<Renderer>()) texture->size = t.size;
        // Everything below may fill what was just sized, or an element of
        // its own that stays put.
        if (!child->Children().empty()) LayOut(*child);
    }
}

}  // namespace engine
