#include "ui/NameManager.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Utf8.h"
#include "game/PrefKeys.h"

bool NameManager::IsBlank(std::string_view name) { return engine::utf8::Trim(name).empty(); }

std::string NameManager::FitName(std::string_view text) {
    std::string_view fit = engine::utf8::Prefix(text, MaxNameCharacters);
    // Step back by whole characters until the bytes fit as well.
    size_t n = engine::utf8::CountCodePoints(fit);
    while (fit.size() > MaxNameBytes && n > 0) fit = engine::utf8::Prefix(fit, --n);
    return std::string(fit);
}

void NameManager::Awake() {
    if (!nameField) {
        engine::Log::Warning("NameManager: no name field on '", gameObject->Name(), "'");
        return;
    }
    nameField->characterLimit = MaxNameCharacters;
    // The field counts characters; wide characters are also held to the byte limit.
    engine::InputField* field = nameField;
    nameField->onValueChanged = [field](const std::string& value) {
        if (value.size() > MaxNameBytes) field->SetText(FitName(value));
    };
}

void NameManager::Update(float) {
    const engine::Input& input = GetEngine().GetInput();
    // The key that opened or closed the prompt in this frame has done its work.
    if (promptChangedFrame == GetEngine().GetTime().frameCount) return;
    if (blankNamePrompt && blankNamePrompt->ActiveSelf()) {
        if (input.GetKeyDown(engine::Key::Return) || input.GetKeyDown(engine::Key::Escape)) CloseBlankNamePrompt();
        return;
    }
    if (nameField && nameField->IsFocused() && input.GetKeyDown(engine::Key::Return)) ValidateUsernameAndProceed();
}

void NameManager::CloseBlankNamePrompt() {
    if (!blankNamePrompt || !blankNamePrompt->ActiveSelf()) return;
    blankNamePrompt->SetActive(false);
    promptChangedFrame = GetEngine().GetTime().frameCount;
    if (nameField) nameField->SetFocused(true);
}

void NameManager::ValidateUsernameAndProceed() {
    if (!nameField) return;
    // Once the menu is on its way, a second confirm has nothing left to do.
    if (GetEngine().IsSceneLoadPending()) return;
    const std::string typed = FitName(nameField->GetText());
    if (IsBlank(typed)) {
        if (blankNamePrompt) {
            blankNamePrompt->SetActive(true);
            promptChangedFrame = GetEngine().GetTime().frameCount;
            // While the prompt covers it the field takes no typing.
            nameField->SetFocused(false);
        }
        return;
    }
    // The check trims; the stored name is what was typed, blanks and all.
    if (!Prefs().SetString(PrefKeys::Username, typed))
        engine::Log::Warning("NameManager: the name could not be stored; the menu opens without it");
    engine::Log::Print("Username: ", engine::Log::Escape(Prefs().GetString(PrefKeys::Username)));
    if (loadingPanel) loadingPanel->SetActive(true);
    GetEngine().LoadSceneAsync("MainMenu");
}
