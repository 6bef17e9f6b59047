// The message transfer of CSMTPConnection (RFC 5321 §3.3): envelope, data, end of data.
#include <functional>
#include <string>
#include <utility>

#include "encoding/DotStuffer.h"
#include "message/MailAddress.h"
#include "message/MailBodyPart.h"
#include "message/MailMessage.h"
#include "message/StringSink.h"
#include "platform/LastError.h"
#include "smtp/EnvelopeAddress.h"
#include "smtp/SMTPConnection.h"

namespace {

const int RECIPIENT_KINDS[] = {RecipientTo, RecipientCc, RecipientBcc};

// The stuffed copy of a large body is made slice by slice, so it never costs more than about
// twice this (and a few doubled periods) beside the rendering.
constexpr std::size_t STUFFED_SLICE = 64 * 1024;

// Hands each piece of a body to the data phase as it is written.
class CDataSink : public CTextSink {
public:
    explicit CDataSink(std::function<bool(std::string_view)> send) : m_send(std::move(send)) {}
    void Expect(std::uint64_t /*bytes*/) override {}
    bool Append(std::string_view piece) override { return m_send(piece); }
    // What went out cannot be taken back: a body that fails half-way fails the transfer, whose
    // unfinished data the server discards when the connection closes.
    void Mark() override {}
    void Rewind() override {}

private:
    std::function<bool(std::string_view)> m_send;
};

}  // namespace

bool CSMTPConnection::CheckEnvelope(const CMailMessage& message) {
    const auto refuse = [this](const char* role, const std::string& address) {
        WSASetLastError(WSAEINVAL);
        // Joined rather than formatted, so that a zero byte does not end the address early.
        OnError(std::string("CSMTPConnection::CheckEnvelope, The ") + role + " address \"" +
                address + "\" holds characters that an envelope address cannot carry");
        return false;
    };
    if (!corvelin::IsSafeEnvelopeAddress(message.m_sender.m_address)) {
        return refuse("sender", message.m_sender.m_address);
    }
    for (int kind : RECIPIENT_KINDS) {
        const int count = message.GetRecipientCount(kind);
        for (int i = 0; i < count; ++i) {
            const std::string& address = message.GetRecipient(i, kind)->m_address;
            if (!corvelin::IsSafeEnvelopeAddress(address)) {
                return refuse("recipient", address);
            }
        }
    }
    return true;
}

bool CSMTPConnection::ComposeSigned(CMailMessage& message, std::string& text) {
    text.clear();
    CStringSink sink(text);
    if (!message.ComposeInto(sink)) {
        WSASetLastError(WSAEINVAL);
        OnError("CSMTPConnection::ComposeSigned, " + message.GetComposeFailure());
        return false;
    }
    // An unsigned transfer stops at a body it cannot read; a signed one does too.
    if (message.LeftOutBody()) {
        ReportSocketFailure(
            "CSMTPConnection::SendBodyPart, Failed in call to send body parts body");
        return false;
    }
    return true;
}

bool CSMTPConnection::SendMessage(CMailMessage& message, const std::string* signedText) {
    // All of the envelope before any of it: a recipient refused after MAIL FROM went out would
    // leave a transaction open on the server.
    if (!CheckEnvelope(message)) {
        return false;
    }
    // Signed mail: signed whole before the envelope goes out, and sent as signed.
    std::string composed;
    if (message.m_dkim.m_sign && signedText == nullptr) {
        if (!ComposeSigned(message, composed)) {
            return false;
        }
        signedText = &composed;
    }
    if (!SendCommand("MAIL FROM:<", message.m_sender.m_address + ">")) {
        ReportSocketFailure("CSMTPConnection::SendMessage, Failed in call to send MAIL command");
        return false;
    }
    if (!ReadResponse(250)) {
        SetLastError(ERROR_BAD_COMMAND);
        OnError("CSMTPConnection::SendMessage, An unexpected MAIL response was received");
        return false;
    }
    for (int kind : RECIPIENT_KINDS) {
        int count = message.GetRecipientCount(kind);
        for (int i = 0; i < count; ++i) {
            if (!SendRCPTForRecipient(*message.GetRecipient(i, kind))) {
                return false;
            }
        }
    }
    if (!SendText("DATA\r\n")) {
        ReportSocketFailure("CSMTPConnection::SendMessage, Failed in call to send DATA command");
        return false;
    }
    if (!ReadResponse(354)) {
        SetLastError(ERROR_BAD_COMMAND);
        OnError("CSMTPConnection::SendMessage, An unexpected DATA response was received");
        return false;
    }
    return SendData(message, message.m_dkim.m_sign ? signedText : nullptr);
}

// The data phase. The pieces gather in m_dataOut and go out a slice at a time with the "more"
// hint, so the kernel joins them into full segments; the end-of-data line goes with the rest and
// pushes them out.
bool CSMTPConnection::SendData(CMailMessage& message, const std::string* signedText) {
    // Until the end-of-data line is out every byte is message text, so a failure on the way
    // leaves a connection that can carry no command; the caller's Disconnect then closes it.
    m_unusable = true;
    // The model's texts carry no stuffing: header, separator and body all pass through one
    // filter, which sees the data as one text (a custom header line carrying its own line break
    // may start a line with a period too).
    m_dataStuffer = CDotStuffer();
    m_dataOut.clear();
    // Signed mail: exactly the bytes the signature covers, dot-stuffed as any other data.
    if (signedText != nullptr && !SendStuffed(*signedText)) {
        ReportSocketFailure(
            "CSMTPConnection::SendMessage, Failed in call to send the signed message");
        return false;
    }
    if (signedText == nullptr && !SendComposition(message)) {
        return false;
    }
    m_dataOut.append("\r\n.\r\n");
    const bool sent = SendText(m_dataOut);
    m_dataOut.clear();
    if (!sent) {
        ReportSocketFailure(
            "CSMTPConnection::SendMessage, Failed in call to send end of message indicator");
        return false;
    }
    m_unusable = false;
    if (!ReadResponse(250)) {
        SetLastError(ERROR_BAD_COMMAND);
        OnError("CSMTPConnection::SendMessage, An unexpected end of message response was received");
        return false;
    }
    return true;
}

// Unsigned mail: the header, the separator and the body as the model renders them.
bool CSMTPConnection::SendComposition(CMailMessage& message) {
    if (!SendStuffed(message.BuildHeader())) {
        ReportSocketFailure("CSMTPConnection::SendMessage, Failed in call to send the header");
        return false;
    }
    if (!SendStuffed("\r\n")) {
        ReportSocketFailure(
            "CSMTPConnection::SendMessage, Failed in call to send the header / body separator");
        return false;
    }
    return SendBody(message);
}

bool CSMTPConnection::SendBody(CMailMessage& message) {
    if (!message.IsSinglePart()) {
        return SendBodyPart(message.m_body, true);
    }
    const bool sent = SendStuffed(message.m_body.GetText());
    if (!sent) {
        ReportSocketFailure(
            "CSMTPConnection::SendMessage, Failed in call to send the message body");
    }
    return sent;
}

bool CSMTPConnection::SendRCPTForRecipient(const CMailAddress& address) {
    if (!SendCommand("RCPT TO:<", address.m_address + ">")) {
        ReportSocketFailure(
            "CSMTPConnection::SendRCPTForRecipient, Failed in call to send RCPT command");
        return false;
    }
    if (!ReadResponse(250)) {
        SetLastError(ERROR_BAD_COMMAND);
        OnError("CSMTPConnection::SendRCPTForRecipient, An unexpected RCPT response was received");
        return false;
    }
    return true;
}

// The first piece that cannot be rendered or sent ends the part: nothing after it goes out, so a
// failed transport is not asked for more and a broken rendering is not followed by the rest.
bool CSMTPConnection::SendBodyPart(CMailBodyPart& part, bool topLevel) {
    if (!topLevel &&
        !SendRendered(part, &CMailBodyPart::RenderHeader,
                      "CSMTPConnection::SendBodyPart, Failed in call to send body parts header")) {
        return false;
    }
    if (!SendPartBody(part)) {
        return false;
    }
    const int children = part.GetChildCount();
    for (int i = 0; i < children; ++i) {
        if (!SendBodyPart(*part.GetChild(i), false)) {
            return false;
        }
    }
    return children == 0 ||
           SendRendered(part, &CMailBodyPart::RenderFooter,
                        "CSMTPConnection::SendBodyPart, Failed in call to send body parts footer");
}

// A body that cannot be read is reported as one that cannot be sent, as its rendering was.
bool CSMTPConnection::SendPartBody(const CMailBodyPart& part) {
    CDataSink sink([this](std::string_view piece) { return SendStuffed(piece); });
    if (part.WriteBody(sink) != CMailBodyPart::BodyOutcome::Written) {
        ReportSocketFailure(
            "CSMTPConnection::SendBodyPart, Failed in call to send body parts body");
        return false;
    }
    return true;
}

// Renders one piece of a part and sends it; false, with the text reported, when either fails.
bool CSMTPConnection::SendRendered(CMailBodyPart& part, RenderStep render, const char* failure) {
    char* buffer = nullptr;
    DWORD length = 0;
    if (!(part.*render)(buffer, length)) {
        ReportSocketFailure(failure);
        return false;
    }
    const bool sent = SendStuffed(std::string_view(buffer, length));
    CMailBodyPart::FreeBuffer(buffer);
    if (!sent) {
        ReportSocketFailure(failure);
    }
    return sent;
}

// A slice's worth of stuffed text goes out with the "more" hint; the rest waits for the next
// piece or the end-of-data line.
bool CSMTPConnection::SendStuffed(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); at += STUFFED_SLICE) {
        m_dataStuffer.Append(m_dataOut, text.substr(at, STUFFED_SLICE));
        if (m_dataOut.size() >= STUFFED_SLICE) {
            const bool sent = SendText(m_dataOut, true);
            m_dataOut.clear();
            if (!sent) {
                return false;
            }
        }
    }
    return true;
}
