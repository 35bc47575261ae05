/*
 * Checks the JSON text that JsonWriter produces, mostly by parsing it with nlohmann::json, an
 * independent reader, and comparing the result with the input. Exact text is compared where the
 * form itself matters, such as integers at the ends of their range. The relay functions, which
 * build a whole message in one call, are held byte for byte to what the general writer gives for
 * the same fields, so a change in key order or escaping has to be made in both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "net/JsonWriter.h"

namespace net {
namespace {

using json = nlohmann::json;

// The writer appends to the string it was given by reference, so the result is read from out after
// the temporary writer is gone.
std::string Written(const NetValue& value) {
    std::string out;
    JsonWriter(out).Value(value);
    return out;
}

TEST(JsonWriter, IntegersAreWrittenInFullAtBothEndsOfTheirRange) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // The smallest value has no positive counterpart in 64 bits, so a writer that simply negates
    // before printing digits would overflow on it.
    const Case cases[] = {{0, "0"},
                          {-1, "-1"},
                          {57, "57"},
                          {2147483647, "2147483647"},
                          {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
                          {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"}};
    for (const Case& c : cases) EXPECT_EQ(Written(NetValue(c.value)), c.text);
}

TEST(JsonWriter, FractionsReadBackAsTheSameNumberAndStayFractions) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    // 5e-324 and 1.7976931348623157e308 are the smallest and largest positive doubles.
    std::vector<double> values = {0.1, -0.236, 1.0, -3.0, 1e21, 1e-7, 5e-324, 1.7976931348623157e308, 123456.789};
    for (int i = 0; i < 200; ++i) {
        double d;
        std::uint64_t bits = random();
        // Random bit patterns reach all exponents, unlike random numbers from a range. Some
        // patterns are NaN or infinity, which JSON cannot express, so they are left out.
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }
    for (double d : values) {
        std::string text = Written(NetValue(d));
        // The last argument makes a parse error return a discarded value instead of throwing, so
        // the check below fails and prints the text.
        json back = json::parse(text, nullptr, false);
        // A value such as 1.0 must keep its fraction: written as "1" it would read back as an
        // integer.
        ASSERT_TRUE(back.is_number_float()) << text;
        EXPECT_EQ(back.get<double>(), d) << text;
    }
    EXPECT_EQ(Written(NetValue(std::numeric_limits<double>::infinity())), "0.0") << "JSON has no infinities";
}

TEST(JsonWriter, TextsAreEscapedSoThatTheyReadBackUnchanged) {
    // The length of 10 is given because the string would otherwise end at its embedded NUL.
    const std::string texts[] = {"", "plain", "quote \" and backslash \\", std::string("nul \0 here", 10),
                                 "\x01\x1f\n\r\t\b\f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "/slash/"};
    for (const std::string& text : texts) {
        std::string out = Written(NetValue(text));
        json back = json::parse(out, nullptr, false);
        ASSERT_TRUE(back.is_string()) << out;
        EXPECT_EQ(back.get<std::string>(), text) << out;
    }
    // The literal is split because "\x01b" would be read as the single character 0x1b.
    EXPECT_EQ(Written(NetValue(std::string("a\x01" "b"))), R"("a\u0001b")");
}

// The relay's entry points must give exactly what the general writer gives.
TEST(JsonWriter, RelayedMessagesAreTheBytesTheGeneralWriterWrites) {
    // The lists cover an empty one, each value type, numbers at their limits and escapes between
    // long plain stretches. The smallest int is written as a subtraction because 2147483648 does
    // not fit an int literal.
    const NetValues lists[] = {
        {},
        {NetValue(57), NetValue(std::string("T1234567890"))},
        {NetValue(-2147483647 - 1), NetValue(2.5), NetValue(true), NetValue(false), NetValue(std::string("a\"\\\n\x02"))},
        {NetValue(0.1), NetValue(-1e300), NetValue(1.0), NetValue(std::numeric_limits<double>::infinity()),
         NetValue(std::numeric_limits<std::int64_t>::min())},
        {NetValue(std::string("eight ok then \"quoted\" and\ta tab, \x1f and caf\xc3\xa9 \\ 12345678"))},
        // Longer than a relayed message usually is.
        {NetValue(std::string(300, 'x')), NetValue(std::string(200, '\x01'))},
    };
    const std::string names[] = {"SwitchMultiplayerTurn", "with \"quote\"", "caf\xc3\xa9"};
    for (const NetValues& values : lists) {
        for (const std::string& name : names) {
            // Builds the expected message field by field. An empty nameKey leaves the name out, as
            // state messages have none, and withView is false for events, which carry no view.
            auto general = [&](std::string_view op, std::string_view nameKey, std::string_view listKey, bool withView) {
                std::string out;
                JsonWriter w(out);
                w.BeginObject().Field("op", op).Field("from", 3);
                if (withView) w.Field("view", std::int64_t{3001});
                if (!nameKey.empty()) w.Field(nameKey, name);
                w.Key(listKey).Values(values).EndObject();
                return out;
            };
            EXPECT_EQ(*JsonWriter::RelayedCall(3, 3001, name, values), general("rpc", "method", "args", true));
            EXPECT_EQ(*JsonWriter::RelayedState(3, 3001, values), general("state", "", "values", true));
            EXPECT_EQ(*JsonWriter::RelayedEvent(3, name, values), general("event", "name", "args", false));
        }
    }
}

// Texts that need every character escaped, sized around the point where the
// relay's buffer is no longer big enough, with the widest sender and view.
TEST(JsonWriter, RelayedMessagesOfEverySizeAroundTheBufferLimitAreWhole) {
    // The smallest values are also the longest in text, with 11 and 20 characters including the
    // sign.
    const int from = std::numeric_limits<int>::min();
    const std::int64_t view = std::numeric_limits<std::int64_t>::min();
    for (std::size_t length = 130; length < 180; ++length) {
        const NetValues values = {NetValue(std::string(length, '\x01'))};
        const std::string name(length / 4, '"');
        std::string expected;
        JsonWriter w(expected);
        w.BeginObject().Field("op", "rpc").Field("from", from).Field("view", view).Field("method", name);
        w.Key("args").Values(values).EndObject();
        EXPECT_EQ(*JsonWriter::RelayedCall(from, view, name, values), expected) << length;
        json back = json::parse(*JsonWriter::RelayedState(from, view, values), nullptr, false);
        ASSERT_TRUE(back.is_object()) << length;
        EXPECT_EQ(back["values"][0].get<std::string>(), std::string(length, '\x01'));
    }
}

TEST(JsonWriter, ARelayedMessageReadsBackWithItsSenderAndValues) {
    auto frame = JsonWriter::RelayedState(2, 1001, {NetValue(57), NetValue(std::string("T1234567890"))});
    json back = json::parse(*frame, nullptr, false);
    ASSERT_TRUE(back.is_object()) << *frame;
    // The defaults in these lookups differ from the expected values, so a missing key fails the
    // check.
    EXPECT_EQ(back.value("op", ""), "state");
    EXPECT_EQ(back.value("from", 0), 2);
    EXPECT_EQ(back.value("view", 0), 1001);
    EXPECT_EQ(back["values"], json::parse(R"([57,"T1234567890"])"));
}

}  // namespace
}  // namespace net
