/*
 * Checks the game's artwork with canvases that record what was drawn. One test takes its picture
 * names from the documentation, one feeds names that must be refused, and one draws each name
 * GameArt itself reports at extreme sizes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/render/RecordingCanvas.h"
#include "scenes/art/GameArt.h"

// Every picture name the scenes list in docs/art-names.md has art of its
// own: none of them falls back to the placeholder.
TEST(ArtNamesTest, EveryListedPictureNameIsDrawnByTheGame) {
    std::ifstream in(std::string(SNAKES_SOURCE_DIR) + "/docs/art-names.md");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    // Picks names in backticks that begin with one of these folders; the first group leaves out
    // the backticks, and the set removes repeats.
    std::regex name("`((?:board|token|dice|ui|snake|ladder|tutorial|menu|mascot|fx|scene|app|hud|ads|services|economy)/[A-Za-z0-9_/.-]+)`");
    std::set<std::string> names;
    for (std::sregex_iterator it(doc.begin(), doc.end(), name), end; it != end; ++it) names.insert((*it)[1]);
    // Guards against a document that yields few or no matches, with which the loop below would
    // pass while checking next to nothing.
    ASSERT_GT(names.size(), 30u);
    GameArt art;
    for (const std::string& n : names) {
        engine::render::RecordingCanvas canvas(64, 64);
        EXPECT_TRUE(art.Draw(n, canvas)) << n;
        // Draw returning true is not enough; at least one fill, stroke or text must have been
        // recorded.
        EXPECT_GT(canvas.Count("fill") + canvas.Count("stroke") + canvas.Count("text"), 0) << n;
    }
}

TEST(ArtNamesTest, UnknownNamesAreLeftToThePlaceholder) {
    GameArt art;
    engine::render::RecordingCanvas canvas(64, 64);
    for (const char* n : {"token/purple", "dice/face7", "dice/face0", "nothing/here", ""}) EXPECT_FALSE(art.Draw(n, canvas)) << n;
}

TEST(ArtNamesTest, EveryPictureDrawsAtTinyAndLargeSizesAndLeavesTheCanvasBalanced) {
    GameArt art;
    for (const std::string& n : art.Names())
        for (auto [w, h] : {std::pair{1, 1}, {7, 300}, {900, 40}}) {
            engine::render::RecordingCanvas canvas(w, h);
            ASSERT_TRUE(art.Draw(n, canvas)) << n;
            EXPECT_EQ(canvas.Depth(), 0) << n << " leaves a Save without its Restore";
        }
}
