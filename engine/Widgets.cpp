#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/InputField.h"
#include "engine/ShowGuard.h"
#include "engine/Toggle.h"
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
    if (isOn == value) return;
    isOn = value;
    if (!notify) return;
    auto handlers = onValueChanged;
    for (auto& h : handlers) h(isOn);
}

void ShowGuard::OnEnable() { shownAt = GetEngine().GetTime().unscaledTime; }

bool ShowGuard::Holding() const {
    if (!IsActiveAndEnabled() || shownAt < 0) return false;
    return GetEngine().GetTime().unscaledTime - shownAt < seconds;
}

const ShowGuard* ShowGuard::HoldingAbove(const GameObject& o) {
    for (const GameObject* at = &o; at; at = at->Parent())
        if (const ShowGuard* g = at->GetComponent<ShowGuard>(); g && g->Holding()) return g;
    return nullptr;
}

std::string InputField::Sanitize(std::string_view s) { return utf8::StripControls(s); }
size_t InputField::CountCodePoints(std::string_view s) { return utf8::CountCodePoints(s); }
std::string_view InputField::PrefixCodePoints(std::string_view s, size_t n) { return utf8::Prefix(s, n); }

void InputField::SetText(std::string_view value) {
    std::string clean = Sanitize(value);
    if (characterLimit > 0) clean = std::string(utf8::Prefix(clean, static_cast<size_t>(characterLimit)));
    if (clean == text) return;
    text = std::move(clean);
    if (onValueChanged) onValueChanged(text);
}

void InputField::Type(std::string_view typed) {
    if (!CanActivate()) return;
    std::string clean = Sanitize(typed);
    if (characterLimit > 0) {
        size_t have = utf8::CountCodePoints(text);
        size_t room = have >= static_cast<size_t>(characterLimit) ? 0 : characterLimit - have;
        clean = std::string(utf8::Prefix(clean, room));
    }
    if (clean.empty()) return;
    text += clean;
    if (onValueChanged) onValueChanged(text);
}

void InputField::Backspace() {
    if (!CanActivate() || text.empty()) return;
    // Step back over continuation bytes to the start of the last character.
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.erase(end);
    if (onValueChanged) onValueChanged(text);
}

}  // namespace engine
