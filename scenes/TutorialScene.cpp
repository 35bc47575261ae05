#include "scenes/TutorialScene.h"

#include <cmath>
#include <string>

#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "engine/TextMesh.h"
#include "game/Board.h"
#include "game/BoardLayout.h"
#include "game/BoardNumbers.h"
#include "scenes/ScreenWidgets.h"
#include "ui/NameToTextMesh.h"
#include "ui/TutorialManager.h"
#include "ui/TypeWriterText.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using namespace screens;

// The board fills the middle of the portrait screen, leaving the top for the
// instructions and the bottom for the next control and the die.
constexpr float PixelsPerUnit = 88;
constexpr Vec3 CameraAt{0, 0.25f, -10};
// How far the next control moves up to make room for the die beneath it.
constexpr float ShiftHeight = 170;
constexpr float ShiftSeconds = 0.25f;
// Words and numbers on the board picture: 10 px on the smallest phone (a
// unit is 88 logical units there, a logical unit a third of a pixel), as
// big as the screen's own labels.
constexpr float WordSize = 0.35f;
// The square numbers are what the pages point at: they lie over the marks,
// the snakes and ladders and the rule pictures, as on the match board. The
// tokens waiting beside the start are above them.
constexpr int NumbersOrder = 5;
// A number fills the top half of its square; pictures of a square's own rule
// keep to the bottom half, under it.
constexpr float NumberRise = 0.22f;

// A label drawn on a picture: the text shares the picture's object, so it
// is drawn with it and stays on top of it.
engine::TextMesh* LabelOn(engine::SpriteRenderer* plate, const std::string& text, float characterSize) {
    auto* mesh = plate->gameObject->AddComponent<engine::TextMesh>();
    mesh->text = text;
    mesh->characterSize = characterSize;
    mesh->color = palette::Ink;
    return mesh;
}

engine::TextMesh* WorldLabel(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                             const std::string& text, Vec3 at, float characterSize, engine::Color color) {
    engine::GameObject* o = e.CreateObject(name, parent);
    o->transform.localPosition = at;
    auto* mesh = o->AddComponent<engine::TextMesh>();
    mesh->text = text;
    mesh->characterSize = characterSize;
    mesh->color = color;
    return mesh;
}

// A picture laid along the line from one point to another: the picture's
// left end at the first, its right end at the second.
void Span(engine::Engine& e, const std::string& name, engine::GameObject* parent, const std::string& sprite, Vec3 a,
          Vec3 b, float width, int order) {
    float dx = b.x - a.x, dy = b.y - a.y;
    engine::SpriteRenderer* r =
        WorldSprite(e, name, parent, sprite, {(a.x + b.x) / 2, (a.y + b.y) / 2, -0.1f * order},
               {std::sqrt(dx * dx + dy * dy), width}, order);
    r->gameObject->transform.localRotation = std::atan2(dy, dx) * 180.0f / 3.14159265f;
}

// The same from one square's centre to another's.
void Span(engine::Engine& e, const std::string& name, engine::GameObject* parent, const std::string& sprite, int from,
          int to, float width, int order) {
    Span(e, name, parent, sprite, BoardLayout::SquareCentre(from), BoardLayout::SquareCentre(to), width, order);
}

engine::GameObject* Group(engine::Engine& e, const std::string& name, engine::GameObject* parent, bool active = false) {
    engine::GameObject* o = e.CreateObject(name, parent);
    o->SetActive(active);
    return o;
}

void BuildBoardPicture(engine::Engine& e, TutorialManager* tutorial) {
    engine::GameObject* board = e.CreateObject("TutorialBoard");
    const float half = BoardLayout::Columns / 2.0f;

    engine::GameObject* base = Group(e, "BoardBase", board);
    WorldSprite(e, "Base", base, "tutorial/board-base", {0, 0, 0}, {10.3f, 10.3f}, 0);
    tutorial->boardBaseObject = base;

    engine::GameObject* grid = Group(e, "Grid", board);
    for (int i = 0; i <= BoardLayout::Columns; ++i) {
        float at = static_cast<float>(i) - half;
        WorldSprite(e, "V" + std::to_string(i), grid, "tutorial/grid-line", {at, 0, -0.1f}, {0.04f, 10}, 1);
        WorldSprite(e, "H" + std::to_string(i), grid, "tutorial/grid-line", {0, at, -0.1f}, {10, 0.04f}, 1);
    }
    tutorial->gridObject = grid;

    // Each square's label is its object's name, as on the match board.
    engine::GameObject* numbers = Group(e, "Numbers", board);
    for (int n = BoardLayout::FirstSquare; n <= BoardLayout::LastSquare; ++n) {
        Vec3 c = BoardLayout::SquareCentre(n);
        engine::TextMesh* label =
            WorldLabel(e, std::to_string(n), numbers, "", {c.x, c.y + NumberRise, -0.6f}, WordSize, palette::Ink);
        label->sortingOrder = NumbersOrder;
        label->gameObject->AddComponent<NameToTextMesh>();
    }
    tutorial->numbersObject = numbers;

    // The way the numbers run: along each row, then up to the next.
    engine::GameObject* direction = Group(e, "DirectionLine", board);
    for (int row = 0; row < BoardLayout::Rows; ++row) {
        float y = static_cast<float>(row) - (half - 0.5f) - 0.3f;
        bool rightwards = row % 2 == 0;
        WorldSprite(e, "Row" + std::to_string(row), direction, rightwards ? "tutorial/arrow-right" : "tutorial/arrow-left",
               {0, y, -0.2f}, {9, 0.18f}, 2, palette::Accent);
        if (row + 1 < BoardLayout::Rows)
            WorldSprite(e, "Turn" + std::to_string(row), direction, "tutorial/arrow-up",
                   {rightwards ? half + 0.3f : -half - 0.3f, y + 0.5f, -0.2f}, {0.18f, 1}, 2, palette::Accent);
    }
    tutorial->directionLineObject = direction;

    Vec3 start = BoardLayout::SquareCentre(BoardLayout::StartSquare);
    engine::GameObject* startObject = Group(e, "Start", board);
    LabelOn(WorldSprite(e, "Marker", startObject, "tutorial/start", {start.x, start.y, -0.1f}, {1.6f, 0.9f}, 1), "START",
            WordSize);
    tutorial->startObject = startObject;

    engine::GameObject* pool = Group(e, "PlayersPool", board);
    const char* tokens[] = {"token/red", "token/yellow", "token/blue", "token/green"};
    for (int i = 0; i < 4; ++i)
        WorldSprite(e, "Token" + std::to_string(i + 1), pool, tokens[i], {start.x + 1.7f + 0.85f * i, start.y, -3},
               {0.7f, 0.7f}, 6);
    tutorial->playersPoolObject = pool;
    tutorial->playerOneObject = pool->Children().front().get();

    engine::GameObject* primes = Group(e, "Primes", board);
    engine::GameObject* squares = Group(e, "Squares", board);
    for (int n = BoardLayout::FirstSquare; n <= BoardLayout::LastSquare; ++n) {
        Vec3 c = BoardLayout::SquareCentre(n);
        if (BoardNumbers::IsPrime(n))
            WorldSprite(e, "P" + std::to_string(n), primes, "tutorial/mark-prime", {c.x, c.y, -0.3f}, {0.9f, 0.9f}, 3,
                   palette::Leaf);
        int root = static_cast<int>(std::lround(std::sqrt(n)));
        // 1 and 100 are squares too, but no snake can bite there.
        if (root * root == n && n > 1 && n < BoardLayout::LastSquare)
            WorldSprite(e, "Q" + std::to_string(n), squares, "tutorial/mark-square", {c.x, c.y, -0.3f}, {0.9f, 0.9f}, 3);
    }
    tutorial->primesObject = primes;
    tutorial->squaresObject = squares;

    // The same snakes and ladders the match is played with.
    const Board& played = Board::Default();
    engine::GameObject* ladders = Group(e, "Ladders", board);
    for (const LaddersData& l : played.ladders)
        Span(e, "l" + std::to_string(l.origin), ladders, "tutorial/ladder", l.origin, l.destination, 0.55f, 4);
    tutorial->laddersObject = ladders;
    engine::GameObject* snakes = Group(e, "Snakes", board);
    for (const SnakesData& s : played.snakes)
        Span(e, "s" + std::to_string(s.origin), snakes, "tutorial/snake", s.origin, s.destination, 0.6f, 5);
    tutorial->snakesObject = snakes;

    Vec3 finish = BoardLayout::SquareCentre(BoardLayout::FinishSquare);
    engine::GameObject* normalHome = Group(e, "NormalHome", board);
    LabelOn(WorldSprite(e, "Block", normalHome, "tutorial/home-normal", {finish.x, finish.y, -0.1f}, {1.8f, 1.0f}, 1),
            "FINISH", WordSize);
    tutorial->normalHome = normalHome;

    // Twist: the finish is reached only by the jump from 97; 100 turns a token back.
    // The jump from 97 ends under the block, and the word is light on its
    // purple: neither hides a letter.
    engine::GameObject* twistHome = Group(e, "TwistHome", board);
    LabelOn(WorldSprite(e, "Block", twistHome, "tutorial/home-twist", {finish.x, finish.y, -0.1f}, {1.8f, 1.0f}, 5),
            "FINISH", WordSize)
        ->color = palette::Paper;
    // It leaves 97 from above the square, clear of its number.
    Vec3 from97 = BoardLayout::SquareCentre(97);
    Span(e, "Jump97", twistHome, "tutorial/jump", {from97.x, from97.y + 0.7f, 0},
         BoardLayout::SquareCentre(BoardLayout::FinishSquare), 0.3f, 4);
    LabelOn(WorldSprite(e, "JumpLabel", twistHome, "ui/notice", {from97.x + 0.9f, from97.y + 1.1f, -0.5f},
                   {2.0f, 0.6f}, 6),
            "2, 3 or 5", WordSize);
    Vec3 top = BoardLayout::SquareCentre(BoardLayout::LastSquare);
    WorldSprite(e, "TurnBack", twistHome, "tutorial/turn-back", {top.x, top.y - 0.27f, -0.5f}, {0.42f, 0.42f}, 4);
    tutorial->twistHome = twistHome;
}

void BuildScreen(engine::Engine& e, TutorialManager* tutorial) {
    engine::GameObject* canvas = MakeCanvas(e, "Canvas");
    // The words hang from the top of the safe area, the controls stand on
    // its bottom; the board between them keeps the middle of the screen.
    engine::GameObject* safe = Filling(Node(e, "SafeArea", canvas, {0, 0}, engine::Canvas::ReferenceSize), true);

    engine::Text* title = Label(e, "Title", safe, "How to Play", {0, -75}, {1000, 100}, 68, palette::Ink, true);
    title->gameObject->transform.anchor = anchors::Top;
    tutorial->titleObject = title->gameObject;

    engine::Text* instructions = Label(e, "Instructions", safe, "", {0, -270}, {1000, 290}, 40, palette::Ink);
    instructions->gameObject->transform.anchor = anchors::Top;
    tutorial->typeWriterText = instructions->gameObject->AddComponent<TypeWriterText>();

    // The controls share a bar at the bottom; the hand points from its right.
    engine::GameObject* bar = Node(e, "BottomBar", safe, {0, 110}, {1080, 200});
    bar->transform.anchor = anchors::Bottom;
    engine::Button* next =
        TextButton(e, "NextButton", bar, "Next", {0, 0}, {360, 120}, [tutorial] { tutorial->NextText(); });
    auto* shift = next->gameObject->AddComponent<engine::Animation>();
    shift->AddClip(SlideClip("shiftup", 0, ShiftHeight, ShiftSeconds));
    shift->AddClip(SlideClip("shiftdown", ShiftHeight, 0, ShiftSeconds));
    tutorial->buttonObject = next->gameObject;
    tutorial->playerButton = &next->gameObject->transform;

    engine::Image* dice = Picture(e, "Dice", bar, "dice/face1", {0, 0}, {170, 170});
    dice->gameObject->AddComponent<engine::Button>()->AddListener([tutorial] { tutorial->NextText(); });
    dice->gameObject->SetActive(false);
    tutorial->diceObject = dice->gameObject;
    tutorial->diceButton = &dice->gameObject->transform;

    engine::Image* hand = Picture(e, "Hand", next->gameObject, "ui/hand", {300, 0}, {150, 150});
    // The hand points at controls; it must never take their taps.
    hand->raycastTarget = false;
    tutorial->hand = &hand->gameObject->transform;
}

void BuildTutorial(engine::Engine& e) {
    engine::GameObject* cameraObject = e.CreateObject("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->transform.localPosition = CameraAt;
    cameraObject->AddComponent<engine::Camera>()->pixelsPerUnit = PixelsPerUnit;
    // The screen's backdrop lies behind the world, over the whole screen
    // whatever its shape: a UI layer would cover the board.
    cameraObject->GetComponent<engine::Camera>()->backdrop = "ui/background";

    engine::GameObject* managerObject = e.CreateObject("TutorialManager");
    auto* tutorial = managerObject->AddComponent<TutorialManager>();
    tutorial->instructionTextData = TutorialInstructions();
    for (int face = 1; face <= 6; ++face) tutorial->diceFaces.push_back("dice/face" + std::to_string(face));

    BuildBoardPicture(e, tutorial);
    BuildScreen(e, tutorial);
}

}  // namespace

const std::vector<std::string>& TutorialInstructions() {
    static const std::vector<std::string> texts = {
        // 0: the welcome, under the title.
        "Welcome to Snakes & Ladders! Two to four players race their tokens from the start to the finish. "
        "Tap Next to learn how to play.",
        // 1: board, numbers, direction of travel, grid.
        "This is the board: squares 1 to 100. Square 1 is at the bottom left. The numbers run along a row, "
        "turn up and come back the other way, all the way to 100 at the top left.",
        // 2: the start.
        "Every token starts here, beside square 1. Your first roll brings you onto the board: roll a 3 and "
        "you stand on square 3.",
        // 3: the tokens.
        "Each player has a token: red, yellow, blue or green. Play against the computer, or pass the device "
        "around and play with friends.",
        // 4: primes.
        "The green squares are the primes: 2, 3, 5, 7, 11 and so on up to 97. The foot of every ladder "
        "stands on a prime square.",
        // 5: square numbers.
        "The marked squares are the square numbers: 4, 9, 16, 25, 36, 49, 64 and 81. Every snake lies with "
        "its head on one of them.",
        // 6: the die.
        "This is the die. On your turn, tap it: your token walks as many squares as it shows, one square "
        "at a time, along the numbers.",
        // 7: extra rolls.
        "Roll a six and you roll again! Climbing a ladder earns another roll too. Otherwise, once your "
        "token stops, the turn passes to the next player.",
        // 8: Normal finish.
        "The finish is the block above square 100. In Normal rules you need the exact roll: from 100 only "
        "a 1 will do, and a roll that would go past the finish is lost.",
        // 9: Twist.
        "In Twist rules a token that reaches 100 with steps left walks back down. The only way home is "
        "from square 97: roll a 2, 3 or 5 there and you finish at once!",
        // 10: ladders.
        "Ladders! End your move on a prime square at a ladder's foot and you climb straight to its top, "
        "then roll again.",
        // 11: snakes.
        "Snakes! End your move on a square number where a snake's head lies and it gulps you down to its "
        "tail. Then the turn passes.",
        // 12: try the die.
        "Your turn now: tap the die to roll it!",
        // 13: after the roll.
        "A six! That means another roll. The first token to finish wins, and the game goes on until only "
        "one token is left. Tap Next to play!",
    };
    return texts;
}

void RegisterTutorialScene(engine::Engine& e) { e.RegisterScene("Tutorial", BuildTutorial); }
