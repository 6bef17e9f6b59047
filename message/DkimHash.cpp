/*
 * Owns one OpenSSL digest context from construction to destruction; Of runs the whole sequence of
 * start, feed and finish on a temporary.
 */
#include "message/DkimHash.h"

#include <openssl/evp.h>

#include <new>

namespace corvelin {

CDkimHash::CDkimHash() : m_context(EVP_MD_CTX_new()) {
    if (m_context == nullptr || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) {
        // A constructor that throws never runs its destructor, so the context is freed here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(m_context);
        throw std::bad_alloc();
    }
}

CDkimHash::~CDkimHash() {
    EVP_MD_CTX_free(m_context);
}

void CDkimHash::Append(std::string_view data) {
    EVP_DigestUpdate(m_context, data.data(), data.size());
}

std::string CDkimHash::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string CDkimHash::Of(std::string_view data) {
    CDkimHash hash;
    hash.Append(data);
    return hash.Finish();
}

}  // namespace corvelin
