/*
 * Builds the name entry screen under one canvas: the picture and labels, a text field, a confirm
 * button and two hidden layers. NameManager is the hub: it receives pointers to the field and both
 * layers, and the two buttons do nothing but call it. The builder only wires these parts together,
 * so what happens to the typed name is decided in the manager.
 */
#include "scenes/EnterNameScene.h"

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Text.h"
#include "scenes/ScreenWidgets.h"
#include "ui/CircleTest.h"
#include "ui/NameManager.h"

namespace {

using engine::Vec2;
using namespace screens;

void BuildEnterName(engine::Engine& e) {
    engine::GameObject* canvas = MakeCanvas(e, "Canvas");
    Background(e, "Background", canvas, "ui/background");
    Picture(e, "Logo", canvas, "ui/logo", {0, 560}, {760, 380});
    Label(e, "Title", canvas, "Snakes & Ladders", {0, 300}, {1000, 110}, 84, palette::Ink, true);
    Label(e, "Question", canvas, "What should we call you?", {0, 140}, {1000, 80}, 52);

    engine::Image* fieldBox = Picture(e, "NameField", canvas, "ui/input-field", {0, 0}, {800, 130});
    auto* field = fieldBox->gameObject->AddComponent<engine::InputField>();
    field->placeholder = "Your name";
    field->SetFocused(true);
    Label(e, "Hint", canvas, "Up to 16 letters. Your token carries this name.", {0, -110}, {900, 60}, 34,
          palette::Muted);

    // Created ahead of the buttons because their handlers copy this pointer. The manager must live
    // as long as they do; all of them sit under the same canvas.
    engine::GameObject* managerObject = e.CreateObject("NameManager", canvas);
    auto* manager = managerObject->AddComponent<NameManager>();
    manager->nameField = field;
    TextButton(e, "ConfirmButton", canvas, "Let's play", {0, -300}, {560, 140},
               [manager] { manager->ValidateUsernameAndProceed(); });

    // Shown when nothing but spaces was typed; OK closes it again.
    engine::GameObject* prompt = ModalLayer(e, "BlankNamePrompt", canvas);
    Picture(e, "Box", prompt, "ui/panel", {0, 0}, {820, 460});
    Label(e, "Message", prompt, "Please type a name first: spaces alone do not count.", {0, 70}, {740, 200}, 46);
    TextButton(e, "OkButton", prompt, "OK", {0, -130}, {320, 120}, [manager] { manager->CloseBlankNamePrompt(); });
    // The box, message and button are children of the prompt, so this one switch hides or shows
    // them together.
    prompt->SetActive(false);
    manager->blankNamePrompt = prompt;

    // Covers the screen while the menu loads, with a ring that counts down.
    engine::GameObject* loading = ModalLayer(e, "LoadingPanel", canvas);
    Label(e, "Message", loading, "Loading...", {0, -180}, {800, 90}, 56, palette::Paper, true);
    engine::Image* ring = Picture(e, "Ring", loading, "ui/ring", {0, 60}, {240, 240}, palette::Accent);
    ring->fillMethod = engine::Image::FillMethod::Radial;
    ring->gameObject->AddComponent<CircleTest>()->totalTime = 30;
    loading->SetActive(false);
    // Like the prompt, this is set after the confirm handler is wired, so the builder must finish
    // before a tap can reach the manager.
    manager->loadingPanel = loading;
}

}  // namespace

void RegisterEnterNameScene(engine::Engine& e) { e.RegisterScene("EnterName", BuildEnterName); }
