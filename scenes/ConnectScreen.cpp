/*
 * Builds the online connect screen from widgets and hands the parts that change later to
 * ConnectScene through its pointer fields. Button presses go the other way, into the screen's room
 * methods or to the main menu through UIManager. The layout has three layers: a safe area for the
 * title, name and way back, the canvas for the code and the choices, and a separate canvas for the
 * reconnect overlay. The nickname field, the create code field and the overlay start hidden.
 */
#include "scenes/ConnectScreen.h"

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Text.h"
#include "online/ConnectScene.h"
#include "online/MultiplayerGameManager.h"
#include "scenes/ScreenWidgets.h"
#include "ui/UIManager.h"

using namespace screens;
using engine::Vec2;

namespace {

engine::InputField* CodeField(engine::Engine& e, const char* name, engine::GameObject* parent, Vec2 at,
                              const char* placeholder) {
    engine::Image* box = Picture(e, name, parent, "ui/input-field", at, {420, 120});
    auto* field = box->gameObject->AddComponent<engine::InputField>();
    field->placeholder = placeholder;
    field->characterLimit = 12;
    return field;
}

}  // namespace

void BuildConnectScreen(engine::Engine& e, ConnectScene& screen, engine::GameObject* canvas, UIManager* ui) {
    // Without a canvas nothing is built and the pointers in screen stay as they were.
    if (!canvas) return;
    Background(e, "Background", canvas, "ui/background");
    // The title and the player's name hang from the top of the safe area,
    // the way back stands on its bottom; the rest keeps to the middle.
    engine::GameObject* safe = Filling(Node(e, "SafeArea", canvas, {0, 0}, engine::Canvas::ReferenceSize), true);
    Anchored(Label(e, "Title", safe, "Play online", {0, 0}, {1000, 110}, 84, palette::Ink, true)->gameObject,
             anchors::Top, {0, -200});
    screen.nameText = Label(e, "Name", safe, "", {0, 0}, {1000, 70}, 48);
    Anchored(screen.nameText->gameObject, anchors::Top, {0, -310});
    screen.choiceText = Label(e, "Choice", safe, "", {0, 0}, {1000, 60}, 40, palette::Muted);
    Anchored(screen.choiceText->gameObject, anchors::Top, {0, -380});
    // The nickname field shows the stored nickname; the name played under is the stored username.
    engine::Image* nick = Picture(e, "NickName", canvas, "ui/input-field", {0, 470}, {600, 100});
    screen.InputField = nick->gameObject->AddComponent<engine::InputField>();
    screen.InputField->interactable = false;
    nick->gameObject->SetActive(false);

    screen.statusText = Label(e, "Status", canvas, "", {0, 440}, {1000, 140}, 52, palette::Ink, true);

    // The room code, large enough to read aloud across a table.
    engine::GameObject* code = Picture(e, "RoomCode", canvas, "ui/panel", {0, 200}, {820, 300})->gameObject;
    Label(e, "Caption", code, "Room code", {0, 95}, {760, 60}, 42, palette::Muted);
    screen.codeText = Label(e, "Code", code, "", {0, -5}, {760, 150}, 120, palette::Ink, true);
    // The button keeps a plain pointer to screen, so the screen object must outlive the buttons
    // built here.
    TextButton(e, "CopyButton", code, "Copy code", {0, -215}, {340, 90}, [s = &screen] { s->CopyRoomCode(); });
    // The panel and not the text is handed over: caption, code and copy button are its children
    // and show or hide together.
    screen.codePanel = code;

    // The three ways in, hidden while connecting and while in a room.
    engine::GameObject* choices = Node(e, "Choices", canvas, {0, -220}, {1000, 700});
    // This field holds the whole group of choices, not one button, so switching it off hides them
    // together.
    screen.connectButton = choices;
    TextButton(e, "RandomButton", choices, "Play a random room", {0, 270}, {760, 140},
               [s = &screen] { s->JoinRandomRoom(); });
    screen.createRoomNameText = CodeField(e, "CreateCode", choices, {-200, 90}, "Any code");
    // Its row at height 90 is taken by the wide Create button, so the field is built for the
    // screen but kept out of sight.
    screen.createRoomNameText->gameObject->SetActive(false);
    TextButton(e, "CreateButton", choices, "Create a room", {0, 90}, {760, 140}, [s = &screen] { s->CreateRoom(); });
    screen.customRoomNameText = CodeField(e, "JoinCode", choices, {-180, -110}, "Room code");
    TextButton(e, "JoinButton", choices, "Join", {230, -110}, {330, 140}, [s = &screen] { s->JoinCustomRoom(); });
    Label(e, "Hint", choices, "Create a room and tell your friends its code, or type theirs.", {0, -230},
          {1000, 60}, 34, palette::Muted);

    // The pointer ui is captured by value and may be null; pressing the button then does nothing.
    Anchored(TextButton(e, "BackButton", safe, "Back", {0, 0}, {420, 120}, [ui] {
        if (ui) ui->GoToMainMenu();
    })->gameObject, anchors::Bottom, {0, 160});

    // Over the board: the link dropped during the match.
    engine::GameObject* overlayCanvas = MakeCanvas(e, "ReconnectCanvas", 30);
    // The overlay stands on a canvas of its own, so it does not go away when the connect screen's
    // canvas is switched off.
    engine::GameObject* overlay = ModalLayer(e, "ReconnectOverlay", overlayCanvas);
    Picture(e, "Box", overlay, "ui/panel", {0, 0}, {820, 420});
    screen.reconnectText = Label(e, "Text", overlay, "Reconnecting...", {0, 80}, {760, 120}, 56, palette::Ink, true);
    engine::Button* menu = TextButton(e, "MenuButton", overlay, "Main menu", {0, -90}, {480, 130}, [ui] {
        if (ui) ui->GoToMainMenu();
    });
    screen.reconnectMenuButton = menu->gameObject;
    screen.reconnectOverlay = overlay;
    overlay->SetActive(false);
}
