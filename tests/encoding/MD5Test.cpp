/*
 * Checks MD5 digests and the HMAC-MD5 codes built on them, first against published values and then
 * against each other. The comparisons cover what the vectors leave out: input arriving in pieces,
 * and keys around the length of one 64-byte block.
 */
#include "encoding/MD5.h"

#include <gtest/gtest.h>

#include <string>

#include "encoding/HMACMD5.h"

namespace {

// RFC 1321 appendix A.5.
TEST(MD5Test, PublishedVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMD5::ToHex(CMD5::Of(c.input)), c.digest) << c.input;
    }
}

// The padding rule changes at 56 bytes mod 64; feeding in pieces must not change the digest.
TEST(MD5Test, PieceByPieceEqualsWholeAcrossBlockBoundaries) {
    // Padding needs one marker byte and eight length bytes: 55 + 1 + 8 fills a block exactly,
    // while 56 spills into another. 119 and 120 repeat this one block later.
    for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 200u}) {
        std::string data(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // The step 7 is odd, so no value recurs within 256 bytes, and a piece put in the wrong
            // place would change the data.
            data[i] = static_cast<char>(i * 7 + 3);
        }
        CMD5 pieces;
        // 13 does not divide 64, so pieces straddle the block edge: the fifth covers bytes 52 to
        // 64. The last piece may be shorter, since substr stops at the end.
        for (std::size_t at = 0; at < length; at += 13) {
            pieces.Update(std::string_view(data).substr(at, 13));
        }
        EXPECT_EQ(pieces.Final(), CMD5::Of(data)) << length;
    }
}

// RFC 2104 appendix / RFC 2202 §2, and the RFC 2195 example.
TEST(HMACMD5Test, PublishedVectors) {
    struct Case {
        std::string key;
        std::string data;
        const char* digest;
    };
    const Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>",
         "b913a602c7eda7a495b4e6e7334d3890"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMD5::ToHex(CHMACMD5::Compute(c.key, c.data)), c.digest) << c.data;
    }
}

// A key of exactly one block is used as it is; one byte more and it is hashed first.
TEST(HMACMD5Test, KeysBeyondOneBlockAreHashedFirst) {
    std::string block(64, 'k');
    std::string longer(65, 'k');
    const std::string data = "challenge";
    // A full-block key must count in all its bytes, not just the first 16.
    EXPECT_NE(CHMACMD5::Compute(block, data), CHMACMD5::Compute(block.substr(0, 16), data));
    CMD5::Digest hashed = CMD5::Of(longer);
    // The length is passed because a binary digest may contain zero bytes.
    std::string hashedKey(reinterpret_cast<const char*>(hashed.data()), hashed.size());
    EXPECT_EQ(CHMACMD5::Compute(longer, data), CHMACMD5::Compute(hashedKey, data));
}

}  // namespace
