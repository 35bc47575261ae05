#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Sequence.h"
#include "net/IRoomListener.h"
#include "online/RoomConnection.h"

namespace engine {
class Button;
class GameObject;
class InputField;
class Preferences;
class Text;
}  // namespace engine


// The connect screen of an online match, on the match scene's connection
// layer. It connects under the stored name and brings the device into a
// room of the chosen rule set and size: a random one, one it creates under
// a short code that it shows for reading aloud and copying, or the one whose
// code was typed. It says what is happening in words ("Connecting...",
// "Waiting for 1 more player", why it failed), and, once the board is shown,
// puts up a small overlay that reconnects on its own when the link drops.
//
// Joining by code joins that room or says there is none; creating by code
// creates it or says the code is taken; only the random choice matchmakes.
// The previous-room memory (written on every join) sends the first connect
// back to a room the device dropped out of; it is erased when read, when a
// join fails, at the end of a match and on a deliberate leave.
class ConnectScene : public engine::Component, public net::IRoomListener, public online::ConnectionUser {
public:
    ~ConnectScene() override { LetGo(); }
    enum class Choice { Random, Create, Join };
    static constexpr const char* NickNameKey = "NickName";
    static constexpr const char* PreviousRoomKey = "OnlinePreviousRoom";
    // The service's secret for this member's place in that room, kept beside it
    // (a password for the place: never logged).
    static constexpr const char* PreviousRoomSecretKey = "OnlinePreviousRoomSecret";
    static constexpr int MemberTtlMs = 20000;
    static constexpr double ReconnectEverySeconds = 2;
    static constexpr double ReconnectForSeconds = 20;
    static constexpr int CodeLength = 5;

    // Scene content.
    engine::InputField* InputField = nullptr;
    engine::GameObject* connectButton = nullptr;
    engine::GameObject* startButton = nullptr;
    std::string UserId;
    engine::InputField* customRoomNameText = nullptr;
    engine::InputField* createRoomNameText = nullptr;
    std::string previousRoomKey = PreviousRoomKey;
    std::string previousRoom;
    std::vector<net::RoomInfo> roomsList;
    std::string roomName;
    engine::GameObject* player1 = nullptr;
    engine::GameObject* player2 = nullptr;
    // What the player reads: the state in words, the room code, the choice made.
    engine::Text* statusText = nullptr;
    engine::Text* codeText = nullptr;
    engine::GameObject* codePanel = nullptr;
    engine::Text* nameText = nullptr;
    engine::Text* choiceText = nullptr;
    // The overlay shown over the board while a dropped link is restored.
    engine::GameObject* reconnectOverlay = nullptr;
    engine::Text* reconnectText = nullptr;
    engine::GameObject* reconnectMenuButton = nullptr;

    void Awake() override;
    void OnDestroy() override;
    void Update(float deltaTime) override;

    void JoinRandomRoom();
    void JoinCustomRoom();
    void CreateRoom();
    void ApplyUserIdAndConnect();
    engine::Sequence GetAllRooms();
    // Copies the room code for the player to paste elsewhere.
    void CopyRoomCode();

    void OnConnectedToMaster() override;
    void OnJoinRandomFailed(const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(const std::string& message) override;
    void OnCreateRoomFailed(const std::string& message) override;
    void OnDisconnected(net::DisconnectCause::Value cause) override;
    void OnMemberActivityChanged(const net::RoomMember& member) override;
    void OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) override;

    static void ForgetPreviousRoom(engine::Preferences& prefs);
    // A fresh room code: letters and digits that cannot be mistaken for each other.
    static std::string MakeCode(engine::Engine& e);
    // The code as the player types it: trimmed, upper case.
    static std::string NormaliseCode(const std::string& typed);
    // The version text of this match (rule set, players, protocol, board).
    std::string VersionText() const;

    Choice LastChoice() const { return choice; }
    bool Reconnecting() const { return reconnecting; }

private:
    void Matchmake();
    void ShowStatus(const std::string& text);
    void ShowControls(bool shown);
    void ShowCode(const std::string& code);
    void BeginReconnecting();
    engine::Sequence ReconnectLoop();
    bool BoardShown() const;

    void Unhook(online::RoomConnection& c) override;
    Choice choice = Choice::Random;
    bool wantRoom = false;
    bool rejoining = false;
    bool reconnecting = false;
    bool creatingAfterRandomFailed = false;
    // Players who choose a random room in the same moment all find none and
    // each open one. While alone in a room opened that way, the device looks
    // at the room list now and then and moves to the open room whose name
    // sorts first, so such rooms gather into one.
    static constexpr double LonelyLookEverySeconds = 2;
    double lonelyLookIn = LonelyLookEverySeconds;
    bool movingToRoom = false;
    std::string failure;
};
