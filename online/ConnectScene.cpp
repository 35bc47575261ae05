/*
 * Drives the way from a button press to a seat in a room, and back to that seat after a dropped
 * link. The three room buttons set `choice` and `roomName` and go through ApplyUserIdAndConnect();
 * the rest follows from the client's listener calls, where OnConnectedToMaster() tries the
 * remembered room first and otherwise runs Matchmake(). The flags wantRoom, rejoining,
 * movingToRoom, creatingAfterRandomFailed and reconnecting record which attempt is under way, so
 * they must be set before the client is asked and are read when it answers. Update() keeps the
 * waiting text current, and ReconnectLoop() retries in the background once the board is shown.
 */
#include "online/ConnectScene.h"

#include <cctype>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Random.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "game/PrefKeys.h"
#include "net/RoomClient.h"
#include "online/MultiplayerGameManager.h"
#include "online/RoomConnection.h"
#include "online/RoomObjects.h"
#include "online/VersionText.h"

using engine::Log;
using engine::WaitForSeconds;

namespace {

// No 0/O, 1/I/L: a code is read aloud and typed on a phone.
constexpr const char CodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// What a refused join means to a player.
std::string JoinFailureWords(const std::string& code, const std::string& message) {
    // The cause is found by a word in the message, so these words must match what the service
    // sends. A message with neither word is told as a missing room.
    if (message.find("closed") != std::string::npos) return "Room " + code + " has already started its match";
    if (message.find("full") != std::string::npos) return "Room " + code + " is full";
    return "There is no room with the code " + code;
}

}  // namespace

using online::RoomConnection;
using online::RoomObjects;
using online::ShortHash;

void ConnectScene::Awake() {
    if (InputField) InputField->SetText(Prefs().GetString(NickNameKey, ""));
    Use(RoomConnection::Of(GetEngine()));
    if (nameText) nameText->text = "Playing as " + Prefs().GetString(PrefKeys::Username, "DemoNick");
    if (choiceText) {
        const int players = GameManager::ReadNumberOfPlayers(Prefs());
        const bool twist = Prefs().GetInt(PrefKeys::Mode, 0) != 0;
        choiceText->text = std::string(twist ? "Twist" : "Normal") + " rules, " + std::to_string(players) + " players";
    }
    if (codePanel) codePanel->SetActive(false);
    if (reconnectOverlay) reconnectOverlay->SetActive(false);
    // Without a connection no listener is added and the button stays hidden; the other methods
    // that can run in this state test `connection` themselves.
    if (!connection) {
        ShowStatus("Online play is not set up on this device");
        ShowControls(false);
        return;
    }
    connection->Client().AddListener(this);
    ShowStatus("Choose how to find the other players");
    // Back in the match scene while still in a room (the match was restarted).
    if (connection->Client().InRoom()) ShowControls(false);
}

void ConnectScene::OnDestroy() { LetGo(); }

// Undoes the AddListener() of Awake(); a client that kept the pointer would call into a destroyed
// scene.
void ConnectScene::Unhook(RoomConnection& c) { c.Client().RemoveListener(this); }

std::string ConnectScene::VersionText() const {
    GameManager* gm = GameManager::Instance();
    const int players = GameManager::ReadNumberOfPlayers(Prefs());
    // A running game manager decides the rule set. Without one the stored mode is reduced to 0 or
    // 1, so a stored 2 counts as 1.
    const int mode = gm ? static_cast<int>(gm->gameMode) : (Prefs().GetInt(PrefKeys::Mode, 0) == 0 ? 0 : 1);
    static const std::vector<SnakesData> noSnakes;
    static const std::vector<LaddersData> noLadders;
    return online::VersionText::Make(mode, players, gm ? gm->snakes : noSnakes, gm ? gm->ladders : noLadders);
}

void ConnectScene::ShowStatus(const std::string& text) {
    // Update() comes here on each frame of waiting, so a text that has not changed is left alone.
    if (statusText && statusText->text != text) statusText->text = text;
}

void ConnectScene::ShowControls(bool shown) {
    if (connectButton) connectButton->SetActive(shown);
}

// An empty code hides the panel and also empties the text, which leaves CopyRoomCode() nothing to
// copy.
void ConnectScene::ShowCode(const std::string& code) {
    if (codeText) codeText->text = code;
    if (codePanel) codePanel->SetActive(!code.empty());
}

std::string ConnectScene::MakeCode(engine::Engine& e) {
    std::string code;
    // sizeof counts the terminating zero, so one is taken off: 23 letters and 8 digits give 31
    // characters to pick from.
    const int n = static_cast<int>(sizeof CodeAlphabet - 1);
    for (int i = 0; i < CodeLength; ++i) code += CodeAlphabet[e.GetRandom().Range(0, n)];
    return code;
}

// Blanks inside the code go too, not just those at the ends: " ab c23" becomes "ABC23". The casts
// to unsigned char are needed because isspace and toupper are undefined for negative values, which
// a plain char can hold.
std::string ConnectScene::NormaliseCode(const std::string& typed) {
    std::string out;
    for (char c : typed)
        if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void ConnectScene::JoinRandomRoom() {
    choice = Choice::Random;
    roomName.clear();
    ApplyUserIdAndConnect();
}

void ConnectScene::JoinCustomRoom() {
    std::string code = NormaliseCode(customRoomNameText ? customRoomNameText->GetText() : "");
    if (code.empty()) {
        ShowStatus("Type the room code first");
        return;
    }
    choice = Choice::Join;
    roomName = code;
    ApplyUserIdAndConnect();
}

void ConnectScene::CreateRoom() {
    std::string code = NormaliseCode(createRoomNameText ? createRoomNameText->GetText() : "");
    choice = Choice::Create;
    // A blank field is not an error here, unlike in JoinCustomRoom(): a code is made up instead.
    roomName = code.empty() ? MakeCode(GetEngine()) : code;
    ApplyUserIdAndConnect();
}

void ConnectScene::ApplyUserIdAndConnect() {
    if (!connection) return;
    net::RoomClient& client = connection->Client();
    const std::string nickname = Prefs().GetString(PrefKeys::Username, "DemoNick");
    Prefs().SetString(NickNameKey, nickname);
    // The device id is added so that players with the same nickname on devices with different ids
    // are different users.
    client.SetUserId(nickname + connection->DeviceId());
    // The user id is what lets a member back into its room: only a hash of it is logged.
    Log::Print("Nickname: ", nickname, " userID: ", UserId.empty() ? std::string() : ShortHash(UserId));
    ShowControls(false);
    client.SetNickname(nickname);
    // Must be set before the client can answer, since OnConnectedToMaster() does nothing without
    // it.
    wantRoom = true;
    failure.clear();
    ShowCode("");
    if (client.GetState() == net::RoomClient::State::ConnectedToMaster) {
        // Still connected after a failed attempt: straight on to the room.
        OnConnectedToMaster();
        return;
    }
    ShowStatus("Connecting to the game server...");
    if (!client.Connect(VersionText())) {
        ShowStatus("Still connected: wait a moment and try again");
        ShowControls(true);
    }
    // The client has no keep-alive thread of its own: the frame loop services it.
}

// Runs when the client reports the connection, and directly from ApplyUserIdAndConnect() when it
// is already there. It can also come after a room was left or during a reconnect; wantRoom is
// false then, unless a move to another room is under way, and no matchmaking starts.
void ConnectScene::OnConnectedToMaster() {
    if (!connection || !wantRoom) return;
    net::RoomClient& client = connection->Client();
    UserId = client.UserId();
    if (Prefs().HasKey(previousRoomKey)) {
        Log::Print("getting previous room from prefs: ");
        previousRoom = Prefs().GetString(previousRoomKey, "");
        const std::string secret = Prefs().GetString(PreviousRoomSecretKey, "");
        // Erased as soon as it is read, so a failed return is not tried again at the next start.
        // OnJoinedRoom() writes both keys anew.
        Prefs().DeleteKey(previousRoomKey);
        Prefs().DeleteKey(PreviousRoomSecretKey);
        // The place is taken back with the secret the service gave with it.
        if (!previousRoom.empty() && !secret.empty()) client.SetRejoinSecret(previousRoom, secret);
    }
    // The name can come from the preferences or still be in memory from the last join. Either way
    // it goes ahead of the player's new choice, which waits until that room turns out to be gone.
    if (previousRoom.empty()) {
        Matchmake();
        return;
    }
    Log::Print("ReJoining previous room: ", previousRoom);
    ShowStatus("Getting back into your last match...");
    // Set before the request, because OnJoinRoomFailed() uses it to go on to Matchmake() instead
    // of reporting an error.
    rejoining = true;
    client.RejoinRoom(previousRoom);
    previousRoom.clear();
}

// Carries out `choice`. It needs a connection and a client ready for matchmaking. Clearing
// `rejoining` first makes a later join failure count against this choice and not against the
// remembered room.
void ConnectScene::Matchmake() {
    net::RoomClient& client = connection->Client();
    rejoining = false;
    switch (choice) {
        case Choice::Random:
            ShowStatus("Looking for a room...");
            client.JoinRandomRoom();
            break;
        case Choice::Join:
            ShowStatus("Joining room " + roomName + "...");
            client.JoinRoom(roomName);
            break;
        case Choice::Create: {
            ShowStatus("Creating room " + roomName + "...");
            net::RoomOptions options;
            options.maxMembers = GameManager::ReadNumberOfPlayers(Prefs());
            // 20000 ms equals ReconnectForSeconds, so the place is kept about as long as
            // ReconnectLoop() tries to get back. Change the two together.
            options.memberTtlMs = MemberTtlMs;
            options.emptyRoomTtlMs = 0;
            // Only a room opened because the random search found none is listed; one made under a
            // code stays hidden from strangers.
            options.visible = creatingAfterRandomFailed;
            options.open = true;
            options.publishUserId = false;
            client.CreateRoom(roomName, options);
            break;
        }
    }
}

void ConnectScene::OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) {
    roomsList = rooms;
    if (!connection || choice != Choice::Random || movingToRoom || BoardShown()) return;
    net::RoomClient& client = connection->Client();
    const net::RoomClient::Room* room = client.CurrentRoom();
    // Only a device alone in its room moves, so nobody is left behind by it.
    if (!room || room->MemberCount() != 1) return;
    const net::RoomInfo* first = nullptr;
    // Picks the smallest name below our own among open rooms that have someone in them and a free
    // place. With lone players in rooms B and D, the one in D moves to B, while the one in B finds
    // nothing smaller and stays. Dropping the name comparison would let the two swap rooms
    // endlessly.
    for (const net::RoomInfo& r : rooms)
        if (r.name < room->name && r.open && r.memberCount > 0 && r.memberCount < r.maxMembers &&
            (!first || r.name < first->name))
            first = &r;
    if (!first) return;
    Log::Print("Moving to room: ", first->name);
    // Leaving for good; the service then says the device is ready for
    // matchmaking again, and the join of that room follows from there.
    movingToRoom = true;
    wantRoom = true;
    choice = Choice::Join;
    roomName = first->name;
    // Both memories of the room being left must go, or OnConnectedToMaster() would rejoin it
    // instead of joining the chosen one.
    previousRoom.clear();
    ForgetPreviousRoom(Prefs());
    client.LeaveRoom(false);
}

void ConnectScene::OnJoinRandomFailed(const std::string& message) {
    Log::Print("OnJoinRandomFailed: ", message);
    // Nobody is waiting: a room of the service's naming is opened for the next ones.
    choice = Choice::Create;
    roomName.clear();
    // Set before Matchmake(), which reads it to make the new room visible.
    creatingAfterRandomFailed = true;
    Matchmake();
}

void ConnectScene::OnJoinedRoom() {
    net::RoomClient& client = connection->Client();
    const net::RoomClient::Room* room = client.CurrentRoom();
    if (!room) return;
    Log::Print("Joined room: ", room->name);
    wantRoom = false;
    rejoining = false;
    // A room found or opened by random matchmaking is for anyone; a room of a
    // code is for those who have the code, so it is never marked visible.
    if (movingToRoom) {
        movingToRoom = false;
        // The move had set the choice to Join. Back on Random, the room counts as a random one
        // below, and Update() goes on looking for others if the player is alone again.
        choice = Choice::Random;
    }
    // Worked out before the next two lines reset what it reads. A room opened after a failed
    // random search has the choice Create with the flag set: byCode is false, and the choice then
    // returns to Random.
    const bool byCode = (choice == Choice::Create || choice == Choice::Join) && !creatingAfterRandomFailed;
    if (creatingAfterRandomFailed) choice = Choice::Random;
    creatingAfterRandomFailed = false;
    previousRoom = room->name;
    Prefs().SetString(previousRoomKey, previousRoom);
    // The secret is stored only if it belongs to this very room; one for another room would be
    // useless beside this name.
    if (client.RejoinSecretRoom() == room->name && !client.RejoinSecret().empty())
        Prefs().SetString(PreviousRoomSecretKey, client.RejoinSecret());
    ShowControls(false);
    auto* manager = GameManager::Instance() && GameManager::Instance()->multiplayerManager
                        ? GameManager::Instance()->multiplayerManager->GetComponent<MultiplayerGameManager>()
                        : nullptr;
    const bool begun = manager && manager->MatchBegun();
    // A begun match stays out of matchmaking, as its master client left it;
    // only the master client marks the room, so a late arrival cannot show
    // again a room the master client has just hidden.
    if (!begun && !byCode && client.IsMasterClient()) client.SetRoomVisible(true);
    ShowCode(byCode ? room->name : "");
    if (reconnecting) {
        // ReconnectLoop() sees this when its wait ends, at most about two seconds later, and stops
        // without showing a failure.
        reconnecting = false;
        if (reconnectOverlay) reconnectOverlay->SetActive(false);
    }
    GameManager* gm = GameManager::Instance();
    auto* objects = gm && gm->multiplayerManager ? gm->multiplayerManager->GetComponent<RoomObjects>() : nullptr;
    if (objects) objects->CreateOwnObjects(true);
}

void ConnectScene::OnJoinRoomFailed(const std::string& message) {
    Log::Print("OnJoinRoomFailed: ", message);
    // Whichever attempt failed, the memory is wiped, so the next connect goes straight to the
    // player's choice.
    previousRoom.clear();
    Prefs().DeleteKey(previousRoomKey);
    Prefs().DeleteKey(PreviousRoomSecretKey);
    // The order of these tests matters: a lost match ends on the overlay, a failed return or move
    // goes back to matchmaking, and only a join the player asked for by code reaches the words at
    // the end.
    if (reconnecting) {
        // The place in the room is gone (its 20 seconds ran out).
        reconnecting = false;
        if (reconnectText) reconnectText->text = "Could not get back into the match";
        if (reconnectMenuButton) reconnectMenuButton->SetActive(true);
        return;
    }
    if (rejoining) {
        // The remembered room is gone: on to what the player chose.
        Matchmake();
        return;
    }
    if (movingToRoom) {
        // The room filled or began meanwhile: look for a room again.
        movingToRoom = false;
        // Without going back to Random, Matchmake() would ask for the same unavailable room again.
        choice = Choice::Random;
        roomName.clear();
        Matchmake();
        return;
    }
    wantRoom = false;
    ShowStatus(JoinFailureWords(roomName, message));
    ShowControls(true);
}

void ConnectScene::OnCreateRoomFailed(const std::string& message) {
    Log::Print("OnCreateRoomFailed: ", message);
    wantRoom = false;
    // After a failed random search roomName is empty, so there is no code to call taken and the
    // service's own message is shown.
    if (!creatingAfterRandomFailed && message.find("exist") != std::string::npos)
        ShowStatus("The code " + roomName + " is taken: try another");
    else
        ShowStatus("Could not open a room: " + message);
    creatingAfterRandomFailed = false;
    ShowControls(true);
}

void ConnectScene::OnDisconnected(net::DisconnectCause::Value cause) {
    ShowControls(true);
    Log::Print("Disconnected due to: ", net::DisconnectCause::Name(cause), ". this.previousRoom: ", previousRoom);
    // Keeps a reconnect out of matchmaking: OnConnectedToMaster() then returns at once and the way
    // back is left to ReconnectAndRejoin().
    wantRoom = false;
    using C = net::DisconnectCause::Value;
    std::string where = connection && !connection->ServerLabel().empty() ? " at " + connection->ServerLabel() : "";
    switch (cause) {
        case C::DisconnectByClient: ShowStatus("Disconnected"); break;
        case C::ConnectFailed:
            if (connection && connection->DeviceOffline())
                ShowStatus("No network connection: online play needs one (bots and pass-and-play work without)");
            else
                ShowStatus("Could not reach the game server" + where);
            break;
        case C::VersionMismatch: ShowStatus("This game and the server are different versions"); break;
        case C::ServerFull: ShowStatus("The game server is full: try again later"); break;
        default:
            ShowStatus(connection && connection->DeviceOffline() ? "No network connection: the link to the game server was lost"
                                                                 : "The connection to the game server was lost");
            break;
    }
    GameManager* gm = GameManager::Instance();
    // Retries start by themselves only for a link lost in the middle of a match. Before the board
    // is shown, the player gets the status text and the button back; after the end there is
    // nothing to return to.
    if (cause != C::DisconnectByClient && BoardShown() && gm && !gm->gameOver) BeginReconnecting();
    else if (reconnecting && reconnectText && cause != C::DisconnectByClient)
        reconnectText->text = "Reconnecting...";
}

void ConnectScene::OnMemberActivityChanged(const net::RoomMember& member) {
    Log::Print(member.nickname, " IsInactive: ", member.inactive ? "True" : "False");
}

bool ConnectScene::BoardShown() const {
    GameManager* gm = GameManager::Instance();
    return gm && gm->gameCanvas && gm->gameCanvas->ActiveSelf();
}

void ConnectScene::BeginReconnecting() {
    // A link that drops again during the retries comes here once more; without this test a second
    // loop would run beside the first.
    if (reconnecting) return;
    reconnecting = true;
    if (reconnectOverlay) reconnectOverlay->SetActive(true);
    if (reconnectText) reconnectText->text = "Reconnecting...";
    // The way to the menu is hidden while retries run and comes back only when they have failed.
    if (reconnectMenuButton) reconnectMenuButton->SetActive(false);
    StartSequence(ReconnectLoop());
}

engine::Sequence ConnectScene::ReconnectLoop() {
    double waited = 0;
    // Rounds of 2 seconds up to 20 make at most 10 tries. The loop also ends when OnJoinedRoom()
    // or OnJoinRoomFailed() clears the flag.
    while (reconnecting && waited < ReconnectForSeconds) {
        net::RoomClient& client = connection->Client();
        // A new attempt starts only from Disconnected, so one still under way is not disturbed. If
        // the client refuses to start one, waiting longer is pointless and the loop gives up.
        if (client.GetState() == net::RoomClient::State::Disconnected && !client.ReconnectAndRejoin()) break;
        co_await WaitForSeconds(ReconnectEverySeconds);
        waited += ReconnectEverySeconds;
    }
    // Another method has already settled the outcome and set the overlay, so nothing may be
    // overwritten here.
    if (!reconnecting) co_return;
    reconnecting = false;
    if (connection->Client().InRoom()) {
        if (reconnectOverlay) reconnectOverlay->SetActive(false);
        co_return;
    }
    if (reconnectText) reconnectText->text = "Could not get back into the match";
    if (reconnectMenuButton) reconnectMenuButton->SetActive(true);
}

void ConnectScene::Update(float deltaTime) {
    if (!connection) return;
    const net::RoomClient::Room* room = connection->Client().CurrentRoom();
    if (!room || BoardShown()) return;
    // While alone in a random room, the list is asked for about every 2 seconds, and the answer
    // goes to OnRoomListUpdate(), which may move the device.
    if (choice == Choice::Random && !movingToRoom && room->MemberCount() == 1) {
        lonelyLookIn -= deltaTime;
        if (lonelyLookIn <= 0) {
            lonelyLookIn = LonelyLookEverySeconds;
            connection->Client().RequestRoomList();
        }
    } else {
        // Starts the wait afresh, so being alone again does not trigger a request at once.
        lonelyLookIn = LonelyLookEverySeconds;
    }
    // With 4 players chosen and 3 in the room, 1 is missing and the text reads "Waiting for 1 more
    // player". At zero or below the match is announced.
    const int missing = GameManager::ReadNumberOfPlayers(Prefs()) - room->MemberCount();
    if (missing > 0) ShowStatus("Waiting for " + Plural(missing, "more player", "more players"));
    else ShowStatus("Starting the match...");
}

void ConnectScene::CopyRoomCode() {
    if (!codeText || codeText->text.empty()) return;
    GetEngine().GetInput().SetClipboardText(codeText->text);
    ShowStatus("Room code copied");
}

// For the log only. It does not wait for the answer itself: after 5 seconds it prints what
// OnRoomListUpdate() last stored, which is an older list or none if no answer has come.
engine::Sequence ConnectScene::GetAllRooms() {
    Log::Print("checking rooms");
    if (connection) connection->Client().RequestRoomList();
    co_await WaitForSeconds(5);
    Log::Print("checking rooms reached: ", roomsList.size());
    for (const net::RoomInfo& room : roomsList) Log::Print("Found room: ", room.Description());
}

// Being static, it uses the constant key, while the other methods use the member previousRoomKey.
// The two must hold the same text, or this would leave the remembered room in place.
void ConnectScene::ForgetPreviousRoom(engine::Preferences& prefs) {
    prefs.DeleteKey(PreviousRoomKey);
    prefs.DeleteKey(PreviousRoomSecretKey);
}

