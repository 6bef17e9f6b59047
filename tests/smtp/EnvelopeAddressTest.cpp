#include "smtp/EnvelopeAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvelin::IsSafeEnvelopeAddress;

// RFC 5321 §4.1.2: a path ends at its ">", and what follows it on the line is read as ESMTP
// parameters; spaces belong to an address only inside a quoted local part.
TEST(EnvelopeAddressTest, RefusesWhatWouldChangeTheCommand) {
    const std::string good[] = {
        "sam@example.test",
        "",  // the null reverse path
        "user+tag@example.test",
        "\"john smith\"@example.test",
        "\"  \"@example.test",
        "\"a\\\" b\"@example.test",  // the escaped quote does not end the quoted part
        "\"a\\\\\"@example.test",
        "postmaster",
        "caf\xC3\xA9@example.test",  // 8-bit bytes are the server's to judge (RFC 6531)
        "\"unusual\"@[127.0.0.1]",
    };
    for (const std::string& address : good) {
        EXPECT_TRUE(IsSafeEnvelopeAddress(address)) << address;
    }
    const std::string bad[] = {
        "victim@example.test> NOTIFY=SUCCESS",
        "victim@example.test>",
        "<victim@example.test>",
        "a<b@example.test",
        "\"a>b\"@example.test",
        "john smith@example.test",
        " sam@example.test",
        "sam@example.test ",
        "\"john smith\" x@example.test",  // a space after the quoted part
        "\"unterminated smith@example.test",
        "x\"john smith\"@example.test",  // quotes that do not begin the address
        "\"a\\\" b@example.test",        // the only closing quote is escaped
        "sam\t@example.test",
        "\"a\tb\"@example.test",
        "sam@example.test\r\nRSET",
        "sam@exa\nmple.test",
        "sam@example.test\r",
        std::string("sam\0@example.test", 17),
        std::string("\"a\0b\"@example.test", 18),
        "sam\x7F@example.test",
        "sam\x1B@example.test",
    };
    for (const std::string& address : bad) {
        EXPECT_FALSE(IsSafeEnvelopeAddress(address)) << address;
    }
}

}  // namespace
