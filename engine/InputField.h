#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/Selectable.h"

namespace engine {

// A one-line text input. What the player types is filtered: control
// characters never enter the text, and characterLimit counts whole
// characters (code points), never cutting inside a UTF-8 sequence.
class InputField : public Selectable {
public:
    std::string placeholder;
    int characterLimit = 0;  // 0: no limit

    const std::string& GetText() const { return text; }
    // Sets the text as a program would (still filtered and limited).
    void SetText(std::string_view value);
    // Typing: appends at the end, as far as the limit allows.
    void Type(std::string_view utf8);
    void Backspace();
    bool IsFocused() const { return focused; }
    void SetFocused(bool f) { focused = f; }
    void Activate() override {
        if (CanActivate()) focused = true;
    }
    std::function<void(const std::string&)> onValueChanged;

    // Keeps printable text: drops control characters (C0, DEL, C1, line and
    // paragraph separators) and replaces invalid UTF-8 with U+FFFD.
    static std::string Sanitize(std::string_view utf8);
    static size_t CountCodePoints(std::string_view utf8);
    // The first n code points of valid UTF-8.
    static std::string_view PrefixCodePoints(std::string_view utf8, size_t n);

private:
    std::string text;
    bool focused = false;
};

}  // namespace engine
