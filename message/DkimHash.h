// SHA-256 (FIPS 180-4) through OpenSSL, fed in pieces: the hash of DKIM's body and header data.
#pragma once

#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace corvelin {

class CDkimHash {
public:
    // Throws std::bad_alloc when OpenSSL cannot set up a digest.
    CDkimHash();
    ~CDkimHash();
    CDkimHash(const CDkimHash&) = delete;
    CDkimHash& operator=(const CDkimHash&) = delete;

    void Append(std::string_view data);
    // The 32 bytes of the digest; the hash is then used up.
    std::string Finish();

    // The digest of data, at once.
    static std::string Of(std::string_view data);

private:
    evp_md_ctx_st* m_context = nullptr;
};

}  // namespace corvelin
