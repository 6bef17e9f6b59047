/*
 * Hashes twice over one zero-padded key block: an inner MD5 takes the block under the first mask
 * and then data, an outer MD5 takes the block under the second mask and then the inner digest.
 */
#include "encoding/HMACMD5.h"

#include <string.h>

#include <cstdint>
#include <cstring>

CMD5::Digest CHMACMD5::Compute(std::string_view key, std::string_view data) {
    std::uint8_t block[CMD5::BLOCK_SIZE] = {};
    CMD5::Digest hashedKey{};
    if (key.size() > CMD5::BLOCK_SIZE) {
        hashedKey = CMD5::Of(key);
        std::memcpy(block, hashedKey.data(), hashedKey.size());
    } else if (!key.empty()) {
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        std::memcpy(block, key.data(), key.size());
    }
    std::uint8_t pad[CMD5::BLOCK_SIZE];
    for (std::size_t i = 0; i < CMD5::BLOCK_SIZE; ++i) {
        pad[i] = static_cast<std::uint8_t>(block[i] ^ 0x36);
    }
    CMD5 inner;
    inner.Update(pad, sizeof pad);
    inner.Update(data);
    CMD5::Digest innerDigest = inner.Final();
    for (std::size_t i = 0; i < CMD5::BLOCK_SIZE; ++i) {
        pad[i] = static_cast<std::uint8_t>(block[i] ^ 0x5c);
    }
    CMD5 outer;
    outer.Update(pad, sizeof pad);
    outer.Update(innerDigest.data(), innerDigest.size());
    CMD5::Digest result = outer.Final();
    // Unlike a plain memset before a return, explicit_bzero is not optimised away.
    explicit_bzero(block, sizeof block);
    explicit_bzero(pad, sizeof pad);
    explicit_bzero(hashedKey.data(), hashedKey.size());
    explicit_bzero(innerDigest.data(), innerDigest.size());
    return result;
}
