/*
 * Chooses the command by the first argument. The simulate and bot commands get only the words
 * after their name, while everything else reaches RunGame with the arguments untouched.
 */
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/snakes/Bot.h"
#include "app/snakes/Game.h"
#include "app/snakes/Simulate.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "simulate")
        return RunSimulate(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    if (argc >= 2 && std::string_view(argv[1]) == "bot")
        return RunBot(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    return RunGame(argc, argv);
}
