/*
 * Walks the player through the tutorial one step at a time. NextText raises currentTextInt, and
 * TutorialCheck changes the board picture, the hand and the two buttons for that number. A step
 * only changes what differs from the one before, so the picture comes out right only when the
 * steps run in order. Start types text 0 after a short wait, and step 13 runs as a timed sequence
 * that drives Update through rotateDice. Parts left unassigned are skipped.
 */
#include "ui/TutorialManager.h"

#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Random.h"
#include "game/PrefKeys.h"
#include "ui/TypeWriterText.h"

namespace {
void Show(engine::GameObject* o, bool show) {
    if (o) o->SetActive(show);
}
}  // namespace

void TutorialManager::Start() {
    // Opened from a paused match the time scale may still be 0, and every
    // wait here would hold forever.
    GetEngine().SetTimeScale(1);
    StartSequence(DelayedIntro());
}

void TutorialManager::Update(float) {
    if (!rotateDice || diceFaces.empty()) return;
    SetDiceFace(GetRandom().Range(0, static_cast<int>(diceFaces.size())));
    // The tumble is seen frame by frame, also when time is skipped ahead.
    GetEngine().RequestFrames();
}

engine::Sequence TutorialManager::DelayedIntro() {
    co_await engine::WaitForSeconds(0.5);
    // A step taken during the wait has put up its own text already; typing
    // the intro over it would leave two typings fighting over one label.
    if (currentTextInt != 0) co_return;
    // The counter is still 0 here, so the size test fails only for an empty list, and then the
    // label is left alone.
    if (typeWriterText && currentTextInt < static_cast<int>(instructionTextData.size()))
        typeWriterText->AnimateTextFromTutorial(instructionTextData[currentTextInt]);
}

// The counter moves before the check because ShowStepText reads currentTextInt, not the number
// passed to TutorialCheck. Past 14 it keeps counting, but the switch does nothing.
void TutorialManager::NextText() {
    currentTextInt += 1;
    TutorialCheck(currentTextInt);
}

void TutorialManager::ShowStepText() {
    if (!typeWriterText) return;
    if (currentTextInt < 0 || currentTextInt >= static_cast<int>(instructionTextData.size())) {
        engine::Log::Warning("TutorialManager: no instruction text for step ", currentTextInt);
        // Typing an empty text also stops the typing under way and clears the label, so the last
        // step's words do not stay beside the new picture.
        typeWriterText->SkipToNextText("");
        return;
    }
    typeWriterText->SkipToNextText(instructionTextData[currentTextInt]);
}

void TutorialManager::HandTo(engine::Transform* target, float x) {
    if (!hand || !target) return;
    hand->Owner().SetParent(&target->Owner());
    // Read after the change of parent: only x is set, and y stays as it stands under the new
    // parent.
    engine::Vec2 p = hand->AnchoredPosition();
    hand->SetAnchoredPosition({x, p.y});
}

void TutorialManager::SetDiceFace(int face) {
    // A face outside the list leaves the sprite as it is; with four faces, asking for face 5 keeps
    // the last one drawn.
    if (!diceObject || face < 0 || face >= static_cast<int>(diceFaces.size())) return;
    if (auto* image = diceObject->GetComponent<engine::Image>()) image->sprite = diceFaces[face];
}

void TutorialManager::SetDiceInteractable(bool value) {
    if (!diceObject) return;
    if (auto* b = diceObject->GetComponent<engine::Button>()) b->interactable = value;
}

void TutorialManager::SetNextInteractable(bool value) {
    if (!buttonObject) return;
    if (auto* b = buttonObject->GetComponent<engine::Button>()) b->interactable = value;
}

void TutorialManager::PlayNextClip(const char* clip) {
    if (!buttonObject) return;
    if (auto* a = buttonObject->GetComponent<engine::Animation>()) a->Play(clip);
}

void TutorialManager::TutorialCheck(int textInt) {
    switch (textInt) {
        case 1:
            ShowStepText();
            HandTo(playerButton, 300);
            Show(boardBaseObject, true);
            Show(numbersObject, true);
            Show(directionLineObject, true);
            Show(gridObject, true);
            break;
        case 2:
            ShowStepText();
            Show(startObject, true);
            break;
        case 3:
            ShowStepText();
            Show(playersPoolObject, true);
            break;
        case 4:
            ShowStepText();
            Show(playersPoolObject, false);
            Show(startObject, false);
            Show(primesObject, true);
            break;
        case 5:
            ShowStepText();
            Show(primesObject, false);
            Show(startObject, true);
            Show(squaresObject, true);
            break;
        case 6:
            ShowStepText();
            Show(diceObject, true);
            // The die is only on display here; its button stays off until step 12.
            SetDiceInteractable(false);
            Show(primesObject, true);
            Show(squaresObject, true);
            PlayNextClip("shiftup");
            break;
        case 7:
            ShowStepText();
            Show(diceObject, false);
            PlayNextClip("shiftdown");
            break;
        case 8:
            ShowStepText();
            Show(titleObject, false);
            Show(playersPoolObject, true);
            Show(normalHome, true);
            break;
        case 9:
            ShowStepText();
            Show(normalHome, false);
            Show(twistHome, true);
            break;
        case 10:
            ShowStepText();
            Show(laddersObject, true);
            break;
        case 11:
            ShowStepText();
            Show(snakesObject, true);
            break;
        case 12:
            Show(normalHome, true);
            Show(twistHome, false);
            ShowStepText();
            HandTo(diceButton, 120);
            PlayNextClip("shiftup");
            Show(diceObject, true);
            // Next goes off as the die comes on, so the step waits for the roll. DiceInstruction
            // turns next on again.
            SetNextInteractable(false);
            SetDiceInteractable(true);
            break;
        case 13:
            // No text is shown yet: step 12's words stay up until the tumble ends.
            StartSequence(DiceInstruction());
            break;
        case 14:
            // A failed write is only logged, and the match opens all the same.
            if (!Prefs().SetInt(PrefKeys::TutorialShown, 1))
                engine::Log::Warning("TutorialManager: could not store that the tutorial was shown");
            GetEngine().LoadScene("SampleScene");
            break;
        default:
            break;
    }
}

// Update tumbles the faces for the first second; then the six and the text appear, and 1.5 seconds
// later, at 2.5 in all, the die goes and next works again.
engine::Sequence TutorialManager::DiceInstruction() {
    rotateDice = true;
    SetDiceInteractable(false);
    co_await engine::WaitForSeconds(1.0);
    // Cleared before face 5 is set, or Update would draw a random face over it.
    rotateDice = false;
    // The hand moves to the parent of playerButton; without a button or a parent it stays where it
    // is.
    engine::GameObject* row = playerButton ? playerButton->Owner().Parent() : nullptr;
    HandTo(row ? &row->transform : nullptr, 300);
    SetDiceFace(5);
    ShowStepText();
    co_await engine::WaitForSeconds(1.5);
    PlayNextClip("shiftdown");
    Show(diceObject, false);
    SetNextInteractable(true);
}
