/*
 * Carries out what the widgets do on input: clicks, toggling, text editing and a guard that times
 * how long its object has been shown uncovered. Typing and deleting share one path: check
 * CanActivate, drop a full selection, alter text and caret, then call Changed, which notifies and
 * repairs the caret. The caret is a byte offset into UTF-8 text and moves by whole code points.
 * The guard restarts its clock in each frame that finds its middle covered, until the wait has
 * once run out.
 */
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/InputField.h"
#include "engine/ShowGuard.h"
#include "engine/Toggle.h"
#include "engine/UiRaycast.h"
#include "engine/Utf8.h"

namespace engine {

bool Button::Click() {
    if (!CanActivate()) return false;
    // A handler may add or remove handlers (or load a scene); run a copy.
    auto handlers = onClick;
    for (auto& h : handlers) h();
    return true;
}

void Toggle::SetIsOn(bool value, bool notify) {
    // Besides sparing the handlers, this stops a handler that sets the same value again from
    // recursing, since isOn is stored before they run.
    if (isOn == value) return;
    isOn = value;
    if (!notify) return;
    auto handlers = onValueChanged;
    for (auto& h : handlers) h(isOn);
}

void ShowGuard::OnEnable() { shownAt = GetEngine().GetTime().unscaledTime; }

void ShowGuard::Update(float) {
    const double now = GetEngine().GetTime().unscaledTime;
    // Once the wait has run out, later cover no longer restarts it; being enabled again does.
    if (now - shownAt >= seconds) return;
    const Transform& t = *transform;
    // The rectangle's centre in local space, where the pivot is the origin: pivot (0, 0) and size
    // (200, 100) give (100, 50).
    Vec2 middle = t.WorldMatrix().Apply({(0.5f - t.pivot.x) * t.size.x, (0.5f - t.pivot.y) * t.size.y});
    const GameObject* top = UiRaycast(GetEngine(), middle);
    bool covered = top != nullptr;
    // A hit on this object or one of its descendants is not cover, and neither is no hit at all.
    for (const GameObject* at = top; at; at = at->Parent())
        if (at == gameObject) covered = false;
    if (covered) shownAt = now;
}

bool ShowGuard::Holding() const {
    if (!IsActiveAndEnabled() || shownAt < 0) return false;
    return GetEngine().GetTime().unscaledTime - shownAt < seconds;
}

// Nearest first: a guard on o itself wins over an ancestor's, and one that is not holding is
// passed over.
const ShowGuard* ShowGuard::HoldingAbove(const GameObject& o) {
    for (const GameObject* at = &o; at; at = at->Parent())
        if (const ShowGuard* g = at->GetComponent<ShowGuard>(); g && g->Holding()) return g;
    return nullptr;
}

std::string InputField::Sanitize(std::string_view s) { return utf8::StripControls(s); }
size_t InputField::CountCodePoints(std::string_view s) { return utf8::CountCodePoints(s); }
std::string_view InputField::PrefixCodePoints(std::string_view s, size_t n) { return utf8::Prefix(s, n); }

void InputField::Changed() {
    if (onValueChanged) onValueChanged(text);
    // A handler may cut the text back (a byte limit): the caret stays inside it, on a boundary.
    if (caret > text.size()) caret = text.size();
    while (caret > 0 && caret < text.size() && utf8::IsContinuation(static_cast<unsigned char>(text[caret]))) --caret;
}

void InputField::SetText(std::string_view value) {
    std::string clean = Sanitize(value);
    if (characterLimit > 0) clean = std::string(utf8::Prefix(clean, static_cast<size_t>(characterLimit)));
    allSelected = false;
    // Unchanged text still moves the caret to the end but runs no handler.
    if (clean == text) {
        caret = text.size();
        return;
    }
    text = std::move(clean);
    caret = text.size();
    Changed();
}

// Returns true when the whole text was marked and has been removed; the caller must then see that
// Changed runs, as this does not call it.
bool InputField::DropSelection() {
    if (!AllSelected()) {
        allSelected = false;
        return false;
    }
    text.clear();
    caret = 0;
    allSelected = false;
    return true;
}

void InputField::Type(std::string_view typed) {
    if (!CanActivate()) return;
    std::string clean = Sanitize(typed);
    if (clean.empty()) return;
    // The selection goes before the room is counted, so typing over a full field replaces its
    // text.
    bool dropped = DropSelection();
    if (characterLimit > 0) {
        size_t have = utf8::CountCodePoints(text);
        // The subtraction is unsigned, so text over the limit needs its own case: limit 5 with 7
        // present would wrap to a huge number.
        size_t room = have >= static_cast<size_t>(characterLimit) ? 0 : characterLimit - have;
        clean = std::string(utf8::Prefix(clean, room));
    }
    if (clean.empty()) {
        if (dropped) Changed();
        return;
    }
    text.insert(caret, clean);
    caret += clean.size();
    Changed();
}

namespace {

// The start of the character that ends at byte `at`.
size_t PreviousBoundary(const std::string& s, size_t at) {
    if (at == 0) return 0;
    size_t p = at - 1;
    while (p > 0 && utf8::IsContinuation(static_cast<unsigned char>(s[p]))) --p;
    return p;
}

// The byte just past the character that starts at `at`: a two-byte character at 0 gives 2. At the
// end it stays at the size.
size_t NextBoundary(const std::string& s, size_t at) {
    if (at >= s.size()) return s.size();
    size_t p = at + 1;
    while (p < s.size() && utf8::IsContinuation(static_cast<unsigned char>(s[p]))) ++p;
    return p;
}

}  // namespace

void InputField::Backspace() {
    if (!CanActivate()) return;
    if (DropSelection()) {
        Changed();
        return;
    }
    if (caret == 0) return;
    size_t from = PreviousBoundary(text, caret);
    text.erase(from, caret - from);
    caret = from;
    Changed();
}

void InputField::Delete() {
    if (!CanActivate()) return;
    if (DropSelection()) {
        Changed();
        return;
    }
    if (caret >= text.size()) return;
    text.erase(caret, NextBoundary(text, caret) - caret);
    Changed();
}

void InputField::CaretLeft() {
    // With the whole text marked, Left lands at its start, as in any text box.
    if (AllSelected()) caret = 0;
    else caret = PreviousBoundary(text, caret);
    allSelected = false;
}

void InputField::CaretRight() {
    if (AllSelected()) caret = text.size();
    else caret = NextBoundary(text, caret);
    allSelected = false;
}

void InputField::CaretHome() {
    caret = 0;
    allSelected = false;
}

void InputField::CaretEnd() {
    caret = text.size();
    allSelected = false;
}

void InputField::SelectAll() {
    allSelected = !text.empty();
    caret = text.size();
}

// Measures the text before each character boundary and keeps the boundary closest to x, which
// counts from the start of the text. The strict comparison gives a tie to the earlier boundary.
void InputField::PlaceCaretAt(float x, const Measure& measure) {
    allSelected = false;
    const float size = TextFontSize();
    // Without a measure from the drawing layer, an average letter width.
    auto width = [&](std::string_view part) {
        // With size 20, three characters are taken as 33 units wide.
        return measure ? measure(part, size, false) : 0.55f * size * static_cast<float>(utf8::CountCodePoints(part));
    };
    size_t best = 0;
    float bestDistance = x < 0 ? -x : x;
    for (size_t at = NextBoundary(text, 0); at <= text.size() && !text.empty();) {
        float d = width(std::string_view(text).substr(0, at)) - x;
        if (d < 0) d = -d;
        if (d < bestDistance) {
            bestDistance = d;
            best = at;
        }
        // This ends the loop: NextBoundary returns the size again once there, so the loop
        // condition alone would stay true.
        if (at == text.size()) break;
        at = NextBoundary(text, at);
    }
    caret = best;
}

float InputField::TextInset() const { return transform->size.y * 0.22f; }
float InputField::TextFontSize() const { return transform->size.y * 0.46f; }

}  // namespace engine
