#include "message/MessageId.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Socket.h"

namespace corvelin {
namespace {

// RFC 5322 §3.6.4: the right side is the sender's domain where it is a dot-atom, else this host.
TEST(MessageId, NamesTheSendersDomainOrThisHost) {
    const std::string host = LocalHostName();
    const std::string fallback = host.empty() ? "localhost" : host;
    const std::pair<const char*, std::string> cases[] = {
        {"ann@example.test", "example.test"},
        {"\"a@b\"@Mail.Example.test ", "Mail.Example.test"},
        {"", fallback},
        {"no-domain", fallback},
        {"a@[192.0.2.1]", fallback},
        {"a@b\xC3\xBC"
         "cher.example",
         fallback},
        {"a@bad..dots", fallback},
    };
    for (const auto& [sender, domain] : cases) {
        const std::string id = NewMessageId(sender);
        ASSERT_EQ(id.size(), 38 + domain.size() + 1) << id;
        EXPECT_EQ(id.front(), '<');
        EXPECT_EQ(id.substr(37), "@" + domain + ">") << sender;
    }
    EXPECT_NE(NewMessageId("a@x.test"), NewMessageId("a@x.test"));
}

TEST(MessageId, GivenValuesGetTheirBrackets) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc@x", "<abc@x>"}, {" <abc@x> ", "<abc@x>"}, {"", ""}, {"  ", ""}};
    for (const auto& [given, value] : cases) {
        EXPECT_EQ(MessageIdValue(given), value) << given;
    }
}

}  // namespace
}  // namespace corvelin
