#include "encoding/Base64Codec.h"

#include "encoding/Base64Kernels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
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

struct DecodeCase {
    const char* name;
    std::string text;
    std::string bytes;
    // The text leaves no unfinished group behind, so text that follows decodes on its own.
    bool wholeGroups = true;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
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
        // Only cases that end on a whole group leave the run after them in step.
        if (GetParam().wholeGroups) {
            EXPECT_EQ(inRun, runBytes + GetParam().bytes + runBytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64DecodeTest,
                         testing::Values(
                             // Padding.
                             DecodeCase{"TwoPads", "Zg==", "f"}, DecodeCase{"OnePad", "Zm8=", "fo"},
                             DecodeCase{"NoPad", "Zm9v", "foo"},
                             DecodeCase{"TwoPaddedGroups", "Zg==Zg==", "ff"},
                             DecodeCase{"TrailingThree", "Zm8", "fo", false},
                             DecodeCase{"TrailingTwo", "Zg", "f", false},
                             DecodeCase{"TrailingOne", "Z", "", false},
                             DecodeCase{"TrailingGroupWithPad", "Zg=", "f", false},
                             // Skipped characters anywhere, even inside a group.
                             DecodeCase{"LineBreaks", "Zm9v\r\nYmFy\r\n", "foobar"},
                             DecodeCase{"InsideGroup",
                                        "Z\tm\x0B"
                                        "9 \x07v\x08\x0C",
                                        "foo"},
                             // Bytes 0x80-0xFF are outside the alphabet: ignored, not read as their
                             // low seven bits (0xC1 is not "A", 0xBD is not "=").
                             DecodeCase{"HighBytesOnly", "\xC1\xC2\xC3\xC4", ""},
                             DecodeCase{"HighBytesBetweenLetters", "Z\xC1g\xFF==", "f"},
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
                             DecodeCase{"PadFirstAndSecond", "=Z=g==", "f"},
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

TEST_P(Base64PathTest, RoundTripsRandomBuffersOfEveryLength) {
    std::mt19937 random(20240611);
    CBase64Codec encoder;
    CBase64Codec decoder;
    for (DWORD length = 0; length <= 300; ++length) {
        std::vector<BYTE> data(length);
        for (BYTE& b : data) {
            b = static_cast<BYTE>(random());
        }
        encoder.Encode(data.data(), length);
        ASSERT_EQ(encoder.GetEncodedSize(), (length + 2) / 3 * 4);
        const std::string text = Encoded(encoder);
        ASSERT_EQ(text.find_first_of("\r\n"), std::string::npos);
        // Line breaks every 76 characters, as the MIME writer adds them, change nothing.
        std::string wrapped;
        for (std::size_t i = 0; i < text.size(); i += 76) {
            wrapped += text.substr(i, 76) + "\r\n";
        }
        decoder.Decode(wrapped.data(), static_cast<DWORD>(wrapped.size()));
        ASSERT_EQ(decoder.GetDecodedSize(), length);
        ASSERT_TRUE(std::equal(data.begin(), data.end(), decoder.GetDecodedData())) << length;
    }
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

// The vector and the scalar paths must agree on any input, whatever characters it mixes: the
// filtered text, the decoded bytes and the zeros after them.
TEST(Base64Codec, VectorAndScalarPathsAgreeOnArbitraryText) {
    std::mt19937 random(77);
    const std::string alphabet = std::string(base64::ALPHABET) + "=\r\n\t !*\xC1\xBD\x80";
    CBase64Codec vector;
    CBase64Codec scalar;
    for (int round = 0; round < 400; ++round) {
        std::string text(random() % 700, '\0');
        const bool mostlyClean = round % 2 == 0;
        for (char& c : text) {
            const unsigned pick = random() % (mostlyClean ? 2000 : alphabet.size());
            c = pick < alphabet.size() ? alphabet[pick] : base64::ALPHABET[pick % 64];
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
