/*
 * Feeds text frames to the decoder and checks the two lists it returns: the messages it accepted
 * and the failures, each with a code. A table covers single frames, where exactly one of the lists
 * gets one entry. Separate tests cover what the table cannot show: batches that fill both lists,
 * the size limit given to the constructor, and the cleaning of names.
 */
#include <gtest/gtest.h>

#include "net/server/ClientMessageDecoder.h"

namespace net {
namespace {

// One row of the table. The frame is a C string, so it ends at its first zero byte; a zero
// character inside a text has to be written as an escape.
struct Case {
    const char* frame;
    const char* failure;  // "" when the message is accepted
};

class DecoderCases : public ::testing::TestWithParam<Case> {};

TEST_P(DecoderCases, EachFrameIsAcceptedOrRefusedWithItsCode) {
    ClientMessageDecoder decoder(4096);
    auto result = decoder.Decode(GetParam().frame);
    std::string expected = GetParam().failure;
    if (expected.empty()) {
        // The streamed text is evaluated only when the check fails, so failures[0] is not read
        // while the list is empty.
        EXPECT_TRUE(result.failures.empty()) << result.failures[0].message;
        EXPECT_EQ(result.messages.size(), 1u);
    } else {
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].code, expected);
        EXPECT_FALSE(result.failures[0].message.empty());
        EXPECT_TRUE(result.messages.empty());
    }
}

// Many rows sit just past a limit or beside an accepted twin: 2147483648 is one more than a 32-bit
// int holds, an empty name is fine for create but not for join, and null is allowed in expect but
// not in values. An op of the wrong type is malformed, while an unfamiliar text is unknownOp.
INSTANTIATE_TEST_SUITE_P(Table, DecoderCases, ::testing::Values(
    Case{R"({"op":"hello","protocol":1,"version":"02","nickname":"Ann","userId":"Ann-x"})", ""},
    Case{R"({"op":"hello","protocol":1,"version":"02","auth":"password"})", "badField"},
    Case{R"({"op":"hello","version":"02"})", "badField"},
    Case{R"({"op":"hello","protocol":"1","version":"02"})", "badField"},
    Case{R"({"op":"ping","t":123})", ""},
    Case{R"({"op":"create","name":"","options":{"maxMembers":2,"memberTtl":20000,"emptyTtl":0,"visible":true,"open":true,"publishUserId":false}})", ""},
    Case{R"({"op":"create","options":{"maxMembers":256}})", "badField"},
    Case{R"({"op":"create","options":{"memberTtl":-1}})", "badField"},
    Case{R"({"op":"create","options":[]})", "badField"},
    Case{R"({"op":"join","name":"abc"})", ""},
    Case{R"({"op":"join","name":""})", "badField"},
    Case{R"({"op":"join"})", "badField"},
    Case{R"({"op":"rpc","view":1,"method":"SetPlayerName","args":["Ann",0]})", ""},
    Case{R"({"op":"rpc","view":1,"method":"X","args":[2147483648]})", "badField"},
    Case{R"({"op":"rpc","view":1,"method":"X","args":[true]})", "badField"},
    Case{R"({"op":"rpc","view":1,"method":"X","args":[[1]]})", "badField"},
    Case{R"({"op":"rpc","view":0,"method":"X"})", "badField"},
    Case{R"({"op":"rpc","view":1,"method":"a\u0001b"})", "badField"},
    Case{R"({"op":"rpc","view":1,"method":"X","args":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]})", "badField"},
    Case{R"({"op":"instantiate","view":1001,"template":"red","pos":[-0.1,-0.236,-3]})", ""},
    Case{R"({"op":"instantiate","view":1001,"template":"red","pos":[1,2]})", "badField"},
    Case{R"({"op":"state","view":1001,"values":[101,1.5,"x",true]})", ""},
    Case{R"({"op":"state","view":1001,"values":[null]})", "badField"},
    Case{R"({"op":"setProps","props":{"turn":1,"turnStart":12345},"expect":{"turn":null}})", ""},
    Case{R"({"op":"setProps","props":{}})", "badField"},
    Case{R"({"op":"setProps","props":{"k":[1]}})", "badField"},
    Case{R"({"op":"event","name":"turnMove","args":[1,0,2.5]})", ""},
    Case{R"({"op":"fly"})", "unknownOp"},
    Case{R"({"op":7})", "malformed"},
    Case{R"("hello")", "malformed"},
    Case{R"({"op":"ping",)", "malformed"},
    Case{"[]", "malformed"},
    Case{"\xff\xfe", "malformed"}));

TEST(ClientMessageDecoder, ABatchYieldsEveryGoodMessageAndOneFailurePerBadOne) {
    ClientMessageDecoder decoder(4096);
    // The bad second element does not stop the third from being read, and both lists keep the
    // order of the batch. The bare 5 is no object, hence malformed.
    auto result = decoder.Decode(R"([{"op":"ping","t":1},{"op":"nope"},{"op":"leave"},5])");
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.messages[0].op, ClientMessage::Op::Ping);
    EXPECT_EQ(result.messages[1].op, ClientMessage::Op::Leave);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].code, "unknownOp");
    EXPECT_EQ(result.failures[1].code, "malformed");
}

TEST(ClientMessageDecoder, AFrameOverTheLimitIsRefusedBeforeParsing) {
    ClientMessageDecoder decoder(64);
    // Well-formed JSON of 34 + 100 + 3 = 137 bytes, so only the limit of 64 can be the reason for
    // refusing it.
    std::string frame = R"({"op":"event","name":"x","args":[")" + std::string(100, 'a') + "\"]}";
    auto result = decoder.Decode(frame);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].code, "tooLarge");
}

TEST(ClientMessageDecoder, NamesOthersSeeAreCleanedRatherThanRefused) {
    ClientMessageDecoder decoder(4096);
    // The escape takes four hex digits, so the version is 0, a control character, then 2, and
    // comes out as 02. The nickname loses its outer spaces, the zero character and U+009B, a
    // control character above the ASCII range.
    auto result = decoder.Decode(R"({"op":"hello","protocol":1,"version":"0\u00072","nickname":"  A\u0000n\u009bn  ","userId":"u"})");
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].version, "02");
    EXPECT_EQ(result.messages[0].nickname, "Ann");
}

}  // namespace
}  // namespace net
