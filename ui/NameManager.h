#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Component.h"

namespace engine {
class GameObject;
class InputField;
}  // namespace engine

// The name-entry screen: checks the typed name, stores it and opens the menu.
class NameManager : public engine::Component {
public:
    // A name fits every label of the game at these sizes, and the room
    // service's nickname limit in bytes.
    static constexpr int MaxNameCharacters = 16;
    static constexpr size_t MaxNameBytes = 32;

    engine::InputField* nameField = nullptr;
    engine::GameObject* blankNamePrompt = nullptr;
    engine::GameObject* loadingPanel = nullptr;

    // Bound to the confirm button (and the Return key while typing).
    void ValidateUsernameAndProceed();
    // Bound to the prompt's OK (and Return or the back key while it shows):
    // hides the prompt and hands the keyboard back to the name field.
    void CloseBlankNamePrompt();

    // True when nothing but white space (Unicode-wide) was typed.
    static bool IsBlank(std::string_view name);
    // The longest start of text, in whole characters, within both limits.
    static std::string FitName(std::string_view text);

    void Awake() override;
    void Update(float deltaTime) override;

private:
    // The frame the prompt opened or closed in: the Return that did it does nothing more.
    uint64_t promptChangedFrame = 0;
};
