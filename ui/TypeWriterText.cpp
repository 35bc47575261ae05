#include "ui/TypeWriterText.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "engine/Utf8.h"

void TypeWriterText::Awake() {
    textBox = gameObject->GetComponent<engine::Text>();
    if (!textBox) engine::Log::Warning("TypeWriterText: no Text on '", gameObject->Name(), "'");
}

engine::Sequence TypeWriterText::AnimateText(std::string t) {
    // Controls and broken bytes never reach the label.
    const std::string shown = engine::utf8::StripControls(t);
    size_t end = 0;
    for (;;) {
        if (textBox) textBox->text.assign(shown, 0, end);
        co_await engine::WaitForSeconds(LetterDelay);
        if (end >= shown.size()) break;
        engine::utf8::Next(shown, end);
    }
}

void TypeWriterText::SkipToNextText(const std::string& t) {
    // Only typing runs on this display, so stopping all of it stops the typing.
    StopAllSequences();
    StartSequence(AnimateText(t));
}

void TypeWriterText::AnimateTextFromTutorial(const std::string& t) { StartSequence(AnimateText(t)); }
