#include <gtest/gtest.h>

#include <string>

#include "sasl/SaslExchange.h"
#include "sasl/SaslLogin.h"
#include "sasl/SaslPlain.h"

namespace {

// A client-first mechanism whose messages the test sets: the first, then one per challenge,
// giving up on the challenge "fail".
class CScriptedMechanism : public CSaslMechanism {
public:
    explicit CScriptedMechanism(std::string first) : m_first(std::move(first)) {}
    const char* Name() const override { return "SCRIPTED"; }
    bool ClientFirst() const override { return true; }
    std::string m_seen;

protected:
    bool Initial(std::string& response) override {
        response = m_first;
        return true;
    }
    bool Step(std::string_view challenge, int, std::string& response) override {
        m_seen.assign(challenge);
        if (challenge == "fail") {
            return Fail("told to");
        }
        response = challenge.empty() ? "" : "re:" + std::string(challenge);
        return true;
    }

private:
    std::string m_first;
};

// RFC 4954 §4, RFC 5034 §4: the command's argument is the name and the initial response, "="
// when empty; an empty answer is an empty line; a first message that would make the argument
// longer than allowed answers the first challenge instead.
TEST(SaslExchangeTest, InitialResponseOnTheCommandLineOrAfterTheFirstChallenge) {
    const struct {
        const char* name;
        std::string first;
        std::size_t room;
        const char* initialLine;
        const char* answerToEmptyChallenge;
    } rows[] = {
        {"EmptyInitialIsEquals", "", 100, "SCRIPTED =", ""},
        {"FitsExactly", "abc", 13, "SCRIPTED YWJj", ""},
        {"OneCharacterTooLong", "abc", 12, "SCRIPTED", "YWJj"},
        {"EmptyDeferred", "", 9, "SCRIPTED", ""},
    };
    for (const auto& row : rows) {
        CScriptedMechanism mechanism(row.first);
        CSaslExchange exchange(mechanism);
        ASSERT_TRUE(exchange.Initial(mechanism.Name(), row.room)) << row.name;
        EXPECT_EQ(exchange.Line(), row.initialLine) << row.name;
        ASSERT_TRUE(exchange.Answer("")) << row.name;
        EXPECT_EQ(exchange.Line(), row.answerToEmptyChallenge) << row.name;
        EXPECT_EQ(mechanism.m_seen, "") << row.name;
    }
}

TEST(SaslExchangeTest, ChallengesAreDecodedAndAnswersEncoded) {
    CScriptedMechanism mechanism("hi");
    CSaslExchange exchange(mechanism);
    ASSERT_TRUE(exchange.Initial("X", 100));
    EXPECT_EQ(exchange.Line(), "X aGk=");
    // "abc\0d" with the line break and spaces a server may put in.
    ASSERT_TRUE(exchange.Answer("YWJj\r\nAGQ ="));
    EXPECT_EQ(mechanism.m_seen, std::string("abc\0d", 5));
    EXPECT_EQ(exchange.Line(), "cmU6YWJjAGQ=");
    EXPECT_FALSE(exchange.Answer("ZmFpbA=="));
    EXPECT_EQ(exchange.Line(), "");
    EXPECT_EQ(mechanism.Failure(), "told to");
}

// A server-first mechanism has no initial response; a client-first one that cannot send its
// credentials fails at once.
TEST(SaslExchangeTest, ServerFirstAndRefusedCredentials) {
    const SSaslCredentials credentials{"tim", "pw"};
    CSaslLogin login(credentials);
    CSaslExchange loginExchange(login);
    ASSERT_TRUE(loginExchange.Initial("LOGIN", 100));
    EXPECT_EQ(loginExchange.Line(), "LOGIN");
    ASSERT_TRUE(loginExchange.Answer("VXNlcm5hbWU6"));
    EXPECT_EQ(loginExchange.Line(), "dGlt");

    const std::string zero("p\0w", 3);
    const SSaslCredentials refused{"tim", zero};
    CSaslPlain plain(refused);
    CSaslExchange plainExchange(plain);
    EXPECT_FALSE(plainExchange.Initial("PLAIN", 100));
    EXPECT_EQ(plainExchange.Line(), "");
    EXPECT_EQ(plain.Failure(), "the password holds a zero byte");
}

}  // namespace
