#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace desktop {

// A small line-based script that drives the game without a window: taps,
// keys, typing and the passing of time, with screenshots along the way.
// The format is documented in docs/screenshot-script.md.
class ScreenshotScript {
public:
    struct Command {
        enum class Op { Wait, Fast, TapAt, TapObject, Key, Type, Scene, PrefInt, PrefString, Shot, WaitFor, Repeat,
                        Until, TimeScale, Resize, Fullscreen };
        Op op = Op::Wait;
        int line = 0;
        double number = 0;      // seconds, count, value or timeout
        engine::Vec2 point;     // for TapAt, logical pixels from the top-left; for Resize, the size
        std::string text;       // object, key, scene, file, or typed text
        std::string value;      // preference value
        std::vector<Command> body;  // of Repeat and Until
    };

    // What the script acts on; the application supplies it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void RunFrames(double seconds) = 0;
        virtual void FastForward(double seconds) = 0;
        virtual void TapAt(engine::Vec2 topLeftPixels) = 0;
        virtual bool TapObject(const std::string& name, std::string& error) = 0;
        virtual bool PressKey(const std::string& key, std::string& error) = 0;
        virtual void Type(const std::string& text) = 0;
        virtual bool LoadScene(const std::string& name, std::string& error) = 0;
        virtual bool SetPrefInt(const std::string& key, int value) = 0;
        virtual bool SetPrefString(const std::string& key, const std::string& value) = 0;
        virtual bool Shot(const std::string& file, std::string& error) = 0;
        virtual bool IsActive(const std::string& name) = 0;
        virtual double RealTime() = 0;
        virtual void SetTimeScale(float scale) = 0;
        // Gives the window (or the picture) a new size, as a player
        // dragging its edge would; the next frames draw at that size.
        virtual bool Resize(int width, int height, std::string& error) = 0;
        virtual bool SetFullscreen(bool on, std::string& error) {
            (void)on;
            error = "fullscreen needs a window";
            return false;
        }
    };

    // Parses script text; on failure error names the file and line.
    bool Parse(std::string_view text, std::string_view fileName, std::string& error);
    bool Load(const std::string& path, std::string& error);
    // Runs the commands in order; stops at the first failure, naming its line.
    bool Run(Host& host, std::string& error) const;

    const std::vector<Command>& Commands() const { return commands; }

    static constexpr double DefaultWaitForTimeout = 60;

private:
    bool RunList(const std::vector<Command>& list, Host& host, std::string& error) const;

    std::string fileName;
    std::vector<Command> commands;
};

}  // namespace desktop
