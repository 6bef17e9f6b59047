// A DKIM signing key read from a PEM file, through OpenSSL: RSA (RFC 6376 §3.3.1) of at least
// 1024 bits (RFC 8301 §3.2), or Ed25519 (RFC 8463). The key lives only as long as the object.
#pragma once

#include <string>
#include <string_view>

struct evp_pkey_st;

namespace corvelin {

class CDkimKey {
public:
    CDkimKey() = default;
    ~CDkimKey();
    CDkimKey(const CDkimKey&) = delete;
    CDkimKey& operator=(const CDkimKey&) = delete;

    // Reads the private key in the PEM file at path; the file's bytes are wiped from memory once
    // read. False, with the reason in failure, when the file cannot be read, holds no private key
    // that reads without a passphrase (none is ever asked for), or holds a key of another kind
    // than RSA or Ed25519, or an RSA key of fewer than 1024 bits.
    bool Load(const std::string& path, std::string& failure);

    // The a= tag for the key: "rsa-sha256" or "ed25519-sha256".
    std::string_view Algorithm() const;
    // The signature of the header data (§3.7): RSASSA-PKCS1-v1_5 with SHA-256 over data, or
    // Ed25519 over data's SHA-256 digest (RFC 8463 §3). False when OpenSSL fails.
    bool Sign(std::string_view data, std::string& signature) const;

private:
    evp_pkey_st* m_key = nullptr;
    bool m_ed25519 = false;
};

}  // namespace corvelin
