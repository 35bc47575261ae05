/*
 * Checks a small line-based script language in two stages: text is parsed into a script, then run
 * against a host that records calls instead of driving a real app. A successful run is judged by
 * comparing the host's log with the expected entries, so the order of steps matters as much as
 * their arguments. Time in these tests is a counter that moves only when the script asks for
 * frames, which lets waits and timeouts finish without real delay. Errors are expected to carry
 * the script name and line number, whether they arise while parsing or while running.
 */
#include "app/desktop/ScreenshotScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using desktop::ScreenshotScript;

namespace {

// Writes down what the script asked for; objects become active on request.
class RecordingHost : public ScreenshotScript::Host {
public:
    void RunFrames(double s) override {
        // Time moves before the check below, so an object due at 3 is already active when the call
        // that reaches 3 returns.
        time += s;
        // Seconds are logged as whole milliseconds, with any remainder cut off: 0.5 becomes
        // "frames 500".
        log.push_back("frames " + std::to_string(static_cast<int>(s * 1000)));
        if (appearAt >= 0 && time >= appearAt) activeName = "Panel";
    }
    // Logs the same "frames" entry as RunFrames, so a test cannot tell from the log which of the
    // two was called.
    void FastForward(double s) override { RunFrames(s); }
    void TapAt(engine::Vec2 p) override {
        log.push_back("tap " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
    }
    bool TapObject(const std::string& name, std::string& error) override {
        // The one name that cannot be tapped. It returns before the log is touched, so a failed
        // tap leaves no entry.
        if (name == "Missing") {
            error = "no active object named 'Missing'";
            return false;
        }
        log.push_back("tap " + name);
        return true;
    }
    bool PressKey(const std::string& key, std::string&) override {
        log.push_back("key " + key);
        return true;
    }
    void Type(const std::string& text) override { log.push_back("type " + text); }
    bool LoadScene(const std::string& name, std::string&) override {
        log.push_back("scene " + name);
        return true;
    }
    bool SetPrefInt(const std::string& k, int v) override {
        log.push_back("int " + k + "=" + std::to_string(v));
        return true;
    }
    bool SetPrefString(const std::string& k, const std::string& v) override {
        log.push_back("string " + k + "=" + v);
        return true;
    }
    bool Shot(const std::string& file, std::string&) override {
        log.push_back("shot " + file);
        return true;
    }
    bool IsActive(const std::string& name) override { return name == activeName; }
    // Reports the simulated clock, so a timeout measured with it advances only through RunFrames
    // or FastForward; taps and keys take no time.
    double RealTime() override { return time; }
    // std::to_string prints a float with six decimals, which is why a scale of 2 is expected as
    // "2.000000".
    void SetTimeScale(float s) override { log.push_back("scale " + std::to_string(s)); }
    bool Resize(int w, int h, std::string&) override {
        log.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
        return true;
    }
    bool SetFullscreen(bool on, std::string& error) override {
        // Without a window the call goes to the base class, whose refusal supplies the error text
        // that the full-screen test expects.
        if (!windowed) return Host::SetFullscreen(on, error);
        log.push_back(on ? "fullscreen" : "windowed");
        return true;
    }

    std::vector<std::string> log;
    double time = 0;
    // Negative means the object never appears; otherwise it is the simulated time in seconds at
    // which "Panel" becomes active.
    double appearAt = -1;
    std::string activeName;
    bool windowed = true;
};

// Expects the text to be refused and hands back the message. The check is non-fatal because
// gtest's ASSERT macros can only be used in functions returning void.
std::string ParseError(const std::string& text) {
    ScreenshotScript s;
    std::string error;
    EXPECT_FALSE(s.Parse(text, "t.txt", error)) << text;
    return error;
}

}  // namespace

TEST(ScreenshotScriptTest, CommandsRunInOrderWithTheirArguments) {
    ScreenshotScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("# a comment\n"
                        "pref-string Username Zoë de la Cruz\n"
                        "pref-int Sound 0\n"
                        "scene MainMenu\n"
                        "wait 0.5   # half a second\n"
                        "tap 540 960\n"
                        "tap PlayButton\n"
                        "key enter\n"
                        "type Ann 名前\n"
                        "timescale 2\n"
                        "shot out/a b.png\n",
                        "t.txt", error))
        << error;
    RecordingHost host;
    ASSERT_TRUE(s.Run(host, error)) << error;
    // The comment line leaves no entry and the note after "wait 0.5" is dropped, while spaces
    // inside the preference value and the file name survive. Two numbers after tap arrive as a
    // point, a word as an object name.
    EXPECT_EQ(host.log, (std::vector<std::string>{"string Username=Zoë de la Cruz", "int Sound=0", "scene MainMenu",
                                                  "frames 500", "tap 540,960", "tap PlayButton", "key enter",
                                                  "type Ann 名前", "scale 2.000000", "shot out/a b.png"}));
}

TEST(ScreenshotScriptTest, ResizingAndFullScreenReachTheHostAndFullScreenNeedsAWindow) {
    ScreenshotScript s;
    std::string error;
    // The last resize uses 16 and 8192, the two ends of the accepted range, so both limits are
    // inclusive.
    ASSERT_TRUE(s.Parse("resize 700 900\nfullscreen on\nfullscreen off\nresize 16 8192\n", "t.txt", error)) << error;
    RecordingHost host;
    ASSERT_TRUE(s.Run(host, error)) << error;
    EXPECT_EQ(host.log, (std::vector<std::string>{"resize 700x900", "fullscreen", "windowed", "resize 16x8192"}));

    RecordingHost offscreen;
    offscreen.windowed = false;
    EXPECT_FALSE(s.Run(offscreen, error));
    EXPECT_EQ(error, "t.txt:2: fullscreen needs a window");
}

TEST(ScreenshotScriptTest, RepeatBlocksRunTheirBodyTheGivenNumberOfTimesAndNest) {
    ScreenshotScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("repeat 2\n  key tab\n  repeat 2\n    wait 1\n  end\nend\n", "t.txt", error)) << error;
    RecordingHost host;
    ASSERT_TRUE(s.Run(host, error));
    // Each outer pass gives one key and two waits, so two passes give six entries.
    EXPECT_EQ(host.log, (std::vector<std::string>{"key tab", "frames 1000", "frames 1000", "key tab", "frames 1000",
                                                  "frames 1000"}));
}

TEST(ScreenshotScriptTest, UntilRepeatsItsBodyUntilTheObjectAppears) {
    ScreenshotScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("until Panel 100\n  key enter\n  wait 1\nend\nshot done.png\n", "t.txt", error));
    RecordingHost host;
    // The waits bring the clock to 1, 2 and 3. The panel appears during the third pass, so enter
    // is pressed three times, well inside the timeout of 100.
    host.appearAt = 3;
    ASSERT_TRUE(s.Run(host, error)) << error;
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "key enter"), 3);
    EXPECT_EQ(host.log.back(), "shot done.png");
}

TEST(ScreenshotScriptTest, WaitingForAnObjectThatNeverComesFailsNamingTheLine) {
    ScreenshotScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("wait 1\nwait-for Panel 2\n", "t.txt", error));
    RecordingHost host;
    EXPECT_FALSE(s.Run(host, error));
    // Only the line prefix and the object name are checked, which leaves the rest of the wording
    // free to change.
    EXPECT_NE(error.find("t.txt:2:"), std::string::npos) << error;
    EXPECT_NE(error.find("Panel"), std::string::npos);
}

TEST(ScreenshotScriptTest, AFailingStepStopsTheScriptAndNamesItsLine) {
    ScreenshotScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("tap PlayButton\ntap Missing\nshot never.png\n", "t.txt", error));
    RecordingHost host;
    EXPECT_FALSE(s.Run(host, error));
    // The host supplies only the reason; the script name and line are put in front of it by the
    // run.
    EXPECT_EQ(error, "t.txt:2: no active object named 'Missing'");
    // The single entry is the first tap. A second one would mean the shot after the failure was
    // still taken.
    EXPECT_EQ(host.log.size(), 1u);
}

TEST(ScreenshotScriptTest, MistakesAreRefusedWithTheirLine) {
    // Each row pairs a faulty script with its complete message, so rewording an error means
    // updating its row. Blank lines count towards the line number, as "\nwait" shows, and an
    // unclosed block is reported at the line that opened it, not at the end of the text.
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"dance", "t.txt:1: unknown command 'dance'"},
        {"\nwait", "t.txt:2: wait needs a number of seconds"},
        {"wait -1", "t.txt:1: wait needs a number of seconds"},
        {"wait 1e9", "t.txt:1: wait needs a number of seconds"},
        {"wait soon", "t.txt:1: wait needs a number of seconds"},
        {"tap 12", "t.txt:1: tap needs X Y or an object name"},
        {"tap", "t.txt:1: tap needs X Y or an object name"},
        {"key", "t.txt:1: key needs a key name"},
        {"pref-int Sound loud", "t.txt:1: pref-int needs a key and a whole number"},
        {"pref-int Sound 1.5", "t.txt:1: pref-int needs a key and a whole number"},
        {"repeat 2\nwait 1", "t.txt:1: repeat or until without end"},
        {"end", "t.txt:1: end without repeat or until"},
        {"repeat 2.5\nend", "t.txt:1: repeat needs a whole count"},
        {"wait 1 2", "t.txt:1: unexpected '2' after wait"},
        {"until Panel never\nend", "t.txt:1: until: timeout must be a number of seconds"},
        {"timescale 500", "t.txt:1: timescale needs a number from 0 to 100"},
        {"resize 540", "t.txt:1: resize needs a width and a height (16 to 8192 each)"},
        {"resize 10 960", "t.txt:1: resize needs a width and a height (16 to 8192 each)"},
        {"resize 540.5 960", "t.txt:1: resize needs a width and a height (16 to 8192 each)"},
        {"resize 540 960 2", "t.txt:1: unexpected '2' after resize"},
        {"fullscreen", "t.txt:1: fullscreen needs on or off"},
        {"fullscreen maybe", "t.txt:1: fullscreen needs on or off"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseError(c.text), c.want) << c.text;
}

TEST(ScreenshotScriptTest, AMissingFileIsReportedByName) {
    ScreenshotScript s;
    std::string error;
    EXPECT_FALSE(s.Load("/nonexistent/dir/script.txt", error));
    EXPECT_NE(error.find("/nonexistent/dir/script.txt"), std::string::npos);
}
