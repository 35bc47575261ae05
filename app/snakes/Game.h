#pragma once

// The game on the desktop. With no options it opens the window at the first
// scene. `--screenshot FILE.png --scene NAME [--after SECONDS] [--script FILE]`
// renders offscreen without a window; `--profile NAME` keeps a separate set
// of stored preferences. Returns the process exit code.
int RunGame(int argc, char** argv);
