#include "encoding/Base64Codec.h"

#include "encoding/Base64Kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvelin {
namespace {

std::string Decoded(const CBase64Codec& codec) {
    return std::string(reinterpret_cast<const char*>(codec.GetDecodedData()),
                       codec.GetDecodedSize());
}

std::string Encoded(const CBase64Codec& codec) {
    return std::string(codec.GetEncodedData(), codec.GetEncodedSize());
}

// The bytes after the result must be zero, so that callers can read it as a zero-terminated text.
template <typename T>
void ExpectZerosAfter(const T* data, DWORD size, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        ASSERT_EQ(data[size + i], 0) << "byte " << i << " after the data";
    }
}

TEST(Base64Codec, EncodesRfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00\x80", 4), "//4AgA=="},
    };
    CBase64Codec codec;
    for (const auto& [plain, text] : cases) {
        codec.Encode(plain.data(), static_cast<DWORD>(plain.size()));
        EXPECT_EQ(Encoded(codec), text) << plain;
        ExpectZerosAfter(codec.GetEncodedData(), codec.GetEncodedSize(), 8);
    }
}

// What becomes of a clean run of text that follows a case.
enum class Then {
    Decoded,    // the case leaves no unfinished group, so the run decodes on its own
    Ignored,    // the case's padding ends the data
    OutOfStep,  // the case leaves an unfinished group that the run completes
};

struct DecodeCase {
    const char* name;
    std::string text;
    std::string bytes;
    Then then = Then::Decoded;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class Base64DecodeTest : public testing::TestWithParam<DecodeCase> {};

// Each case goes through the vector and the scalar path alone, and once more standing in the
// middle of a long clean run, so that the vector loop meets its characters too.
TEST_P(Base64DecodeTest, DecodesAsExpectedOnBothPaths) {
    const std::string run(64, 'A');
    const std::string runBytes(48, '\0');
    for (const bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector path" : "scalar path");
        const bool before = base64::EnableVectorPaths(vector);
        CBase64Codec codec;
        codec.Decode(GetParam().text.data(), static_cast<DWORD>(GetParam().text.size()));
        const std::string alone = Decoded(codec);
        ExpectZerosAfter(codec.GetDecodedData(), codec.GetDecodedSize(), 4);
        const std::string embedded = run + GetParam().text + run;
        codec.Decode(embedded.data(), static_cast<DWORD>(embedded.size()));
        const std::string inRun = Decoded(codec);
        base64::EnableVectorPaths(before);
        EXPECT_EQ(alone, GetParam().bytes);
        if (GetParam().then == Then::Decoded) {
            EXPECT_EQ(inRun, runBytes + GetParam().bytes + runBytes);
        } else if (GetParam().then == Then::Ignored) {
            EXPECT_EQ(inRun, runBytes + GetParam().bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64DecodeTest,
    testing::Values(
        // Padding, which ends the data: nothing after it is decoded.
        DecodeCase{"TwoPads", "Zg==", "f", Then::Ignored},
        DecodeCase{"OnePad", "Zm8=", "fo", Then::Ignored}, DecodeCase{"NoPad", "Zm9v", "foo"},
        DecodeCase{"GroupAfterTwoPads", "Zg==Zg==", "f", Then::Ignored},
        DecodeCase{"GroupAfterOnePad", "Zm8=Zm9v", "fo", Then::Ignored},
        DecodeCase{"PadsAcrossSkippedAndForeign", "Zg=\r\n!=Zm9v", "f", Then::Ignored},
        // A "=" that an alphabet character follows pads nothing: ignored.
        DecodeCase{"PadInsideGroup", "Zm=9v", "foo"},
        DecodeCase{"PadsAmongLetters", "=a=G=V=s=b=G=8=", "he", Then::Ignored},
        DecodeCase{"TrailingThree", "Zm8", "fo", Then::OutOfStep},
        DecodeCase{"TrailingTwo", "Zg", "f", Then::OutOfStep},
        DecodeCase{"TrailingOne", "Z", "", Then::OutOfStep},
        DecodeCase{"TrailingGroupWithPad", "Zg=", "f", Then::OutOfStep},
        // Skipped characters anywhere, even inside a group.
        DecodeCase{"LineBreaks", "Zm9v\r\nYmFy\r\n", "foobar"},
        DecodeCase{"InsideGroup",
                   "Z\tm\x0B"
                   "9 \x07v\x08\x0C",
                   "foo"},
        // Bytes 0x80-0xFF are outside the alphabet: ignored, not read as their
        // low seven bits (0xC1 is not "A", 0xBD is not "=").
        DecodeCase{"HighBytesOnly", "\xC1\xC2\xC3\xC4", ""},
        DecodeCase{"HighBytesBetweenLetters", "Z\xC1g\xFF==", "f", Then::Ignored},
        DecodeCase{"HighBytesAsPads", "Zg\xBD\xBDZg==", "f\x06`"},
        DecodeCase{"HighBytesOfEveryValue",
                   [] {
                       std::string text = "Zm9v";
                       for (int b = 0x80; b <= 0xFF; ++b) {
                           text += static_cast<char>(b);
                       }
                       return text + "YmFy";
                   }(),
                   "foobar"},
        // Foreign characters and early pads are ignored.
        DecodeCase{"ForeignCharacters", "Zm!9v*", "foo"},
        DecodeCase{"PadFirstAndSecond", "=Z=g==", "f", Then::Ignored},
        DecodeCase{"OnlyPads", "====", ""}, DecodeCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<DecodeCase>& p) { return p.param.name; });

TEST(Base64Codec, NullTextLeavesEarlierResults) {
    CBase64Codec codec;
    codec.Encode("foo");
    codec.Decode("Zg==");
    codec.Encode(nullptr);
    codec.Decode(static_cast<const char*>(nullptr));
    EXPECT_EQ(Decoded(codec), "f");
    EXPECT_EQ(Encoded(codec), "Zg==");
}

TEST(Base64Codec, EmptyEncodeGivesZeroFilledBuffer) {
    CBase64Codec codec;
    codec.Encode("", 0);
    EXPECT_EQ(codec.GetEncodedSize(), 0u);
    ASSERT_NE(codec.GetEncodedData(), nullptr);
    // The whole 4096-byte buffer is there and zero (ASan reports a shorter one).
    ExpectZerosAfter(codec.GetEncodedData(), 0, 4096);
}

TEST(Base64Codec, ReuseLeavesNoOldBytesBehindAShorterResult) {
    CBase64Codec codec;
    const std::string longText(6000, 'q');
    codec.Encode(longText.data(), static_cast<DWORD>(longText.size()));
    codec.Decode(Encoded(codec).c_str());
    codec.Encode("ab");
    EXPECT_EQ(Encoded(codec), "YWI=");
    ExpectZerosAfter(codec.GetEncodedData(), 4, 7000);
    codec.Decode("YQ");
    EXPECT_EQ(Decoded(codec), "a");
    ExpectZerosAfter(codec.GetDecodedData(), 1, 5000);
}

// A coder made for a small input keeps its 4096-byte buffers; a later input that fills one
// exactly (4096 bytes in, or 4096 filtered characters) must still leave a zero after it. The
// rows on each side of the buffer's size keep theirs too.
TEST(Base64Codec, ReuseForAnInputOfTheBufferSizeKeepsTheZeroAfterIt) {
    for (const DWORD size : {4095u, 4096u, 4097u}) {
        SCOPED_TRACE(size);
        const std::string bytes(size, 'z');
        const std::string text(size, 'Q');
        CBase64Codec codec;
        codec.Encode("", 0);
        codec.SetDecodedInput(bytes.data(), size);
        ExpectZerosAfter(codec.GetDecodedData(), size, 1);
        codec.Encode("", 0);
        codec.Encode(bytes.data(), size);
        ExpectZerosAfter(codec.GetDecodedData(), size, 1);
        codec.Decode("", 0);
        codec.Decode(text.data(), size);
        EXPECT_EQ(codec.GetEncodedSize(), size);
        ExpectZerosAfter(codec.GetEncodedData(), size, 1);
        codec.Decode("", 0);
        codec.SetEncodedInput(text.data(), size);
        EXPECT_EQ(std::strlen(codec.GetEncodedData()), size);
    }
}

TEST(Base64Codec, AcceptsItsOwnResultsAsInput) {
    CBase64Codec codec;
    codec.Encode("hello");
    codec.Decode(codec.GetEncodedData(), codec.GetEncodedSize());
    EXPECT_EQ(Decoded(codec), "hello");
    codec.Encode(codec.GetDecodedData(), codec.GetDecodedSize());
    EXPECT_EQ(Encoded(codec), "aGVsbG8=");
}

class Base64PathTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { m_before = base64::EnableVectorPaths(GetParam()); }
    void TearDown() override { base64::EnableVectorPaths(m_before); }
    bool m_before = true;
};

INSTANTIATE_TEST_SUITE_P(Paths, Base64PathTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "Vector" : "Scalar";
                         });

// The text with CR LF after every width characters and after the last ones.
std::string Wrap(const std::string& text, std::size_t width) {
    std::string wrapped;
    for (std::size_t i = 0; i < text.size(); i += width) {
        wrapped += text.substr(i, width) + "\r\n";
    }
    return wrapped;
}

// Random bytes in a vector of exactly that size, so that ASan reports any read past them.
std::vector<BYTE> RandomBytes(std::mt19937& random, std::size_t length) {
    std::vector<BYTE> data(length);
    for (BYTE& b : data) {
        b = static_cast<BYTE>(random());
    }
    return data;
}

TEST_P(Base64PathTest, RoundTripsRandomBuffersOfEveryLength) {
    std::mt19937 random(20240611);
    CBase64Codec encoder;
    CBase64Codec decoder;
    for (DWORD length = 0; length <= 300; ++length) {
        const std::vector<BYTE> data = RandomBytes(random, length);
        encoder.Encode(data.data(), length);
        ASSERT_EQ(encoder.GetEncodedSize(), (length + 2) / 3 * 4);
        // The byte buffer holds the copy of the input that the encoding loop writes.
        ASSERT_EQ(Decoded(encoder), std::string(data.begin(), data.end()));
        const std::string text = Encoded(encoder);
        ASSERT_EQ(text.find_first_of("\r\n"), std::string::npos);
        // Line breaks, as the MIME writer adds them every 76 characters or anywhere else (inside
        // groups too), change nothing.
        for (const std::size_t width : {76u, 75u, 64u, 33u, 1u}) {
            const std::string wrapped = Wrap(text, width);
            decoder.Decode(wrapped.data(), static_cast<DWORD>(wrapped.size()));
            ASSERT_EQ(Decoded(decoder), std::string(data.begin(), data.end()))
                << length << " bytes in lines of " << width;
        }
    }
}

// Encoding in lines gives the flat text broken into lines, for lengths around the vector step
// (24 bytes), whole lines (57 bytes for 76 characters) and several lines, and writes exactly its
// size into a caller's buffer.
TEST_P(Base64PathTest, LinesEqualTheFlatTextWrapped) {
    std::mt19937 random(5);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 200; ++length) {
        lengths.push_back(length);
    }
    for (const std::size_t around : {57u * 3, 57u * 4, 57u * 10, 24u * 40, 57u * 1000}) {
        for (std::size_t length = around - 4; length <= around + 4; ++length) {
            lengths.push_back(length);
        }
    }
    CBase64Codec flat;
    CBase64Codec lines;
    CBase64Codec decoder;
    for (const DWORD width : {76u, 4u, 28u, 32u, 60u, 100u}) {
        for (const std::size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << length << " bytes in lines of " << width);
            const std::vector<BYTE> data = RandomBytes(random, length);
            flat.Encode(data.data(), static_cast<DWORD>(length));
            const std::string expected = Wrap(Encoded(flat), width);
            lines.EncodeLines(data.data(), static_cast<DWORD>(length), width);
            ASSERT_EQ(Encoded(lines), expected);
            ExpectZerosAfter(lines.GetEncodedData(), lines.GetEncodedSize(), 8);
            const std::uint64_t size = CBase64Codec::EncodedLinesSize(length, width);
            ASSERT_EQ(size, expected.size());
            std::string buffer(expected.size() + 40, '#');
            const char* end =
                CBase64Codec::EncodeLinesInto(data.data(), length, width, buffer.data());
            ASSERT_EQ(static_cast<std::size_t>(end - buffer.data()), expected.size());
            ASSERT_EQ(buffer, expected + std::string(40, '#'));
            decoder.Decode(expected.data(), static_cast<DWORD>(expected.size()));
            ASSERT_EQ(Decoded(decoder), std::string(data.begin(), data.end()));
        }
    }
}

TEST(Base64Codec, EncodeLinesLeavesTheByteBufferAndRefusesOddLineLengths) {
    CBase64Codec codec;
    codec.Decode("Zm9v");
    codec.EncodeLines("hello", 5, 4);
    EXPECT_EQ(Encoded(codec), "aGVs\r\nbG8=\r\n");
    EXPECT_EQ(Decoded(codec), "foo");
    // Input that is the coder's own text still encodes as it was.
    codec.EncodeLines(codec.GetEncodedData(), 4, 76);
    EXPECT_EQ(Encoded(codec), "YUdWcw==\r\n");
    EXPECT_THROW(codec.EncodeLines("abc", 3, 75), std::invalid_argument);
    EXPECT_THROW(codec.EncodeLines("abc", 3, 0), std::invalid_argument);
    EXPECT_THROW(CBase64Codec::EncodedLinesSize(3, 2), std::invalid_argument);
}

TEST(Base64Codec, ReleasedBuffersLeaveAFreshCoder) {
    CBase64Codec codec;
    codec.Encode("hello");
    codec.Decode("aGVsbG8=");
    codec.ReleaseBuffers();
    EXPECT_EQ(codec.GetEncodedData(), nullptr);
    EXPECT_EQ(codec.GetDecodedData(), nullptr);
    EXPECT_EQ(codec.GetEncodedSize(), 0u);
    EXPECT_EQ(codec.GetDecodedSize(), 0u);
    codec.Encode("hi");
    EXPECT_EQ(Encoded(codec), "aGk=");
    ExpectZerosAfter(codec.GetEncodedData(), 4, 4092);
    codec.ReleaseBuffers();
    codec.ReleaseBuffers();
}

TEST(Base64Codec, GroupOperationsFollowTheStandardSplit) {
    CBase64Codec codec;
    Base64Group group;
    group.values[0] = 'M';
    group.values[1] = 'a';
    group.values[2] = 'n';
    group.count = 3;
    char out[4];
    codec.EncodeGroup(group, out);
    EXPECT_EQ(std::string(out, 4), "TWFu");
    Base64Group values;
    values.values[0] = 19;  // T
    values.values[1] = 22;  // W
    values.values[2] = 5;   // F
    values.values[3] = 46;  // u
    values.count = 4;
    BYTE bytes[3] = {};
    EXPECT_EQ(codec.DecodeGroup(values, bytes), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "Man");
    EXPECT_TRUE(codec.IsSkipped('\r'));
    EXPECT_TRUE(codec.IsSkipped(' '));
    EXPECT_FALSE(codec.IsSkipped(0));
    EXPECT_FALSE(codec.IsSkipped(14));
}

// Base64 text in lines of one width, as MIME writers make it, with a few defects: a character
// replaced or put in from the junk set, so that some lines break the pattern.
std::string DefectiveLines(std::mt19937& random, const std::string& junk) {
    static const std::size_t WIDTHS[] = {76, 64, 72, 32, 128, 132, 100};
    std::string flat((random() % 40) * 57 + random() % 60, '\0');
    for (char& c : flat) {
        c = base64::ALPHABET[random() % 64];
    }
    std::string text = Wrap(flat, WIDTHS[random() % 7]);
    for (unsigned defects = random() % 4; defects > 0 && !text.empty(); --defects) {
        const std::size_t at = random() % text.size();
        const char c = junk[random() % junk.size()];
        if (random() % 2 == 0) {
            text[at] = c;
        } else {
            text.insert(at, 1, c);
        }
    }
    return text;
}

// The vector and the scalar paths must agree on any input, whatever characters it mixes: the
// filtered text, the decoded bytes and the zeros after them.
TEST(Base64Codec, VectorAndScalarPathsAgreeOnArbitraryText) {
    std::mt19937 random(77);
    const std::string alphabet = std::string(base64::ALPHABET) + "=\r\n\t !*\xC1\xBD\x80";
    const std::string junk = "=\r\n\t !*\xC1\xBD\x80";
    CBase64Codec vector;
    CBase64Codec scalar;
    for (int round = 0; round < 600; ++round) {
        std::string text(random() % 700, '\0');
        if (round % 3 == 2) {
            text = DefectiveLines(random, junk);
        } else {
            const bool mostlyClean = round % 3 == 0;
            for (char& c : text) {
                const auto pick =
                    static_cast<unsigned>(random() % (mostlyClean ? 2000 : alphabet.size()));
                c = pick < alphabet.size() ? alphabet[pick] : base64::ALPHABET[pick % 64];
            }
        }
        vector.Decode(text.data(), static_cast<DWORD>(text.size()));
        const bool before = base64::EnableVectorPaths(false);
        scalar.Decode(text.data(), static_cast<DWORD>(text.size()));
        const std::string scalarBytes = Decoded(scalar);
        const std::string scalarFiltered = Encoded(scalar);
        scalar.Encode(text.data(), static_cast<DWORD>(text.size()));
        const std::string scalarText = Encoded(scalar);
        base64::EnableVectorPaths(before);
        ASSERT_EQ(Decoded(vector), scalarBytes) << text;
        ASSERT_EQ(Encoded(vector), scalarFiltered);
        ExpectZerosAfter(vector.GetDecodedData(), vector.GetDecodedSize(), 40);
        ExpectZerosAfter(vector.GetEncodedData(), vector.GetEncodedSize(), 40);
        vector.Encode(text.data(), static_cast<DWORD>(text.size()));
        ASSERT_EQ(Encoded(vector), scalarText);
    }
}

}  // namespace
}  // namespace corvelin
