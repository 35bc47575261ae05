#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/Selectable.h"

namespace engine {

// A one-line text input. What the player types is filtered: control
// characters never enter the text, and characterLimit counts whole
// characters (code points), never cutting inside a UTF-8 sequence.
// Editing happens at a caret that moves by whole characters; select-all
// marks the whole text, which the next typing, Backspace or Delete replaces.
class InputField : public Selectable {
public:
    // The width of a text at a font size, in the UI's logical units.
    using Measure = std::function<float(std::string_view utf8, float fontSize, bool bold)>;

    std::string placeholder;
    int characterLimit = 0;  // 0: no limit

    const std::string& GetText() const { return text; }
    // Sets the text as a program would (still filtered and limited); the caret goes to its end.
    void SetText(std::string_view value);
    // Typing: inserts at the caret (over the selection), as far as the limit allows.
    void Type(std::string_view utf8);
    // Removes the character before the caret, or the selection.
    void Backspace();
    // Removes the character after the caret, or the selection.
    void Delete();
    void CaretLeft();
    void CaretRight();
    void CaretHome();
    void CaretEnd();
    void SelectAll();
    // The caret's place: a byte offset into the text, always on a character boundary.
    size_t Caret() const { return caret; }
    bool AllSelected() const { return allSelected && !text.empty(); }
    // Puts the caret on the character boundary nearest to x, measured in
    // logical units from the left edge of the text as it is drawn.
    void PlaceCaretAt(float x, const Measure& measure);

    // Where the field draws its own text: the inset from its left edge and
    // the font size, both in logical units, from the field's height.
    float TextInset() const;
    float TextFontSize() const;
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
    void Changed();
    // Removes the selection; true if there was one.
    bool DropSelection();

    std::string text;
    size_t caret = 0;
    bool allSelected = false;
    bool focused = false;
};

}  // namespace engine
