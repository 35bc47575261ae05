#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Sequence.h"

namespace engine {
class Text;
}

// Types a text onto the label of its own object, one character every
// LetterDelay seconds of game time. Characters are whole code points, so a
// label never ends inside a UTF-8 sequence.
class TypeWriterText : public engine::Component {
public:
    static constexpr double LetterDelay = 0.03;

    engine::Text* textBox = nullptr;

    void Awake() override;

    // Sets the label to the first 0, 1, ..., n characters of t, one step per
    // LetterDelay; the full text stands after n steps, and the sequence ends
    // one step later.
    engine::Sequence AnimateText(std::string t);
    // Cuts off whatever is being typed here and types t from its first letter.
    void SkipToNextText(const std::string& t);
    // Types t without stopping a typing already under way.
    void AnimateTextFromTutorial(const std::string& t);
};
