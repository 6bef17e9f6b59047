// The client side of one SASL mechanism (RFC 4422): the messages it sends in answer to the
// server's challenges, as raw bytes. The protocols frame them (base64, command lines:
// CSaslExchange) and judge the server's outcome; a mechanism knows nothing of sockets.
//
// Use: create one per login attempt (CSaslChoice::Create). Call Respond once for the first
// message and once per challenge after it; send what it gives, or cancel the exchange when it
// returns false (Failure says why). When the server reports success, accept it only if
// Complete() (SCRAM is complete only once the server has proved that it knows the password).
//
// Responses can hold a secret (a password, a token, a proof): Respond writes them into a string
// reserved to its whole size first, so no copy is left in a released buffer, and the caller
// clears it (explicit_bzero over its capacity) when it has been sent. Failure texts never hold a
// credential. A mechanism clears its own key material when it goes.
#pragma once

#include <string>
#include <string_view>

// What a login has to offer; every view must outlive the mechanism made from it.
struct SSaslCredentials {
    std::string_view user = {};
    std::string_view password = {};
    // An OAuth 2.0 access token (RFC 6750), for XOAUTH2 and OAUTHBEARER.
    std::string_view token = {};
    // The server as the client connected to it, which OAUTHBEARER names (RFC 7628 §3.1);
    // left out of the message when empty or 0.
    std::string_view host = {};
    int port = 0;
};

class CSaslMechanism {
public:
    virtual ~CSaslMechanism() = default;
    CSaslMechanism(const CSaslMechanism&) = delete;
    CSaslMechanism& operator=(const CSaslMechanism&) = delete;

    // The registered name, upper case ("SCRAM-SHA-256").
    virtual const char* Name() const = 0;
    // Whether the client sends the first message (RFC 4422 §3.3): its initial response can then
    // travel with the command (SASL-IR) or answer the server's first, empty challenge.
    virtual bool ClientFirst() const = 0;

    // The client's next message into response (replacing what it held). For the first call of a
    // client-first mechanism the challenge is ignored; every other call answers challenge, the
    // server's decoded bytes. False when the mechanism gives up (credentials it cannot send, a
    // challenge it cannot answer, a server that fails its check): the caller then cancels the
    // exchange, and Failure() says why.
    bool Respond(std::string_view challenge, std::string& response);
    // Whether a success reported by the server now may be believed.
    virtual bool Complete() const { return m_responses > 0; }
    const std::string& Failure() const { return m_failure; }
    // The error a token mechanism was sent in its challenge (RFC 7628 §3.2.2: a JSON text of
    // "status", "scope" and "openid-configuration"), empty otherwise; for the caller's texts.
    const std::string& ServerError() const { return m_serverError; }

    // Appends a name as SCRAM and the GS2 header write it (RFC 5802 §5.1): "=" as "=3D", ","
    // as "=2C".
    static void AppendSaslName(std::string& out, std::string_view name);

protected:
    CSaslMechanism() = default;

    // The first message of a client-first mechanism.
    virtual bool Initial(std::string& response);
    // The answer to challenge after the first message (or to the first challenge of a
    // server-first mechanism); number counts the calls of Respond before this one.
    virtual bool Step(std::string_view challenge, int number, std::string& response) = 0;
    // Records why the mechanism gave up and returns false.
    bool Fail(std::string reason);
    // Refuses credentials that the message cannot carry whole: a zero byte would end a field of
    // the message early or separate one of its own (RFC 4616 §2).
    bool CheckNoZeroByte(std::string_view text, const char* what);

    std::string m_serverError;

private:
    int m_responses = 0;
    std::string m_failure;
};
