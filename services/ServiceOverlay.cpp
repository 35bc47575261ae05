/*
 * Builds and runs a modal card drawn over the game. Build assembles the object tree (root canvas,
 * backdrop, card, texts, close button) and returns the component that controls it. The X button
 * and the Escape key both end in Close, which destroys the whole tree and then runs onClose;
 * Dismiss destroys it without that call. These paths share the closing flag, so the overlay ends
 * once, whichever comes first.
 */
#include "services/ServiceOverlay.h"

#include <utility>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Input.h"
#include "engine/ShowGuard.h"
#include "engine/Text.h"
#include "engine/UiRaycast.h"

namespace {

engine::GameObject* Child(engine::Engine& e, engine::GameObject* parent, const char* name, engine::Vec2 at,
                          engine::Vec2 size) {
    engine::GameObject* o = e.CreateObject(name, parent);
    o->transform.SetAnchoredPosition(at);
    o->transform.size = size;
    return o;
}

engine::Text* Label(engine::GameObject* o, std::string text, float fontSize, bool bold, engine::Color color) {
    auto* t = o->AddComponent<engine::Text>();
    t->text = std::move(text);
    t->fontSize = fontSize;
    t->bold = bold;
    t->color = color;
    return t;
}

}  // namespace

ServiceOverlay* ServiceOverlay::Build(engine::Engine& e, const Look& look) {
    engine::Engine::BuildScope scope(e);
    const engine::Color ink{0.13f, 0.16f, 0.22f, 1};

    engine::GameObject* root = e.CreateObject(look.objectName);
    root->transform.size = e.ScreenSize();
    root->AddComponent<engine::Canvas>()->sortingOrder = look.sortingOrder;
    auto* overlay = root->AddComponent<ServiceOverlay>();

    // The backdrop is a raycast target the size of the screen: taps that miss
    // the card stop here instead of reaching the game.
    engine::GameObject* backdrop = Child(e, root, "Backdrop", {0, 0}, root->transform.size);
    backdrop->transform.fill = engine::Transform::Fill::Parent;
    auto* dim = backdrop->AddComponent<engine::Image>();
    dim->sprite = "ui/shade";
    dim->color = {0, 0, 0, 0.72f};

    engine::GameObject* card = Child(e, root, "Card", {0, 0}, {900, 1180});
    card->AddComponent<engine::Image>()->sprite = "ui/panel";

    overlay->title = Label(Child(e, card, "Title", {0, 470}, {760, 110}), look.title, 64, true, ink);
    // Without a sprite no Picture object is made and overlay->picture stays null, so code using it
    // has to check.
    if (!look.pictureSprite.empty()) {
        overlay->picture = Child(e, card, "Picture", {0, 90}, {720, 520})->AddComponent<engine::Image>();
        overlay->picture->sprite = look.pictureSprite;
        overlay->picture->raycastTarget = false;
    }
    overlay->body = Label(Child(e, card, "Body", {0, -300}, {800, 240}), look.body, 44, false, ink);

    engine::GameObject* close = Child(e, card, "CloseButton", {385, 525}, {120, 120});
    close->AddComponent<engine::Image>()->sprite = "ui/button-round";
    overlay->closeButton = close->AddComponent<engine::Button>();
    Label(Child(e, close, "Label", {0, 0}, {120, 120}), "X", 56, true, ink);
    engine::Ref<ServiceOverlay> self(overlay);
    // The listener captures a Ref rather than the bare pointer and calls Close only while Get
    // still returns the overlay.
    overlay->closeButton->AddListener([self] {
        if (ServiceOverlay* o = self.Get()) o->Close();
    });

    if (look.keepAcrossLoads) root->DontDestroyOnLoad();
    return overlay;
}

void ServiceOverlay::Update(float) {
    if (closing || !GetEngine().GetInput().GetKeyDown(engine::Key::Escape)) return;
    // Of several overlays only the one on top answers; one that has just come
    // up by itself holds its keys as it holds its taps.
    const engine::GameObject* top = engine::UiRaycast(GetEngine(), {0, 0});
    // Climbs from the hit object to its topmost ancestor, for example Label, CloseButton, Card,
    // root. If the raycast hits nothing, root stays null, differs from gameObject, and the return
    // below is taken before *top is read.
    const engine::GameObject* root = top;
    while (root && root->Parent()) root = root->Parent();
    if (root != gameObject || engine::ShowGuard::HoldingAbove(*top)) return;
    // Going through the button keeps one path for key and tap: its listener calls Close.
    if (closeButton && closeButton->CanActivate()) closeButton->Click();
}

void ServiceOverlay::Close() {
    if (closing) return;
    closing = true;
    // The callback moves to a local and the overlay is already marked closing, so onClose may call
    // Close or Dismiss again without effect, and the call after Destroy reads no member.
    std::function<void()> fn = std::move(onClose);
    onClose = nullptr;
    GetEngine().Destroy(gameObject);
    if (fn) fn();
}

void ServiceOverlay::Dismiss() {
    if (closing) return;
    closing = true;
    onClose = nullptr;
    GetEngine().Destroy(gameObject);
}
