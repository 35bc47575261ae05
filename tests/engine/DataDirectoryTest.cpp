/*
 * Checks how the data folder is worked out from a setting, environment variables and an optional
 * profile name. Most tests pass Resolve a made-up environment built by Env, so they do not depend
 * on the machine; the last one sets the real process environment and puts it back. A result
 * converts to true when it holds a path, otherwise its error text is examined.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/DataDirectory.h"

using namespace engine;

namespace {

// The returned function holds its own copy of the map, so it stays usable after the argument is
// gone. A variable set to "" comes back as an empty string, not nullopt, which lets a case tell
// empty from unset.
DataDirectory::Environment Env(std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace

TEST(DataDirectory, TheFolderIsChosenInOrderOfPrecedence) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::string overrideDirectory;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the setting beats everything", {{"SNAKES_DATA_DIR", "/d"}, {"HOME", "/h"}}, "/o", "/o"},
        {"the game's variable beats XDG",
         {{"SNAKES_DATA_DIR", "/d"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "", "/d"},
        {"XDG beats HOME", {{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "", "/x/snakes-and-ladders"},
        {"a trailing slash is not doubled", {{"XDG_DATA_HOME", "/x/"}}, "", "/x/snakes-and-ladders"},
        {"HOME alone", {{"HOME", "/h"}}, "", "/h/.local/share/snakes-and-ladders"},
        {"empty variables count as unset",
         {{"SNAKES_DATA_DIR", ""}, {"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "",
         "/h/.local/share/snakes-and-ladders"},
        {"a relative XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}}, "",
         "/h/.local/share/snakes-and-ladders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = DataDirectory::Resolve(Env(c.vars), std::nullopt, c.overrideDirectory);
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(result.path, c.expected);
    }
}

TEST(DataDirectory, WithNoVariableAtAllItSaysWhatToSet) {
    auto result = DataDirectory::Resolve(Env({}));
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("SNAKES_DATA_DIR"), std::string::npos);
}

TEST(DataDirectory, AProfileSelectsItsOwnSubFolder) {
    // 32 characters is the longest name accepted here; the next test refuses 33.
    for (const std::string& name : std::vector<std::string>{"alice", "Player_2", "a-b", std::string(32, 'z')}) {
        SCOPED_TRACE(name);
        auto result = DataDirectory::Resolve(Env({{"SNAKES_DATA_DIR", "/d"}}), name);
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(result.path, "/d/profiles/" + name);
    }
}

TEST(DataDirectory, ProfileNamesThatCouldLeaveTheFolderAreRefusedClearly) {
    // The NUL case passes its length, since without it the string would end at the NUL and become
    // plain "a".
    const std::vector<std::string> names = {
        "", "../x", "a/b", "..", ".", "/abs", "a\\b", "a b", std::string(33, 'z'), "Zo\xC3\xAB",
        std::string("a\0b", 3), "name\n",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(DataDirectory::IsValidProfileName(name, &error));
        auto result = DataDirectory::Resolve(Env({{"HOME", "/h"}}), name);
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.path.empty());
        EXPECT_NE(result.error.find("the profile name"), std::string::npos) << result.error;
        // The message must stay on one line even for "name\n", so the raw name cannot be echoed as
        // it is.
        EXPECT_EQ(result.error.find('\n'), std::string::npos);
    }
}

TEST(DataDirectory, TheProcessEnvironmentIsReadByDefault) {
    const char* old = std::getenv("SNAKES_DATA_DIR");
    // Copied, because setenv may invalidate the pointer getenv returned.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("SNAKES_DATA_DIR", "/tmp/from-env", 1);
    auto result = DataDirectory::Resolve(std::string("p1"));
    if (saved)
        ::setenv("SNAKES_DATA_DIR", saved->c_str(), 1);
    else
        ::unsetenv("SNAKES_DATA_DIR");
    // Asserted only after the variable is restored, because a failing ASSERT leaves the test at
    // once.
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.path, "/tmp/from-env/profiles/p1");
}
