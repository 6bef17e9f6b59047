#include "message/DkimKey.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "message/DkimHash.h"
#include "platform/LastError.h"
#include "platform/WholeFile.h"

namespace corvelin {

namespace {

// A key file is a few kilobytes; anything much larger is not one.
constexpr std::uint64_t MAX_KEY_FILE = 64 * 1024;
constexpr int MIN_RSA_BITS = 1024;

// An encrypted key is refused rather than a passphrase asked for on a terminal.
int NoPassphrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) {
    return -1;
}

// The key in contents, or null. OpenSSL's error queue is left empty either way, so that the
// next TLS call on this thread does not read these errors as its own.
EVP_PKEY* ParsePrivateKey(const std::string& contents) {
    BIO* bio = BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size()));
    EVP_PKEY* key =
        bio != nullptr ? PEM_read_bio_PrivateKey(bio, nullptr, NoPassphrase, nullptr) : nullptr;
    BIO_free(bio);
    ERR_clear_error();
    return key;
}

}  // namespace

CDkimKey::~CDkimKey() {
    EVP_PKEY_free(m_key);
}

bool CDkimKey::Load(const std::string& path, std::string& failure) {
    EVP_PKEY_free(m_key);
    m_key = nullptr;
    std::string contents;
    if (!ReadWholeFile(path, MAX_KEY_FILE, contents)) {
        failure =
            "the key file \"" + path + "\" cannot be read: " + DescribeSystemError(GetLastError());
        return false;
    }
    m_key = ParsePrivateKey(contents);
    OPENSSL_cleanse(contents.data(), contents.size());
    if (m_key == nullptr) {
        failure = "the key file \"" + path +
                  "\" holds no PEM private key that can be read without a passphrase";
        return false;
    }
    m_ed25519 = EVP_PKEY_get_id(m_key) == EVP_PKEY_ED25519;
    if (!m_ed25519 && EVP_PKEY_get_id(m_key) != EVP_PKEY_RSA) {
        const char* kind = EVP_PKEY_get0_type_name(m_key);
        failure = "the key in \"" + path + "\" is of type " + (kind != nullptr ? kind : "unknown") +
                  "; DKIM signs with RSA or Ed25519 keys";
        return false;
    }
    if (!m_ed25519 && EVP_PKEY_get_bits(m_key) < MIN_RSA_BITS) {
        failure = "the RSA key in \"" + path + "\" has " +
                  std::to_string(EVP_PKEY_get_bits(m_key)) + " bits; DKIM needs at least 1024";
        return false;
    }
    return true;
}

std::string_view CDkimKey::Algorithm() const {
    return m_ed25519 ? "ed25519-sha256" : "rsa-sha256";
}

bool CDkimKey::Sign(std::string_view data, std::string& signature) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    // Ed25519 signs the message itself (no digest of its own); DKIM's message is the digest.
    const std::string digest = m_ed25519 ? CDkimHash::Of(data) : std::string();
    const std::string_view input = m_ed25519 ? std::string_view(digest) : data;
    std::size_t length = 0;
    bool ok =
        m_key != nullptr && context != nullptr &&
        EVP_DigestSignInit(context.get(), nullptr, m_ed25519 ? nullptr : EVP_sha256(), nullptr,
                           m_key) == 1 &&
        EVP_DigestSign(context.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    if (ok) {
        signature.resize(length);
        ok = EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                            &length, reinterpret_cast<const unsigned char*>(input.data()),
                            input.size()) == 1;
        signature.resize(length);
    }
    ERR_clear_error();
    return ok;
}

}  // namespace corvelin
