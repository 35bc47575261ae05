#include "economy/EconomyContent.h"

#include <string>

#include "economy/TicketScatterer.h"
#include "economy/TicketTracker.h"
#include "economy/Tickets.h"
#include "engine/Animation.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"

using engine::AnimationClip;
using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace economy {

namespace {

constexpr const char* TicketTemplate = "Ticket";
constexpr Vec2 TicketWorldSize{0.46f, 0.3f};
// Tickets lie over the squares and the snakes, level with the tokens.
constexpr int TicketSortingOrder = 10;

// The counter hangs from the top of the safe area, right of the finish
// block, in the strip between the player panels and the board.
constexpr Vec2 HolderPosition{400, -355};
constexpr Vec2 HolderSize{220, 84};
constexpr Vec2 IconOffset{-58, 0};

// The match camera's usual place, for a scatterer built before the camera.
constexpr Vec2 MatchCameraPosition{0, -0.5f};
constexpr float MatchPixelsPerUnit = 100;

const Color Ink{0.16f, 0.13f, 0.22f, 1};
const Color Light{1, 1, 1, 1};

GameObject* Ui(engine::Engine& e, const char* name, GameObject* parent, Vec2 position, Vec2 size) {
    GameObject* o = e.CreateObject(name, parent);
    o->transform.size = size;
    o->transform.SetAnchoredPosition(position);
    return o;
}

engine::Image* Picture(GameObject* o, const char* sprite) {
    auto* image = o->AddComponent<engine::Image>();
    image->sprite = sprite;
    // The counter is only shown: taps go through it.
    image->raycastTarget = false;
    return image;
}

engine::Text* Label(engine::Engine& e, const char* name, GameObject* parent, Vec2 position, Vec2 size,
                    std::string text, float fontSize, Color color) {
    auto* t = Ui(e, name, parent, position, size)->AddComponent<engine::Text>();
    t->text = std::move(text);
    t->fontSize = fontSize;
    t->bold = true;
    t->color = color;
    return t;
}

// Pops in with a shake, holds long enough to be read, and fades away.
AnimationClip LowTicketsClip() {
    using P = AnimationClip::Property;
    AnimationClip clip;
    clip.name = "low_tickets";
    clip.Add(P::Alpha, {{0, 0}, {0.12f, 1}, {1.8f, 1}, {2.2f, 0}})
        .Add(P::ScaleX, {{0, 0.7f}, {0.12f, 1.08f}, {0.22f, 1}})
        .Add(P::ScaleY, {{0, 0.7f}, {0.12f, 1.08f}, {0.22f, 1}})
        .Add(P::PositionX, {{0, 0}, {0.26f, 0}, {0.32f, -14}, {0.38f, 14}, {0.44f, -9}, {0.5f, 9}, {0.56f, 0}},
             true);
    return clip;
}

// Icon, balance and notice, shared by the HUD counter and the menu balance.
// The notice opens below the counter and reaches further left than right,
// so a counter near the screen's right edge keeps it on screen.
TicketTracker* FillTracker(engine::Engine& e, GameObject* o) {
    Picture(o, "ui/ticket-counter");
    Picture(Ui(e, "Icon", o, IconOffset, {76, 50}), "ui/ticket");
    engine::Text* count = Label(e, "Count", o, {34, 0}, {130, 70}, "0", 46, Ink);

    GameObject* notice = Ui(e, "LowTicketsNotice", o, {-100, -86}, {420, 72});
    notice->alpha = 0;
    Picture(notice, "ui/low-tickets");
    Label(e, "Text", notice, {0, 0}, {400, 60}, "Not enough tickets", 34, Light);
    auto* anim = notice->AddComponent<engine::Animation>();
    anim->AddClip(LowTicketsClip());

    auto* tracker = o->AddComponent<TicketTracker>();
    tracker->ticketDisplay = count;
    tracker->notifyLowTickets = anim;
    return tracker;
}

// The world point drawn where a UI element is seen by the match camera.
Vec2 WorldPointUnder(engine::Engine& e, const GameObject& ui) {
    Vec3 p = ui.transform.Position();
    Vec2 camera = MatchCameraPosition;
    float ppu = MatchPixelsPerUnit;
    if (GameObject* cam = e.FindWithTag("MainCamera")) {
        Vec3 c = cam->transform.Position();
        camera = {c.x, c.y};
        if (auto* component = cam->GetComponent<engine::Camera>())
            if (component->pixelsPerUnit > 0) ppu = component->pixelsPerUnit;
    }
    return {camera.x + p.x / ppu, camera.y + p.y / ppu};
}

void FillTicket(GameObject& root) {
    auto* sprite = root.AddComponent<engine::SpriteRenderer>();
    sprite->sprite = "ui/ticket";
    sprite->size = TicketWorldSize;
    sprite->sortingOrder = TicketSortingOrder;
    root.AddComponent<Tickets>();
}

}  // namespace

GameObject* BuildTicketsHolder(engine::Engine& e, GameObject* hudCanvas) {
    // It hangs from the top of the safe area, clear of a notch, in an area
    // of its own: the HUD's panel is hidden at times, the balance is not.
    // Placed for the screen as it is now, so the scatterer built next finds
    // the counter where it will be drawn; the layout keeps it so.
    GameObject* area = e.CreateObject("TicketsArea", hudCanvas);
    const engine::SafeInsets& insets = e.ScreenInsets();
    area->transform.size = {hudCanvas->transform.size.x - insets.left - insets.right,
                            hudCanvas->transform.size.y - insets.top - insets.bottom};
    area->transform.SetAnchoredPosition({(insets.left - insets.right) / 2, (insets.bottom - insets.top) / 2});
    area->transform.fill = engine::Transform::Fill::SafeArea;
    GameObject* holder = e.CreateObject(TicketScatterer::HolderName, area);
    holder->transform.anchor = {0.5f, 1.0f};
    holder->transform.size = HolderSize;
    holder->transform.SetAnchoredPosition(HolderPosition);
    FillTracker(e, holder);
    return holder;
}

GameObject* BuildTicketScatterer(engine::Engine& e, int ticketCount, bool laid) {
    if (ticketCount < 0) ticketCount = 0;
    if (laid) e.RegisterTemplate(TicketTemplate, FillTicket);

    GameObject* o = e.CreateObject(TicketScatterer::ObjectName);
    Vec2 at{MatchCameraPosition.x + (HolderPosition.x + IconOffset.x) / MatchPixelsPerUnit,
            MatchCameraPosition.y + (engine::Canvas::ReferenceSize.y / 2 + HolderPosition.y) / MatchPixelsPerUnit};
    auto* scatterer = o->AddComponent<TicketScatterer>();
    if (GameObject* holder = e.FindIncludingInactive(TicketScatterer::HolderName)) {
        GameObject* icon = holder->FindChild("Icon");
        engine::Ref<GameObject> seen(icon ? icon : holder);
        at = WorldPointUnder(e, *seen.Get());
        // The counter hangs from the screen's edge: it moves when the screen
        // changes shape, and the tickets' goal with it.
        scatterer->balanceSeenAt = [&e, seen](Vec2& point) {
            const GameObject* ui = seen.Get();
            if (!ui) return false;
            point = WorldPointUnder(e, *ui);
            return true;
        };
    }
    o->transform.localPosition = {at.x, at.y, TicketScatterer::TicketZ};

    scatterer->tickets.assign(static_cast<size_t>(ticketCount), 0);
    scatterer->availableTickets.resize(static_cast<size_t>(ticketCount));
    if (laid) scatterer->ticketObject = TicketTemplate;
    return o;
}

TicketTracker* BuildTicketBalance(engine::Engine& e, GameObject* parent) {
    GameObject* o = Ui(e, "TicketTracker", parent, {0, 0}, HolderSize);
    return FillTracker(e, o);
}

}  // namespace economy
