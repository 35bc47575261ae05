#pragma once

// The stored-preference keys of the board game. Each field is named like its
// key. Meanings and read defaults:
//   Mode             int    0 = Normal, anything else = Twist          default 0
//   PlayMode         int    a GameManager::PlayMode value               default 0
//   NumberOfPlayers  int    tokens in the match, 2..4 (clamped)         default 2
//   TutorialShown    int    1 once the tutorial was played through
//   Tickets          int    ticket balance                              default 0
//   Username         string the player's chosen name                   default ""
//   Sound            int    1 = effects on, anything else off           default 1
//   Music            int    1 = music on, anything else off             default 1
//   SnakesShow       int    non-zero = snake figures hidden after the
//                           introduction, shown only while biting;
//                           0 = always visible                          default 1
struct PrefKeys {
    static constexpr const char* Mode = "Mode";
    static constexpr const char* PlayMode = "PlayMode";
    static constexpr const char* NumberOfPlayers = "NumberOfPlayers";
    static constexpr const char* TutorialShown = "TutorialShown";
    static constexpr const char* Tickets = "Tickets";
    static constexpr const char* Username = "Username";
    static constexpr const char* Sound = "Sound";
    static constexpr const char* Music = "Music";
    static constexpr const char* SnakesShow = "SnakesShow";
};
