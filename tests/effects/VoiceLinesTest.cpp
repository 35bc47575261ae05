/*
 * Checks the WAVE reader and the choice between spoken and synthesised voice lines. The helpers
 * assemble WAVE files byte by byte, so a test can vary a single field or cut the file short. The
 * VoiceLines tests point SNAKES_ASSETS_DIR at a temporary folder or unset it, then see from the
 * clip names which source each board entry got. ScopedEnv puts the variable back afterwards, so
 * the tests do not affect each other.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "effects/EffectsContent.h"
#include "effects/SoundManager.h"
#include "effects/VoiceLines.h"
#include "effects/WavFile.h"
#include "engine/Log.h"
#include "game/Board.h"

namespace {

void Put16(std::string& s, int v) {
    // Low byte first, as WAVE requires. Negative values come out in two's complement: -1000 is
    // 0xfc18 and is written as 18 fc.
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A WAVE file with the given format fields and raw data bytes.
std::string Wav(int format, int channels, uint32_t rate, int bits, const std::string& data,
                std::optional<uint32_t> claimedDataSize = std::nullopt) {
    std::string fmt;
    Put16(fmt, format);
    Put16(fmt, channels);
    Put32(fmt, rate);
    // Bytes per second: 11025 Hz, one channel and 16 bits give 22050. The next field is the size
    // of one frame over all channels, here 2.
    Put32(fmt, rate * channels * bits / 8);
    Put16(fmt, channels * bits / 8);
    Put16(fmt, bits);
    std::string body = "WAVE";
    body += "fmt ";
    Put32(body, static_cast<uint32_t>(fmt.size()));
    body += fmt;
    body += "LIST";
    // The size field says 3 although four bytes follow, because the padding byte is not counted. A
    // reader that skips only 3 bytes would miss the data chunk.
    Put32(body, 3);
    body += "abc";
    body += '\0';  // odd chunks are padded
    body += "data";
    // A claimed size replaces only the number in the header; the data itself is written unchanged.
    Put32(body, claimedDataSize ? *claimedDataSize : static_cast<uint32_t>(data.size()));
    body += data;
    std::string out = "RIFF";
    // The RIFF size covers "WAVE" and the chunks, but not the eight bytes of "RIFF" and the size
    // itself.
    Put32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

std::string Samples16(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) Put16(s, x);
    return s;
}

// Sets or clears an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        // The old value is copied into a string, because a later setenv or unsetenv may invalidate
        // the pointer from getenv.
        if (const char* old = std::getenv(name)) previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name;
    std::optional<std::string> previous;
};

std::string TempFolder() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/snakes-voice-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

}  // namespace

TEST(WavFile, ReadsTheEncodingsTheGameShipsAndMixesStereoDown) {
    auto mono = WavFile::Parse(Wav(1, 1, 11025, 16, Samples16({0, 1000, -1000, 32767})), "m");
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->sampleRate, 11025);
    EXPECT_EQ(mono->samples, (std::vector<int16_t>{0, 1000, -1000, 32767}));

    auto stereo = WavFile::Parse(Wav(1, 2, 22050, 16, Samples16({100, 300, -50, -150})), "s");
    ASSERT_TRUE(stereo);
    // Each output sample is the mean of a left and right pair: (100 + 300) / 2 = 200 and (-50 -
    // 150) / 2 = -100.
    EXPECT_EQ(stereo->samples, (std::vector<int16_t>{200, -100}));

    // Eight-bit samples are unsigned around 0x80, so 0xff becomes (255 - 128) * 256 = 32512 and
    // 0x00 becomes -32768. The explicit length 3 keeps the zero byte in the string.
    auto eight = WavFile::Parse(Wav(1, 1, 8000, 8, std::string("\x80\xff\x00", 3)), "8");
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->samples, (std::vector<int16_t>{0, 127 * 256, -128 * 256}));

    // u-law: 0xff is silence, 0x80 and 0x00 the loudest of each sign.
    auto ulaw = WavFile::Parse(Wav(7, 1, 11025, 8, std::string("\xff\x80\x00", 3)), "u");
    ASSERT_TRUE(ulaw);
    EXPECT_EQ(ulaw->samples[0], 0);
    EXPECT_GT(ulaw->samples[1], 30000);
    EXPECT_LT(ulaw->samples[2], -30000);
}

TEST(WavFile, BadFilesAreRefusedWithAReason) {
    // The cuts below follow this layout: 12 bytes of RIFF header, 8 of chunk header and 16 of
    // format fields make 36. Cutting at 36 leaves a complete format with nothing after it, and
    // cutting at 30 leaves 10 of the 16 format bytes.
    std::string good = Wav(1, 1, 11025, 16, Samples16({1, 2, 3}));
    struct Case {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"", "not a WAVE file"},
        {"RIFF\x04\0\0\0WAVX", "not a WAVE file"},
        {good.substr(0, 36), "no data chunk"},
        {good.substr(0, 30), "format chunk too short"},
        {Wav(1, 1, 11025, 16, ""), "no samples"},
        {Wav(1, 3, 11025, 16, Samples16({1, 2, 3})), "unsupported channel count"},
        {Wav(1, 1, 100, 16, Samples16({1})), "unsupported sample rate"},
        {Wav(3, 1, 11025, 32, "abcd"), "unsupported sample encoding"},
        {std::string("RIFF\0\0\0\0WAVEdata\x02\0\0\0ab", 22), "no format chunk"},
        {std::string(WavFile::MaxBytes + 1, 'x'), "file too large"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WavFile::Parse(c.bytes, "bad", &error)) << c.reason;
        EXPECT_EQ(error, c.reason);
    }
}

TEST(WavFile, ADataSizeLeftOpenByAStreamingWriterTakesWhatTheFileHolds) {
    // The header claims 0xffffffff bytes while six are present, so the reader has to limit the
    // size to what is there.
    auto clip = WavFile::Parse(Wav(1, 1, 22050, 16, Samples16({5, 6, 7}), 0xffffffffu), "open");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples, (std::vector<int16_t>{5, 6, 7}));
}

TEST(VoiceLines, EntriesWithASpokenFileUseItAndTheRestGetAMadeUpLine) {
    std::string root = TempFolder();
    ASSERT_FALSE(root.empty());
    std::string folder = root + "/voice";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        // The inner block closes both streams, which flushes the files to disk before VoiceLines
        // reads them.
        std::ofstream f(folder + "/" + VoiceLines::FileName(true, 88, 18), std::ios::binary);
        f << Wav(1, 1, 11025, 16, Samples16({10, 20, 30, 40}));
        std::ofstream broken(folder + "/" + VoiceLines::FileName(false, 5, 50), std::ios::binary);
        broken << "not a wave";
    }
    ScopedEnv env("SNAKES_ASSETS_DIR", root.c_str());
    engine::LogCapture log;
    auto snakes = VoiceLines::ForSnakes({{88, 18}, {77, 7}});
    auto ladders = VoiceLines::ForLadders({{5, 50}});
    ASSERT_EQ(snakes.size(), 2u);
    ASSERT_EQ(ladders.size(), 1u);
    EXPECT_EQ(snakes[0]->name, "voice/snake-88-18.wav");
    EXPECT_EQ(snakes[0]->samples.size(), 4u);
    // A made-up line is named after the entry's position in its list, not its squares: {77, 7} is
    // the second snake, hence 1.
    EXPECT_EQ(snakes[1]->name, "synth/voice-snake-1");
    // An unusable file counts like a missing one: the ladder still gets a line, and the reason
    // goes to the log.
    EXPECT_EQ(ladders[0]->name, "synth/voice-ladder-0");
    EXPECT_TRUE(log.Contains("ladder-5-50.wav' cannot be used: not a WAVE file"));
    std::remove((folder + "/snake-88-18.wav").c_str());
    std::remove((folder + "/ladder-5-50.wav").c_str());
    // rmdir removes only empty folders, so the files go first, then the inner folder, then the
    // root.
    rmdir(folder.c_str());
    rmdir(root.c_str());
}

TEST(VoiceLines, TheShippedBoardHasASmallSpokenLineForEveryEntry) {
    ScopedEnv env("SNAKES_ASSETS_DIR", nullptr);
    std::string folder = std::string(SNAKES_BUILD_ASSETS_DIR) + "/voice";
    std::ifstream manifest(folder + "/manifest.txt");
    // If the manifest cannot be opened, status stays empty and the test is skipped instead of
    // failing.
    std::string status((std::istreambuf_iterator<char>(manifest)), std::istreambuf_iterator<char>());
    if (status.find("status=spoken") == std::string::npos)
        GTEST_SKIP() << "the build made no spoken lines (" << status << ")";
    const Board& board = Board::Default();
    ASSERT_FALSE(board.snakes.empty());
    auto snakes = VoiceLines::ForSnakes(board.snakes);
    auto ladders = VoiceLines::ForLadders(board.ladders);
    ASSERT_EQ(snakes.size(), board.snakes.size());
    ASSERT_EQ(ladders.size(), board.ladders.size());
    for (size_t i = 0; i < snakes.size(); ++i) {
        EXPECT_EQ(snakes[i]->name,
                  "voice/" + VoiceLines::FileName(true, board.snakes[i].origin, board.snakes[i].destination));
        EXPECT_GT(snakes[i]->Length(), 0.8f);
        EXPECT_LT(snakes[i]->Length(), 3.5f);
    }
    for (size_t i = 0; i < ladders.size(); ++i) {
        EXPECT_EQ(ladders[i]->name,
                  "voice/" + VoiceLines::FileName(false, board.ladders[i].origin, board.ladders[i].destination));
        std::ifstream f(folder + "/" + VoiceLines::FileName(false, board.ladders[i].origin,
                                                                board.ladders[i].destination),
                        std::ios::binary | std::ios::ate);
        // The stream was opened at its end, so tellg gives the file's size, which must stay below
        // 40 KiB.
        EXPECT_LT(static_cast<long>(f.tellg()), 40 * 1024);
    }
}

TEST(VoiceLines, ACustomBoardsExtraEntriesStillGetALineEach) {
    engine::Engine engine;
    std::vector<SnakesData> snakes = {{16, 6}, {99, 1}, {98, 2}};
    std::vector<LaddersData> ladders = {{3, 22}, {4, 96}};
    auto* sound = effects::BuildSoundManager(engine, snakes, ladders)->GetComponent<SoundManager>();
    // One line per entry, in table order, since the manager picks a voice line by index.
    ASSERT_EQ(sound->snakeDialogue.size(), 3u);
    ASSERT_EQ(sound->ladderDialogue.size(), 2u);
    for (auto& c : sound->snakeDialogue) EXPECT_TRUE(c && !c->samples.empty());
    for (auto& c : sound->ladderDialogue) EXPECT_TRUE(c && !c->samples.empty());
    EXPECT_EQ(sound->snakeDialogue[1]->name, "synth/voice-snake-1");
    EXPECT_EQ(sound->ladderDialogue[1]->name, "synth/voice-ladder-1");
}
