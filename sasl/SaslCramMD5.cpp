#include "sasl/SaslCramMD5.h"

#include <string.h>

#include "encoding/HMACMD5.h"

bool CSaslCramMD5::Step(std::string_view challenge, int number, std::string& response) {
    if (number > 0) {
        return Fail("the server sent a challenge after the answer");
    }
    if (!CheckNoZeroByte(m_credentials.user, "user name") ||
        !CheckNoZeroByte(m_credentials.password, "password")) {
        return false;
    }
    CMD5::Digest digest = CHMACMD5::Compute(m_credentials.password, challenge);
    response.reserve(m_credentials.user.size() + 1 + 2 * CMD5::DIGEST_SIZE);
    response += m_credentials.user;
    response += ' ';
    response += CMD5::ToHex(digest);
    explicit_bzero(digest.data(), digest.size());
    return true;
}
