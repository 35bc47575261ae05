/*
 * Runs ParseGameOptions on made-up command lines and checks the fields it fills, or the message it
 * gives when it refuses. Parse puts a program name in front of the arguments, so the tests list
 * just the options. Every parse gets its own GameOptions, so no value carries over from another
 * case.
 */
#include "app/snakes/GameOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Parse(std::vector<std::string> args, GameOptions& o, std::string& error) {
    args.insert(args.begin(), "snakes");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not grow or change from here on.
    // Being a by-value copy, args also gives the parser writable characters and leaves the
    // caller's list alone.
    for (auto& a : args) argv.push_back(a.data());
    return ParseGameOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

}  // namespace

TEST(GameOptionsTest, NoArgumentsOpenTheWindowAtTheFirstScene) {
    GameOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_TRUE(o.screenshot.empty());
    EXPECT_TRUE(o.scene.empty());
    // An absent profile is unset rather than empty; an empty name given on the command line is
    // refused.
    EXPECT_FALSE(o.profile.has_value());
}

TEST(GameOptionsTest, AScreenshotTakesItsSceneTimeScriptSizeAndSeed) {
    GameOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--screenshot", "a.png", "--scene", "MainMenu", "--after", "2.5", "--script", "s.txt",
                       "--size", "540x960", "--seed", "42", "--profile", "test_1"},
                      o, error))
        << error;
    EXPECT_EQ(o.screenshot, "a.png");
    EXPECT_EQ(o.scene, "MainMenu");
    EXPECT_DOUBLE_EQ(o.after, 2.5);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.width, 540);
    EXPECT_EQ(o.height, 960);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.profile, "test_1");
}

TEST(GameOptionsTest, AScriptWithoutAScreenshotIsPlayedInTheWindow) {
    GameOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--script", "s.txt", "--window", "600x800"}, o, error)) << error;
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_TRUE(o.screenshot.empty());
    // The window's size is kept apart from the picture's width and height, which --size sets.
    EXPECT_EQ(o.windowWidth, 600);
    EXPECT_EQ(o.windowHeight, 800);
}

TEST(GameOptionsTest, MistakesAreRefusedWithAReason) {
    const struct {
        std::vector<std::string> args;
        const char* want;
    } cases[] = {
        {{"--screenshot", "a.png"}, "--screenshot needs --scene NAME"},
        {{"--script"}, "--script needs a value"},
        {{"--after"}, "--after needs a value"},
        {{"--after", "-1"}, "--after needs a number of seconds"},
        {{"--after", "soon"}, "--after needs a number of seconds"},
        {{"--size", "100"}, "--size needs WIDTHxHEIGHT (16 to 8192 each)"},
        {{"--size", "99999x10"}, "--size needs WIDTHxHEIGHT (16 to 8192 each)"},
        {{"--seed", "-3"}, "--seed needs a whole number"},
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
        {{"--after", "2s"}, "--after needs a number of seconds"},
        {{"--size", "100x200px"}, "--size needs WIDTHxHEIGHT (16 to 8192 each)"},
        {{"--window", " 100x200"}, "--window needs WIDTHxHEIGHT (16 to 8192 each)"},
        {{"--seed", "1", "--seed", "2"}, "--seed is given twice"},
        {{"--script", "--after", "2"}, "--script needs a value"},
        {{"--server", ""}, "--server needs ws://HOST:PORT"},
    };
    // Messages are compared whole, so rewording one in the parser means changing it here too. An
    // option followed by another option lacks its value: "--script --after 2" is reported against
    // --script.
    for (const auto& c : cases) {
        GameOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error));
        EXPECT_EQ(error, c.want);
    }
}

TEST(GameOptionsTest, AProfileNameCannotReachOutsideItsFolder) {
    for (const char* bad : {"../home", "a/b", "", "x y"}) {
        GameOptions o;
        std::string error;
        EXPECT_FALSE(Parse({"--profile", bad}, o, error)) << bad;
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(error.rfind("--profile: ", 0), 0u) << error;
    }
}

TEST(GameOptionsTest, TheIconIsSquareUnlessASizeIsGiven) {
    GameOptions plain, sized;
    std::string error;
    ASSERT_TRUE(Parse({"--icon", "i.png"}, plain, error)) << error;
    EXPECT_FALSE(plain.sizeGiven);
    // Even the picture's default size counts when it is asked for.
    ASSERT_TRUE(Parse({"--icon", "i.png", "--size", "1080x1920"}, sized, error)) << error;
    // The width alone could not tell a default from the same size asked for, hence the separate
    // flag.
    EXPECT_TRUE(sized.sizeGiven);
    EXPECT_EQ(sized.width, 1080);
}
