// The decoder reads frequent messages with a scanner and the rest with the
// full JSON parser. These tests hold the two to the same answers: on chosen
// frames, on the fuzz corpus, and on many variants made from both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "net/server/ClientMessageDecoder.h"

namespace net {
namespace {

// Frames as a client writes them; escapes, spacing, key order and values of
// every kind must not push them off the scanner.
const char* const typicalFrames[] = {
    R"({"op":"state","view":1001,"values":[57,"T1234567890"]})",
    R"({"op":"state","view":999,"values":[]})",
    R"({"op":"state","view":2001})",
    R"({"op":"state","view":1001,"values":[-3,0,-0,2.5,-1e-3,1E+5,true,false,"",123456789012345678]})",
    R"({"view":1001,"values":[1,"x"],"op":"state"})",
    R"( { "op" : "state" ,	"view" : 1001 ,
        "values" : [ 1 , "a" ] } )",
    R"({"op":"rpc","view":1,"method":"SwitchMultiplayerTurn","args":["T1766480000123456"]})",
    R"({"op":"rpc","view":1,"method":"RollAllDice","args":[2147483647,-2147483648,"x"]})",
    R"({"op":"rpc","view":1,"method":"ResetTimeToNextTurn"})",
    R"({"op":"rpc","view":1,"method":"Say","args":["a\"b\\c\/\b\f\n\r\t","caf\u00e9","\ud83d\ude00","\u0000"]})",
    R"({"op":"rpc","view":1,"method":"caf\u00e9","args":["ü€😀"]})",
    R"({"op":"event","name":"turnMove","args":[3,1,2.5,true,"w"]})",
    R"({"op":"event","name":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
    R"({"op":"event","name":"éaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
    R"({"op":"event","name":"turnMove"})",
    R"({"op":"ping","t":1766480000123})",
    R"({"op":"ping","t":-5})",
    R"({"op":"ping"})",
    R"({"op":"state","view":1001,"values":[1],"note":{"a":[1,{"b":null}],"c":"d"},"more":[[],{}]})",
    R"([{"op":"state","view":1001,"values":[12]},{"op":"rpc","view":1,"method":"SetPlayerName","args":["Ann",0]}])",
    R"([ {"op":"ping","t":1} , {"op":"event","name":"e","args":[]} ])",
};

// Frames the scanner leaves to the parser: other operations, refusals and
// unusual spellings. Whatever the reason, the answers must be the parser's.
const char* const otherFrames[] = {
    R"({"op":"hello","protocol":1,"version":"02","nickname":"Ann","userId":"Ann-x"})",
    R"({"op":"setProps","props":{"turn":1}})",
    R"({"op":"state","view":1001,"view":1002,"values":[1]})",
    R"({"\u006fp":"state","view":1001})",
    "\xef\xbb\xbf{\"op\":\"ping\"}",
    R"({"op":"state","view":1001,"values":[1234567890123456789,12345678901234567890123]})",
    R"({"op":"state","view":1001,"values":[1e309]})",
    R"({"op":"state","view":1001,"values":[1e-400]})",
    R"({"op":"state","view":1001,"values":[null]})",
    R"({"op":"state","view":1001,"values":[[1]]})",
    R"({"op":"state","view":1001.0})",
    R"({"op":"state","view":0})",
    R"({"op":"state","view":2147483648})",
    R"({"op":"state","values":[1]})",
    R"({"op":"state","view":1001,"values":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33]})",
    R"({"op":"rpc","view":1,"method":"X","args":[2147483648]})",
    R"({"op":"rpc","view":1,"method":"X","args":[1.5]})",
    R"({"op":"rpc","view":1,"method":"X","args":[true]})",
    R"({"op":"rpc","view":1,"method":"","args":[]})",
    R"({"op":"rpc","view":1,"method":"a\u0001b"})",
    R"({"op":"rpc","view":1,"method":"\u0085"})",
    R"({"op":"rpc","view":1})",
    R"({"op":"rpc","view":1,"method":"X","args":["\ud800"]})",
    R"({"op":"rpc","view":1,"method":"X","args":["\udc00\ud800"]})",
    R"({"op":"rpc","view":1,"method":"X","args":["\u12"]})",
    R"({"op":"rpc","view":1,"method":"X","args":["\x"]})",
    "{\"op\":\"rpc\",\"view\":1,\"method\":\"X\",\"args\":[\"\xed\xa0\x80\"]}",
    "{\"op\":\"rpc\",\"view\":1,\"method\":\"X\",\"args\":[\"\xc0\xaf\"]}",
    "{\"op\":\"rpc\",\"view\":1,\"method\":\"X\",\"args\":[\"\xf4\x90\x80\x80\"]}",
    "{\"op\":\"rpc\",\"view\":1,\"method\":\"X\",\"args\":[\"a\tb\"]}",
    R"({"op":"event","name":"e","args":[{}]})",
    R"({"op":"event","name":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
    R"({"op":"event","name":"éaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
    R"({"op":"event","name":"a"})",
    R"({"op":"ping","t":"1"})",
    R"({"op":"ping","t":9223372036854775808})",
    R"({"op":"fly"})",
    R"({"op":7})",
    R"({})",
    R"([])",
    R"([5,{"op":"ping"}])",
    R"({"op":"ping"} x)",
    R"({"op":"ping",})",
    R"({"op":"state","view":01})",
    R"({"op":"state","view":-})",
    R"({"op":"state","view":1001,"values":[1.]})",
    R"({"op":"state","view":1001,"values":[.5]})",
    R"({"op":"state","view":1001,"values":[tru]})",
    R"({"op":"ping","x":[1,2,)",
    R"("ping")",
};

std::string Show(const std::string& frame) {
    std::string out;
    for (unsigned char c : frame) {
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(static_cast<char>(c));
        } else {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Both ways agree, also decoding into a result left from an earlier frame.
// Returns whether the scanner took the frame.
bool ExpectAgreement(const ClientMessageDecoder& decoder, const std::string& frame, ClientMessageDecoder::Result& reused) {
    ClientMessageDecoder::Result reference = decoder.DecodeFull(frame);
    EXPECT_TRUE(decoder.Decode(frame) == reference) << Show(frame);
    decoder.DecodeInto(frame, reused);
    EXPECT_TRUE(reused == reference) << "reusing a result: " << Show(frame);
    ClientMessageDecoder::Result scanned;
    bool taken = decoder.Scan(frame, scanned);
    if (taken) EXPECT_TRUE(scanned == reference) << "scanner: " << Show(frame);
    return taken;
}

std::vector<std::string> CorpusFrames() {
    std::vector<std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(SNAKES_NET_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        frames.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return frames;
}

// A small change of the kind that turns a good frame into a nearly good one.
std::string Mutate(const std::string& frame, std::mt19937& random) {
    static const char* const pieces[] = {
        "\"", "\\", "\\u", "\\ud83d", "\\ude00", "\\u0000", "\\n", ",", ":", "[", "]", "{", "}", " ", "\t",
        "-", "0", "1", "9", ".", "e", "E+", "-0", "1e309", "2147483648", "-2147483649", "12345678901234567890",
        "true", "false", "null", "\"op\"", "\"view\"", "\"values\"", "\"args\"", "\"method\"", "\"name\"", "\"t\"",
        "\"state\"", "\"rpc\"", "\"event\"", "\"ping\"", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xed\xa0\x80",
        "\xc0\x80", "\x80", "\xff", "\x01", "\x7f", "\xc2\x85",
    };
    std::string out = frame;
    auto at = [&](std::size_t extra) {
        return std::uniform_int_distribution<std::size_t>(0, out.size() + extra - 1)(random);
    };
    int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
        const char* piece = pieces[random() % std::size(pieces)];
        switch (random() % 5) {
        case 0: out.insert(at(1), piece); break;
        case 1:
            if (!out.empty()) out.erase(at(0), 1 + random() % 3);
            break;
        case 2:
            if (!out.empty()) out[at(0)] = piece[0];
            break;
        case 3:
            if (!out.empty()) out.resize(at(0));
            break;
        case 4:
            if (!out.empty()) {
                std::size_t from = at(0);
                out.insert(at(1), out.substr(from, 1 + random() % 8));
            }
            break;
        }
    }
    return out;
}

// A random message of the kinds the scanner reads, mostly well formed: any
// key order, spacing, extra fields, values of every kind and size, texts
// with escapes and non-ASCII characters, and now and then an unfit field.
class MessageMaker {
public:
    explicit MessageMaker(std::mt19937& random) : random(random) {}

    std::string Frame() {
        if (Chance(5)) return Message();
        std::string out = "[";
        int count = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) out += (i ? "," : "") + Space() + Message() + Space();
        return out + "]";
    }

private:
    bool Chance(int oneIn) { return random() % static_cast<unsigned>(oneIn) == 0; }
    std::string Space() {
        static const char* const spaces[] = {" ", "\n", "\t", "\r\n  "};
        return Chance(6) ? spaces[random() % 4] : "";
    }
    std::string Integer() {
        static const char* const edges[] = {"0", "-0", "1", "-1", "999", "1000", "2147483647", "2147483648",
                                            "-2147483648", "-2147483649", "999999999999999999", "1000000000000000000",
                                            "9223372036854775807", "9223372036854775808", "-9223372036854775808"};
        if (Chance(3)) return edges[random() % std::size(edges)];
        return std::to_string(static_cast<std::int32_t>(random()) >> (random() % 31));
    }
    std::string Fraction() {
        static const char* const forms[] = {"2.5", "-0.0", "1e3", "1E-3", "-12.75e+2", "0.1", "1e308", "4.9e-324", "1e309"};
        if (Chance(2)) return forms[random() % std::size(forms)];
        return std::to_string(static_cast<int>(random() % 2000) - 1000) + "." + std::to_string(random() % 100000);
    }
    std::string Text() {
        static const char* const pieces[] = {"T", "1234567890", "Ann", "\\\"", "\\n", "\\u00e9", "\\ud83d\\ude00",
                                             "\\u0001", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", " ", "\\/",
                                             "\\u0085", "\xc2\x85", "Roll"};
        std::string out = "\"";
        int count = static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) out += pieces[random() % std::size(pieces)];
        return out + "\"";
    }
    std::string Value() {
        switch (random() % 8) {
        case 0: case 1: case 2: return Integer();
        case 3: return Fraction();
        case 4: return Chance(2) ? "true" : "false";
        case 5: return Chance(8) ? "null" : Text();
        default: return Text();
        }
    }
    std::string List(int usualMax) {
        std::string out = "[";
        int count = static_cast<int>(random() % static_cast<unsigned>(usualMax + 1));
        if (Chance(20)) count = 40;
        for (int i = 0; i < count; ++i) out += (i ? "," : "") + Space() + Value() + Space();
        return out + "]";
    }
    std::string View() { return Chance(10) ? Integer() : std::to_string(Chance(3) ? 1 + random() % 999 : 1001 + random() % 998); }
    std::string Message() {
        std::vector<std::pair<std::string, std::string>> fields;
        switch (random() % 4) {
        case 0:
            fields = {{"op", "\"state\""}, {"view", View()}, {"values", List(4)}};
            break;
        case 1:
            fields = {{"op", "\"rpc\""}, {"view", View()}, {"method", Chance(10) ? Text() : "\"SwitchMultiplayerTurn\""}, {"args", List(3)}};
            break;
        case 2:
            fields = {{"op", "\"event\""}, {"name", Chance(10) ? Text() : "\"turnMove\""}, {"args", List(4)}};
            break;
        default:
            fields = {{"op", "\"ping\""}, {"t", Integer()}};
            break;
        }
        if (fields.size() > 2 && Chance(6)) fields.pop_back();  // an optional or a required field left out
        if (Chance(6)) fields.emplace_back("extra", Chance(2) ? List(3) : "{\"a\":[1,{\"b\":null}]}");
        if (Chance(20)) fields.push_back(fields[random() % fields.size()]);  // a key twice
        if (!Chance(3)) std::shuffle(fields.begin() + 1, fields.end(), random);
        else std::shuffle(fields.begin(), fields.end(), random);
        std::string out = "{";
        for (std::size_t i = 0; i < fields.size(); ++i)
            out += (i ? "," : "") + Space() + "\"" + fields[i].first + "\"" + Space() + ":" + Space() + fields[i].second;
        return out + Space() + "}";
    }

    std::mt19937& random;
};

TEST(ClientMessageScanner, AgreesWithTheParserOnGeneratedMessagesAndTakesMostOfThem) {
    ClientMessageDecoder decoder(4096);
    ClientMessageDecoder::Result reused;
    std::mt19937 random(1223);
    MessageMaker maker(random);
    const int frames = 20000;
    int scanned = 0, mutatedScanned = 0;
    for (int i = 0; i < frames; ++i) {
        std::string frame = maker.Frame();
        scanned += ExpectAgreement(decoder, frame, reused);
        mutatedScanned += ExpectAgreement(decoder, Mutate(frame, random), reused);
        if (::testing::Test::HasFailure()) return;  // one report is enough
    }
    // Most generated messages are fit and must reach the scanner, or the
    // agreement above says little; broken ones reach it less often.
    EXPECT_GT(scanned, frames / 2);
    EXPECT_GT(mutatedScanned, frames / 50);
}

TEST(ClientMessageScanner, TakesTheFramesClientsSendAndAgreesWithTheParser) {
    ClientMessageDecoder decoder(4096);
    ClientMessageDecoder::Result reused;
    for (const char* frame : typicalFrames) {
        EXPECT_TRUE(ExpectAgreement(decoder, frame, reused)) << "left to the parser: " << frame;
        EXPECT_TRUE(reused.failures.empty()) << frame;
        EXPECT_FALSE(reused.messages.empty()) << frame;
    }
}

TEST(ClientMessageScanner, LeavesOtherFramesToTheParserWithTheSameAnswers) {
    ClientMessageDecoder decoder(4096);
    ClientMessageDecoder::Result reused;
    for (const char* frame : otherFrames) EXPECT_FALSE(ExpectAgreement(decoder, frame, reused)) << "scanned: " << Show(frame);
}

TEST(ClientMessageScanner, ReadsValuesEscapesAndTextsAsTheyWereSent) {
    ClientMessageDecoder decoder(4096);
    ClientMessageDecoder::Result result;
    ASSERT_TRUE(decoder.Scan(R"({"values":[-7,2.5,true,"a\"\u00e9\ud83d\ude00"],"view":2001,"op":"state"})", result));
    ASSERT_EQ(result.messages.size(), 1u);
    const ClientMessage& m = result.messages[0];
    EXPECT_EQ(m.op, ClientMessage::Op::State);
    EXPECT_EQ(m.view, 2001);
    ASSERT_EQ(m.values.size(), 4u);
    EXPECT_EQ(m.values[0], NetValue(-7));
    EXPECT_EQ(m.values[1], NetValue(2.5));
    EXPECT_EQ(m.values[2], NetValue(true));
    EXPECT_EQ(m.values[3], NetValue(std::string("a\"\xc3\xa9\xf0\x9f\x98\x80")));
}

TEST(ClientMessageScanner, AFrameOverTheLimitIsLeftToTheParserWhichRefusesIt) {
    ClientMessageDecoder decoder(32);
    std::string frame = R"({"op":"state","view":1001,"values":[57,"T1234567890"]})";
    ClientMessageDecoder::Result result;
    EXPECT_FALSE(decoder.Scan(frame, result));
    decoder.DecodeInto(frame, result);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].code, "tooLarge");
    EXPECT_TRUE(result.messages.empty());
}

TEST(ClientMessageScanner, AgreesWithTheParserOnTheCorpusAndOnVariantsOfIt) {
    std::vector<std::string> seeds = CorpusFrames();
    ASSERT_GT(seeds.size(), 10u);
    seeds.insert(seeds.end(), std::begin(typicalFrames), std::end(typicalFrames));
    seeds.insert(seeds.end(), std::begin(otherFrames), std::end(otherFrames));
    ClientMessageDecoder decoder(4096);
    ClientMessageDecoder::Result reused;
    std::mt19937 random(20261223);
    int scanned = 0;
    for (const std::string& seed : seeds) {
        scanned += ExpectAgreement(decoder, seed, reused);
        for (int i = 0; i < 300; ++i) {
            scanned += ExpectAgreement(decoder, Mutate(seed, random), reused);
            if (::testing::Test::HasFailure()) return;  // one report is enough
        }
    }
    EXPECT_GT(scanned, 0);
}

}  // namespace
}  // namespace net
