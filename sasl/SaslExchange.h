// The base64 framing of a SASL exchange that SMTP (RFC 4954), POP3 (RFC 5034) and IMAP
// (RFC 3501 §6.2.2, RFC 4959) share: challenges arrive in base64, every client message leaves as
// one base64 line, an empty message as an empty line, and an empty initial response as "=".
// The protocol adds its own command, continuation prefix and outcome.
//
//     CSaslExchange exchange(*mechanism);
//     if (!exchange.Initial(mechanism->Name(), 512 - 7)) fail(mechanism->Failure());
//     send("AUTH " + exchange.Line());
//     on each continuation:  exchange.Answer(base64) ? send(exchange.Line())
//                                                    : send(CSaslExchange::CANCEL);
//     on success:            accept only if mechanism->Complete()
#pragma once

#include <string>
#include <string_view>

#include "sasl/SaslMechanism.h"

class CSaslExchange {
public:
    // The client's answer that abandons an exchange (RFC 4954 §4, RFC 5034 §4, RFC 3501 §6.2.2).
    static constexpr const char* CANCEL = "*";

    explicit CSaslExchange(CSaslMechanism& mechanism) : m_mechanism(mechanism) {}
    // Clears the line and the decoded challenge, which may have held secrets.
    ~CSaslExchange();
    CSaslExchange(const CSaslExchange&) = delete;
    CSaslExchange& operator=(const CSaslExchange&) = delete;

    // Starts the exchange: Line becomes the argument of the command, the mechanism's name and,
    // for a client-first mechanism, a space and its first message in base64 ("=" when empty) as
    // the initial response (SASL-IR), as long as the argument stays within maxArgument
    // characters. A first message that does not fit is kept to answer the server's first,
    // empty challenge instead. False when the mechanism gives up at once (its Failure says why).
    bool Initial(std::string_view name, std::size_t maxArgument);
    // The answer to a challenge given in base64 (spaces and line breaks are skipped): the
    // mechanism's next message in base64, "" when empty. False when the mechanism gives up:
    // the caller sends CANCEL.
    bool Answer(std::string_view challenge);
    // The line to send (without its line end), held as a secret until the next call.
    const std::string& Line() const { return m_line; }

private:
    void Encode(const std::string& message, bool initial);
    static void Decode(std::string_view challenge, std::string& decoded);

    CSaslMechanism& m_mechanism;
    std::string m_message;
    std::string m_line;
    // The first message, computed by Initial but too long for the command line.
    bool m_deferred = false;
};
