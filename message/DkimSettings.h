// What a message's DKIM signature (RFC 6376) is made with: the signing domain and selector, the
// private key's file, the header fields to sign and the canonicalisation. The message model holds
// one; with m_sign on, every composition of the message is signed (CMailMessage::ComposeInto).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// How header fields and the body are canonicalised before they are hashed (RFC 6376 §3.4).
enum class DkimCanonicalization { Simple, Relaxed };

struct CDkimSettings {
    // The header fields signed unless told otherwise.
    static constexpr const char* DEFAULT_HEADERS =
        "From:To:Cc:Subject:Date:Message-ID:MIME-Version:Content-Type";

    bool m_sign = false;
    // The d= tag: the From address's domain or a parent of it.
    std::string m_domain;
    // The s= tag: where the public key lies, under <selector>._domainkey.<domain>.
    std::string m_selector;
    // A PEM private key: RSA of 1024 bits or more, or Ed25519. Read at each signing, never kept.
    std::string m_keyFile;
    // Field names separated by ":", as given (DkimHeaderNames turns them into the list signed).
    std::string m_headers = DEFAULT_HEADERS;
    DkimCanonicalization m_headerCanonicalization = DkimCanonicalization::Relaxed;
    DkimCanonicalization m_bodyCanonicalization = DkimCanonicalization::Relaxed;
};

// The c= text of the settings: "relaxed/relaxed", "simple/simple", ...
std::string DkimCanonicalizationText(const CDkimSettings& settings);

// Takes "relaxed/relaxed" or "simple/simple" (in any case) into settings; false for any other
// text, which leaves them as they were.
bool SetDkimCanonicalization(CDkimSettings& settings, std::string_view text);

// Whether text is a list of header field names separated by ":" (white space around a name
// allowed, empty names skipped), each of printable ASCII other than ":" (RFC 5322 §3.6.8).
bool IsDkimHeaderList(std::string_view text);

// The names of such a list in its order, each once (compared without case), with "From" first
// when the list does not name it: the From field is always signed (RFC 6376 §5.4).
std::vector<std::string> DkimHeaderNames(std::string_view text);
