#pragma once

struct GameOptions;

// The game in its window, until the player closes it. Returns the exit code;
// without a display it says so in one line and points to the screenshot mode.
int RunWindowGame(const GameOptions& options);
