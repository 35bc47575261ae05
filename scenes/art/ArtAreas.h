#pragma once

class GameArt;

// Each area of the game adds its pictures to the registry.
void AddBoardArt(GameArt& art);
void AddPieceArt(GameArt& art);      // tokens and dice
void AddCharacterArt(GameArt& art);  // snakes, ladders, the mascot
void AddPanelArt(GameArt& art);      // panels, buttons, strips, fields
void AddIconArt(GameArt& art);
void AddTutorialArt(GameArt& art);
void AddMenuArt(GameArt& art);       // backgrounds, logo, app icon
void AddServiceArt(GameArt& art);    // house ads, game-services screens
