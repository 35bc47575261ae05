#include "scenes/MatchScene.h"

#include <string>

#include "economy/EconomyContent.h"
#include "effects/EffectsContent.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include "engine/TextMesh.h"
#include "game/Board.h"
#include "game/BoardLayout.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/Player.h"
#include "online/ConnectScene.h"
#include "online/MultiplayerGameManager.h"
#include "online/OnlineMatch.h"
#include "scenes/BackgroundMusic.h"
#include "scenes/ConnectScreen.h"
#include "scenes/MatchHud.h"
#include "scenes/ScreenWidgets.h"
#include "scenes/TokenHop.h"
#include "services/AnalyticsContent.h"
#include "ui/UIManager.h"

using engine::Color;
using engine::GameObject;
using engine::Vec3;
using screens::WorldSprite;

namespace {

constexpr float TokenZ = -3;
// Large enough to find at a glance on a phone (a 0.64 square token is about
// 32 px across at 540 x 960), yet four of them still share one square.
constexpr float TokenSize = 0.64f;
constexpr float TokenSpread = 0.2f;
// Tokens lie above everything else on the board: snakes and ladders (0),
// the mode marks (5, 6), the tickets (10), the square numbers (11).
constexpr int TokenOrder = 12;
// The numbers read over the snakes, the ladders and the tickets lying on
// their squares.
constexpr int NumbersOrder = 11;

const Color NumberInk{0.35f, 0.25f, 0.15f};

// The start and finish plates: 3 x 1 squares from the screen's left edge
// (the end squares' centres are 0.85 from it), the word 1.08 right of the
// tokens' centre, clear of them and of the flag's chequered end.
constexpr engine::Vec2 EndPlateSize{3.0f, 1.0f};
constexpr float EndPlateShift = 0.65f;
constexpr float EndLabelAt = 1.08f;
// Words on the board are as big as the screens' labels: 31 logical units,
// 10 px on the smallest phone.
constexpr float WordSize = 0.31f;

void AddNumber(GameObject* o, std::string text, float size) {
    auto* t = o->AddComponent<engine::TextMesh>();
    t->text = std::move(text);
    t->characterSize = size;
    t->color = NumberInk;
}

// The start area and the finish block: the square object where the tokens
// stand, with a plate reaching to the right of them and the word on the
// plate's free end, where no waiting or finished token hides it.
void BuildEnd(engine::Engine& e, GameObject* board, int square, const char* sprite, std::string word, float size) {
    GameObject* o = e.CreateObject(std::to_string(square), board);
    o->transform.localPosition = BoardLayout::SquareCentre(square);
    GameObject* plate = WorldSprite(e, "Plate", o, sprite, {EndPlateShift, 0, 0}, EndPlateSize)->gameObject;
    GameObject* label = e.CreateObject("Label", plate);
    label->transform.localPosition = {EndLabelAt - EndPlateShift, 0, 0};
    AddNumber(label, std::move(word), size);
}

// Squares "0" (the start area) to "101" (the finish block), each found by
// its number. The board's pictures draw squares 1 to 100, gloss and number,
// so their objects are only the places the tokens head for.
void BuildBoard(engine::Engine& e) {
    GameObject* board = e.CreateObject("Board");
    WorldSprite(e, "BoardFrame", board, "board/frame-glossed", {0, 0, 1}, {10.4f, 10.4f}, -1);
    WorldSprite(e, "BoardNumbers", board, "board/numbers", {0, 0, 0}, {10.4f, 10.4f}, NumbersOrder);
    BuildEnd(e, board, BoardLayout::StartSquare, "board/start", "Start", WordSize);
    for (int n = BoardLayout::FirstSquare; n <= BoardLayout::LastSquare; ++n) {
        GameObject* sq = e.CreateObject(std::to_string(n), board);
        sq->transform.localPosition = BoardLayout::SquareCentre(n);
    }
    // The word ends short of the flag's chequered end.
    BuildEnd(e, board, BoardLayout::FinishSquare, "board/finish", "Finish", WordSize);
}

const Vec3 TokenOffsets[4] = {
    {-TokenSpread, TokenSpread, 0}, {TokenSpread, TokenSpread, 0}, {-TokenSpread, -TokenSpread, 0},
    {TokenSpread, -TokenSpread, 0}};

Player* AddPlayer(GameObject& token, int slot) {
    auto* p = token.AddComponent<Player>();
    p->playerNumber = slot + 1;
    p->positionOffset = TokenOffsets[slot];
    // In a single-player match the token beside the person's is the opponent.
    p->isBot = slot == 1;
    return p;
}

// A token of a slot on an object placed beforehand: the scene's own tokens
// and the ones an online room creates from the colour templates.
void FillToken(engine::Engine& e, GameObject& token, int slot) {
    // The picture is a child so that it can hop while the token walks.
    GameObject* body =
        WorldSprite(e, "Body", &token, MatchHud::TokenSprite(slot), {0, 0, 0}, {TokenSize, TokenSize}, TokenOrder)
            ->gameObject;
    Player* p = AddPlayer(token, slot);
    auto* hop = token.AddComponent<TokenHop>();
    hop->body = &body->transform;
    hop->player = p;
}

// The four tokens on the start area; unseen, without picture or hop.
void BuildTokens(engine::Engine& e, GameManager& gm, bool seen = true) {
    static const char* const names[4] = {"RedToken", "YellowToken", "BlueToken", "GreenToken"};
    Vec3 start = BoardLayout::SquareCentre(BoardLayout::StartSquare);
    for (int slot = 0; slot < 4; ++slot) {
        Vec3 at = start + TokenOffsets[slot];
        at.z = TokenZ;
        GameObject* token = e.CreateObject(names[slot]);
        token->transform.localPosition = at;
        if (seen)
            FillToken(e, *token, slot);
        else
            AddPlayer(*token, slot);
        gm.allPlayers[slot] = token;
    }
}

// The squares alone, for a match nobody sees: the places the tokens head for.
void BuildSquares(engine::Engine& e) {
    GameObject* board = e.CreateObject("Board");
    for (int n = BoardLayout::StartSquare; n <= BoardLayout::FinishSquare; ++n) {
        GameObject* sq = e.CreateObject(std::to_string(n), board);
        sq->transform.localPosition = BoardLayout::SquareCentre(n);
    }
    // Nothing in a match moves a square: the next match of a simulation finds them in place.
    board->KeepOnSceneReload();
}

// What the rules need and nothing else: no HUD (so no rank, notice or turn
// mark is shown), pop-up, character, sound, analytics or online layer. The
// objects with components come in the order the seen scene makes them, so
// their starts and sequences run in the same order; the squares come last,
// where a reload puts the ones it kept, and a lookup of the controller finds
// it before walking them.
void BuildUnseenMatchScene(engine::Engine& e, const Board& board) {
    GameObject* gmObject = e.CreateObject("GameManager");
    GameManager* gm = gmObject->AddComponent<GameManager>();
    gm->snakes = board.snakes;
    gm->ladders = board.ladders;

    DiceController* dice = e.CreateObject("Dice")->AddComponent<DiceController>();
    dice->diceFaces = MatchHud::DieFaces();
    gm->dice = dice;

    BuildTokens(e, *gm, false);
    // The tickets' squares are drawn as in a seen match, from the same random
    // source, but no ticket is made: a match nobody sees has nobody to collect them.
    economy::BuildTicketScatterer(e, economy::DefaultTicketCount, false);

    GameObject* squares = e.FindIncludingInactive("Board");
    if (!squares || !squares->KeptOnSceneReload()) BuildSquares(e);
}

void BuildModeTargets(engine::Engine& e, GameManager& gm) {
    Vec3 finish = BoardLayout::SquareCentre(BoardLayout::FinishSquare);
    GameObject* normal =
        WorldSprite(e, "NormalModeTarget", nullptr, "board/target-normal", finish + Vec3(2.85f, 0, -1), {1.4f, 1.0f}, 5)
            ->gameObject;
    // The rule reads right of the cup, in the strip above the board, and
    // ends short of the ticket balance.
    AddNumber(WorldSprite(e, "Hint", normal, "board/hint", {2.2f, 0, 0}, {2.9f, 0.6f}, 5)->gameObject, "Exact roll wins",
              WordSize);
    Vec3 shortcut = BoardLayout::SquareCentre(97);
    GameObject* twist =
        WorldSprite(e, "TwistModeTarget", nullptr, "board/target-twist", shortcut + Vec3(0, 0, -1), {1.1f, 1.1f}, 5)
            ->gameObject;
    // The rule reads above 97, on the board's edge, where no ladder or snake
    // reaches and a token never stands.
    AddNumber(WorldSprite(e, "Hint", twist, "board/hint", {0.25f, 0.8f, 0}, {2.1f, 0.5f}, 6)->gameObject, "2, 3, 5 win",
              WordSize);
    gm.normalModeTarget = normal;
    gm.twistModeTarget = twist;
}

void BuildCharacters(engine::Engine& e, GameManager& gm, const Board& board) {
    GameObject* snakes = e.CreateObject("Snakes");
    for (const SnakesData& s : board.snakes) {
        // The whole character is the figure: hiding it hides every piece of the snake.
        if (GameObject* character = effects::BuildSnakeCharacter(e, s, snakes)) gm.allSnakes.push_back(character);
    }
    GameObject* ladders = e.CreateObject("Ladders");
    for (const LaddersData& l : board.ladders) effects::BuildLadderCharacter(e, l, ladders);
}

}  // namespace

void BuildMatchScene(engine::Engine& e, const Board& board, MatchSceneOptions options) {
    if (!options.seen) {
        BuildUnseenMatchScene(e, board);
        return;
    }
    // The match controller comes first: the HUD's start reads the play mode it sets.
    GameObject* gmObject = e.CreateObject("GameManager");
    GameManager* gm = gmObject->AddComponent<GameManager>();
    gm->snakes = board.snakes;
    gm->ladders = board.ladders;

    GameObject* camera = e.CreateObject("Main Camera");
    camera->SetTag("MainCamera");
    camera->transform.localPosition = {0, -0.5f, -10};
    camera->AddComponent<engine::Camera>()->pixelsPerUnit = 100;

    MatchHud hud = BuildMatchHud(e, *gm);
    gm->uiManager = hud.uiManager;
    gm->dice = hud.dice;
    gm->gameCanvas = hud.canvas;
    gm->connectCanvas = hud.connectCanvas;
    gm->tutorialHand = hud.tutorialHand;

    BuildBoard(e);
    BuildModeTargets(e, *gm);
    BuildCharacters(e, *gm, board);
    BuildTokens(e, *gm);
    // The scatterer finds the squares and the balance (built with the HUD)
    // by name, so it comes after the board.
    economy::BuildTicketScatterer(e, economy::DefaultTicketCount);

    GameObject* multiplayer = e.CreateObject("MultiplayerManager");
    multiplayer->SetActive(false);
    gm->multiplayerManager = multiplayer;
    // Online: the room protocol, the room manager and the connect screen,
    // active with the room manager object; the room's templates.
    online::AddOnlineComponents(*multiplayer);
    auto* connect = multiplayer->AddComponent<ConnectScene>();
    BuildConnectScreen(e, *connect, hud.connectCanvas, hud.uiManager);
    multiplayer->GetComponent<MultiplayerGameManager>()->waitIndicator = connect->statusText;
    online::RegisterRoomTemplates(e, [](GameObject& token, int slot) { FillToken(token.GetEngine(), token, slot); });

    effects::BuildSoundManager(e, board.snakes, board.ladders, options.heard);
    if (options.heard) BuildBackgroundMusic(e);
    BuildAnalyticsController(e);
}

void RegisterSampleScene(engine::Engine& e, std::shared_ptr<const Board> board, MatchSceneOptions options) {
    e.RegisterScene("SampleScene",
                    [board, options](engine::Engine& engine) { BuildMatchScene(engine, *board, options); });
}

void RegisterSampleScene(engine::Engine& e) {
    e.RegisterScene("SampleScene", [](engine::Engine& engine) { BuildMatchScene(engine, Board::Default()); });
}
