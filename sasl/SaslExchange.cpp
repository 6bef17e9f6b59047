#include "sasl/SaslExchange.h"

#include <string.h>

#include "encoding/Base64Codec.h"

namespace {

void Clear(std::string& text) {
    explicit_bzero(text.data(), text.capacity());
    text.clear();
}

// A base64 coder whose buffers are cleared when it goes, since they held a secret.
class CClearingCodec : public corvelin::CBase64Codec {
public:
    ~CClearingCodec() override {
        if (GetEncodedData() != nullptr) {
            explicit_bzero(const_cast<char*>(GetEncodedData()), GetEncodedSize());
        }
        if (GetDecodedData() != nullptr) {
            explicit_bzero(const_cast<BYTE*>(GetDecodedData()), GetDecodedSize());
        }
    }
};

}  // namespace

CSaslExchange::~CSaslExchange() {
    Clear(m_message);
    Clear(m_line);
}

void CSaslExchange::Encode(const std::string& message, bool initial) {
    Clear(m_line);
    if (message.empty()) {
        // RFC 4954 §4 and RFC 5034 §4: "=" stands for an empty initial response; an empty
        // answer to a challenge is an empty line.
        if (initial) {
            m_line = "=";
        }
        return;
    }
    CClearingCodec codec;
    codec.Encode(message.data(), static_cast<DWORD>(message.size()));
    m_line.reserve(codec.GetEncodedSize());
    m_line.assign(codec.GetEncodedData(), codec.GetEncodedSize());
}

bool CSaslExchange::Initial(std::string_view name, std::size_t maxArgument) {
    Clear(m_line);
    if (m_mechanism.ClientFirst()) {
        if (!m_mechanism.Respond({}, m_message)) {
            return false;
        }
        Encode(m_message, true);
        if (name.size() + 1 + m_line.size() > maxArgument) {
            Clear(m_line);
            m_deferred = true;
        } else {
            Clear(m_message);
        }
    }
    // Built in room reserved for all of it, so that no copy of the response is left behind.
    std::string argument;
    argument.reserve(name.size() + 1 + m_line.size());
    argument.append(name);
    if (!m_line.empty()) {
        argument.append(" ").append(m_line);
    }
    Clear(m_line);
    m_line.swap(argument);
    return true;
}

void CSaslExchange::Decode(std::string_view challenge, std::string& decoded) {
    CClearingCodec codec;
    codec.Decode(challenge.data(), static_cast<DWORD>(challenge.size()));
    if (codec.GetDecodedData() != nullptr) {
        decoded.reserve(codec.GetDecodedSize());
        decoded.assign(reinterpret_cast<const char*>(codec.GetDecodedData()),
                       codec.GetDecodedSize());
    }
}

bool CSaslExchange::Answer(std::string_view challenge) {
    Clear(m_line);
    if (m_deferred) {
        // The server's first challenge to a client-first mechanism is empty (RFC 4422 §5).
        m_deferred = false;
        Encode(m_message, false);
        Clear(m_message);
        return true;
    }
    std::string decoded;
    Decode(challenge, decoded);
    const bool answered = m_mechanism.Respond(decoded, m_message);
    Clear(decoded);
    if (!answered) {
        return false;
    }
    Encode(m_message, false);
    Clear(m_message);
    return true;
}
