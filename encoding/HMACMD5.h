// HMAC-MD5 (RFC 2104): the keyed digest of a CRAM-MD5 answer (RFC 2195).
#pragma once

#include <string_view>

#include "encoding/MD5.h"

class CHMACMD5 {
public:
    // The digest of data under key. A key longer than the 64-byte block is first replaced by
    // its MD5 digest (RFC 2104 §2); shorter ones are padded with zeros. The key blocks are
    // cleared before the call returns.
    static CMD5::Digest Compute(std::string_view key, std::string_view data);
};
