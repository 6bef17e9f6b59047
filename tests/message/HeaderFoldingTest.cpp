// Header lines the writer makes longer than 78 characters are folded (custom lines beyond RFC
// 5322's limit of 998), and what a reader unfolds and decodes is what was put in: the address
// lists parsed first and their display names decoded after (RFC 2047 §5), as readers do. The
// reading goes through the MIME reader's own field readers.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/EncodedWordDecoder.h"
#include "message/AddressListParser.h"
#include "message/MailMessage.h"
#include "mime/HeaderFields.h"
#include "tests/message/ModelFixture.h"

namespace {

// RFC 5322 §2.1.1 and RFC 2047 §2.
constexpr std::size_t MAX_LINE = 998;
constexpr std::size_t FOLDED_LINE = 78;
constexpr std::size_t MAX_WORD = 75;

constexpr std::size_t TEN_MB = 10 << 20;
constexpr int MANY = 100000;

std::vector<std::string_view> Lines(std::string_view header) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < header.size();) {
        std::size_t end = header.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        lines.push_back(header.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The lines of the field called name: its first line and the continuation lines after it.
std::vector<std::string_view> FieldLines(std::string_view header, std::string_view name) {
    std::vector<std::string_view> field;
    const std::string prefix = std::string(name) + ":";
    for (std::string_view line : Lines(header)) {
        const bool continues = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (line.substr(0, prefix.size()) == prefix || (continues && !field.empty())) {
            field.push_back(line);
        } else if (!field.empty()) {
            break;
        }
    }
    return field;
}

// Every space-separated piece of the field after its name.
std::vector<std::string> Words(const std::vector<std::string_view>& field) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < field.size(); ++i) {
        std::string_view line = field[i];
        if (i == 0) {
            line.remove_prefix(line.find(':') + 1);
        }
        for (std::size_t start = 0; start < line.size();) {
            const std::size_t space = std::min(line.find(' ', start), line.size());
            if (space > start) {
                words.emplace_back(line.substr(start, space - start));
            }
            start = space + 1;
        }
    }
    return words;
}

// True when bytes are whole UTF-8 sequences, each lead byte followed by all its continuations.
bool IsWholeUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (lead >= 0x80 && lead < 0xC0) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size() ||
                (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The addresses of list, each display name decoded after the list was parsed.
std::vector<std::string> Parsed(std::string_view list) {
    std::vector<std::string> addresses;
    for (const CMailAddress& address : CAddressListParser::Parse(list)) {
        std::string name = address.m_name;
        corvelin::DecodeEncodedWords(name);
        addresses.push_back(name + "|" + address.m_address);
    }
    return addresses;
}

// Words of random lengths (1 to 12 letters) joined by single spaces, about size bytes.
std::string Prose(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        if (!text.empty()) {
            text.push_back(' ');
        }
        text.append(1 + random() % 12, static_cast<char>('a' + random() % 26));
    }
    return text;
}

std::string Recipients(const char* separator, bool named) {
    std::string list;
    for (int i = 0; i < MANY; ++i) {
        const std::string address = "user" + std::to_string(i) + "@example.test";
        list.append(i == 0 ? "" : separator)
            .append(named ? "\"Smith,No. " + std::to_string(i) + "\" <" + address + ">" : address);
    }
    return list;
}

// How the test reads the folded field back.
enum class Reading {
    Text,       // unfolded, it is the value
    Words,      // unfolded, adjacent words joined and decoded, it is the value
    Addresses,  // unfolded, it parses to the addresses of the value
};

struct FoldCase {
    const char* name;
    const char* field;
    // Fills the message and returns the value the field was given.
    std::function<std::string(CMailMessage&)> fill;
    Reading reading;
};

void PrintTo(const FoldCase& c, std::ostream* out) {
    *out << c.name;
}

class HeaderFoldingTest : public ModelTest, public testing::WithParamInterface<FoldCase> {
protected:
    HeaderFoldingTest() { m_message.m_date = FIXED_DATE; }
    CMailMessage m_message;
};

// Every line within 998 characters, the folded field within 78, and it reads back whole.
TEST_P(HeaderFoldingTest, FoldsWithinTheLimitsAndReadsBack) {
    const FoldCase& c = GetParam();
    const std::string value = c.fill(m_message);
    const std::string header = m_message.BuildHeader();
    for (std::string_view line : Lines(header)) {
        ASSERT_LE(line.size(), MAX_LINE) << line.substr(0, 80);
    }
    const std::vector<std::string_view> field = FieldLines(header, c.field);
    ASSERT_GT(field.size(), 1u);
    for (std::string_view line : field) {
        ASSERT_LE(line.size(), FOLDED_LINE) << line;
    }
    for (const std::string& word : Words(field)) {
        if (word.starts_with("=?")) {
            ASSERT_LE(word.size(), MAX_WORD) << word;
        }
    }
    const std::string unfolded = corvelin::GetRawHeaderField(header, c.field);
    switch (c.reading) {
        case Reading::Text:
            EXPECT_TRUE(unfolded == value);
            break;
        case Reading::Addresses:
            EXPECT_EQ(Parsed(unfolded), Parsed(value));
            break;
        case Reading::Words:
            std::string decoded = unfolded;
            corvelin::DecodeEncodedWords(decoded);
            EXPECT_TRUE(decoded == value);
            break;
    }
}

// Every byte but the zero byte, CR and LF, over and over, with a CR LF after every 5000 bytes:
// a value whose lines, as one encoded word, are far too long.
std::string EveryByte(std::size_t size) {
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n') {
            bytes.push_back(static_cast<char>(b));
        }
    }
    std::string text;
    while (text.size() < size) {
        for (std::size_t i = 0; i < 5000; i += bytes.size()) {
            text.append(bytes);
        }
        text.append("\r\n");
    }
    text.append("end");
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderFoldingTest,
    testing::Values(
        FoldCase{"SubjectOfWordsFoldsAtItsSpaces", "Subject",
                 [](CMailMessage& m) { return m.m_subject = Prose(TEN_MB, 1); }, Reading::Text},
        FoldCase{"EightBitSubjectBecomesWords", "Subject",
                 [](CMailMessage& m) { return m.m_subject = EveryByte(TEN_MB); }, Reading::Words},
        FoldCase{"SubjectWithoutSpacesBecomesWords", "Subject",
                 [](CMailMessage& m) { return m.m_subject = std::string(TEN_MB, 'x'); },
                 Reading::Words},
        FoldCase{"ManyNamedRecipientsFoldBetweenAddresses", "To",
                 [](CMailMessage& m) {
                     m.AddRecipients(Recipients(";", true), RecipientTo);
                     return Recipients(",", true);
                 },
                 Reading::Addresses},
        FoldCase{"ManyBareRecipientsFoldAfterTheirCommas", "Cc",
                 [](CMailMessage& m) {
                     const std::string list = Recipients(",", false);
                     m.AddRecipients(list, RecipientCc);
                     return list;
                 },
                 Reading::Addresses},
        FoldCase{"EightBitNameInALongListIsEncodedAlone", "To",
                 [](CMailMessage& m) {
                     m.AddRecipient(CMailAddress("Ren\xE9", "rene@example.test"), RecipientTo);
                     const std::string list = Recipients(",", false);
                     m.AddRecipients(list, RecipientTo);
                     return "Ren\xE9 <rene@example.test>," + list;
                 },
                 Reading::Addresses},
        FoldCase{"LongSenderNameFoldsAtItsSpaces", "From",
                 [](CMailMessage& m) {
                     m.m_sender = CMailAddress(Prose(5000, 2), "sam@example.test");
                     return m.m_sender.Format();
                 },
                 Reading::Text},
        FoldCase{"ReplyToListFoldsOutsideQuotes", "Reply-To",
                 [](CMailMessage& m) {
                     m.m_replyTo = CMailAddress("", Recipients(";", true));
                     return m.m_replyTo.m_address;
                 },
                 Reading::Addresses},
        FoldCase{"CustomLineFoldsAtItsSpaces", "X-Long",
                 [](CMailMessage& m) {
                     const std::string value = Prose(TEN_MB, 3);
                     m.AddCustomHeader("X-Long: " + value);
                     return value;
                 },
                 Reading::Text},
        FoldCase{"ReadConfirmationLineFoldsBetweenAddresses", "Disposition-Notification-To",
                 [](CMailMessage& m) {
                     const std::string list = Recipients(",", false);
                     m.AddCustomHeader("Disposition-Notification-To: " + list);
                     return list;
                 },
                 Reading::Addresses}),
    [](const testing::TestParamInfo<FoldCase>& row) { return std::string(row.param.name); });

class HeaderLimitTest : public ModelTest {
protected:
    HeaderLimitTest() { m_message.m_date = FIXED_DATE; }
    CMailMessage m_message;
};

// RFC 2047 §5: a character is never split between two words; in UTF-8 it is up to four bytes.
TEST_F(HeaderLimitTest, Utf8WordsHoldWholeCharacters) {
    const std::string characters[] = {"a", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    std::mt19937 random(4);
    std::string subject;
    while (subject.size() < (1 << 20)) {
        subject.append(characters[random() % 5]);
    }
    subject.append("end");
    m_message.m_body.m_charset = "UTF-8";
    m_message.m_subject = subject;
    const std::string header = m_message.BuildHeader();
    const std::vector<std::string_view> field = FieldLines(header, "Subject");
    std::string joined;
    for (std::string word : Words(field)) {
        ASSERT_TRUE(word.starts_with("=?UTF-8?q?") || word.starts_with("=?UTF-8?b?")) << word;
        ASSERT_LE(word.size(), MAX_WORD);
        corvelin::DecodeEncodedWords(word);
        ASSERT_TRUE(IsWholeUtf8(word)) << word;
        joined += word;
    }
    EXPECT_TRUE(joined == subject);
}

// A value of size characters, none of them white space at either end.
std::string Cut(std::string text, std::size_t size) {
    text.resize(size);
    if (text.back() == ' ' || text.back() == ',') {
        text.back() = 'z';
    }
    return text;
}

struct LimitCase {
    const char* name;
    const char* field;
    // The longest line written whole: 78 for the fields the writer makes, 998 for custom lines.
    std::size_t limit;
    // Fills the message so that the field, unfolded, is one line of that length; returns it.
    std::function<std::string(CMailMessage&, std::size_t)> fill;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

class HeaderLineLimitTest : public HeaderLimitTest,
                            public testing::WithParamInterface<LimitCase> {};

// A line at its limit is written as it always was; one character more, and it is folded.
TEST_P(HeaderLineLimitTest, FoldsOnlyBeyondTheLimit) {
    const LimitCase& c = GetParam();
    CMailMessage atLimit;
    atLimit.m_date = FIXED_DATE;
    const std::string line = c.fill(atLimit, c.limit);
    ASSERT_EQ(line.size(), c.limit);
    EXPECT_EQ(FieldLines(atLimit.BuildHeader(), c.field), std::vector<std::string_view>{line});

    c.fill(m_message, c.limit + 1);
    const std::string header = m_message.BuildHeader();
    const std::vector<std::string_view> folded = FieldLines(header, c.field);
    EXPECT_GT(folded.size(), 1u);
    for (std::string_view piece : folded) {
        EXPECT_LE(piece.size(), FOLDED_LINE) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderLineLimitTest,
    testing::Values(LimitCase{"Subject", "Subject", FOLDED_LINE,
                              [](CMailMessage& m, std::size_t length) {
                                  m.m_subject = Cut(Prose(length, 5), length - 9);
                                  return "Subject: " + m.m_subject;
                              }},
                    // One Q encoded word: "=?iso-8859-1?q?", "=E9", letters, "?=". Mostly
                    // letters, the text holds less in base64 than in Q.
                    LimitCase{"EncodedSubject", "Subject", FOLDED_LINE,
                              [](CMailMessage& m, std::size_t length) {
                                  m.m_subject = "\xE9" + std::string(length - 9 - 17 - 3, 'a');
                                  return "Subject: " + m.EncodeHeaderWord(m.m_subject);
                              }},
                    LimitCase{"Recipients", "To", FOLDED_LINE,
                              [](CMailMessage& m, std::size_t length) {
                                  const std::string list = Cut(Recipients(",", false), length - 4);
                                  m.AddRecipients(list, RecipientTo);
                                  return "To: " + list;
                              }},
                    LimitCase{"CustomLine", "X-Own", MAX_LINE,
                              [](CMailMessage& m, std::size_t length) {
                                  const std::string line =
                                      "X-Own: " + Cut(Prose(length, 6), length - 7);
                                  m.AddCustomHeader(line);
                                  return line;
                              }}),
    [](const testing::TestParamInfo<LimitCase>& row) { return std::string(row.param.name); });

// Where a line offers no place to fold, it stays whole rather than being cut inside a token:
// an address, or a custom value without white space.
TEST_F(HeaderLimitTest, LinesWithoutAPlaceToFoldStayWhole) {
    const std::string address = std::string(2000, 'a') + "@example.test";
    const std::string custom = "X-Token: " + std::string(2000, 'y');
    m_message.AddRecipient(CMailAddress("", address), RecipientTo);
    m_message.AddCustomHeader(custom);
    const std::string header = m_message.BuildHeader();
    EXPECT_EQ(FieldLines(header, "To"), std::vector<std::string_view>{"To: " + address});
    EXPECT_EQ(FieldLines(header, "X-Token"), std::vector<std::string_view>{custom});
}

}  // namespace
