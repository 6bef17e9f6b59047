// The message transfer of CSMTPConnection (RFC 5321 §3.3): envelope, data, end of data.
#include <string>

#include "message/MailAddress.h"
#include "message/MailMessage.h"
#include "message/StringSink.h"
#include "platform/LastError.h"
#include "smtp/EnvelopeAddress.h"
#include "smtp/SMTPConnection.h"
#include "smtp/SMTPDataSink.h"

namespace {

// The failure text of each piece of the data that the sink refused.
const char* DataFailure(CMailMessage::ComposeStep step) {
    using Step = CMailMessage::ComposeStep;
    switch (step) {
        case Step::Header:
            return "CSMTPConnection::SendMessage, Failed in call to send the header";
        case Step::Separator:
            return "CSMTPConnection::SendMessage, Failed in call to send the header / body "
                   "separator";
        case Step::Body:
            return "CSMTPConnection::SendMessage, Failed in call to send the message body";
        case Step::PartHeader:
            return "CSMTPConnection::SendBodyPart, Failed in call to send body parts header";
        case Step::PartBody:
            return "CSMTPConnection::SendBodyPart, Failed in call to send body parts body";
        case Step::Footer:
        case Step::Signing:
        case Step::Done:
            break;
    }
    return "CSMTPConnection::SendBodyPart, Failed in call to send body parts footer";
}

}  // namespace

bool CSMTPConnection::CheckEnvelope(const CMailMessage& message) {
    return CheckAddresses(m_envelope.For(message));
}

bool CSMTPConnection::CheckAddresses(const SSMTPEnvelope& envelope) {
    const auto refuse = [this](const char* role, const std::string& address) {
        WSASetLastError(WSAEINVAL);
        // Joined rather than formatted, so that a zero byte does not end the address early.
        Report(SDialogueOutcome::Kind::BadArgument,
               std::string("CSMTPConnection::CheckEnvelope, The ") + role + " address \"" +
                   address + "\" holds characters that an envelope address cannot carry");
        return false;
    };
    if (!corvelin::IsSafeEnvelopeAddress(envelope.sender)) {
        return refuse("sender", envelope.sender);
    }
    for (const std::string& address : envelope.recipients) {
        if (!corvelin::IsSafeEnvelopeAddress(address)) {
            return refuse("recipient", address);
        }
    }
    return true;
}

bool CSMTPConnection::ComposeSigned(CMailMessage& message, std::string& text) {
    text.clear();
    CStringSink sink(text);
    if (message.ComposeInto(sink, CMailMessage::ComposeForm::Transfer) !=
        CMailMessage::ComposeStep::Done) {
        WSASetLastError(WSAEINVAL);
        Report(SDialogueOutcome::Kind::BadArgument,
               "CSMTPConnection::ComposeSigned, " + message.GetComposeFailure());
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

bool CSMTPConnection::SendMessage(CMailMessage& message, const std::string* text) {
    // All of the envelope before any of it: a recipient refused after MAIL FROM went out would
    // leave a transaction open on the server.
    m_refusedBeforeSending = true;
    const SSMTPEnvelope envelope = m_envelope.For(message);
    if (!CheckAddresses(envelope)) {
        return false;
    }
    // Signed mail: signed whole before the envelope goes out, and sent as signed.
    std::string composed;
    if (message.m_dkim.m_sign && text == nullptr) {
        if (!ComposeSigned(message, composed)) {
            return false;
        }
        text = &composed;
    }
    m_refusedBeforeSending = false;
    std::string measured;
    if (!SendEnvelope(message, envelope, text, measured)) {
        return false;
    }
    return SendData(message, text);
}

// The data phase: the message as the model composes it (or as it was signed, or composed for
// the envelope), through the dot-stuffing sink. The first piece that cannot be sent (or body
// that cannot be read) ends it: nothing after it goes out, so a failed transport is not asked
// for more and a broken rendering is not followed by the rest.
bool CSMTPConnection::SendData(CMailMessage& message, const std::string* text) {
    // Until the end-of-data line is out every byte is message text, so a failure on the way
    // leaves a connection that can carry no command; the caller's Disconnect then closes it.
    m_unusable = true;
    CSMTPDataSink sink([this](std::string_view bytes, bool more) { return SendText(bytes, more); });
    // A text composed before: for signed mail exactly the bytes the signature covers,
    // dot-stuffed as any other data.
    if (text != nullptr && !sink.Append(*text)) {
        ReportSocketFailure(message.m_dkim.m_sign
                                ? "CSMTPConnection::SendMessage, Failed in call to send the "
                                  "signed message"
                                : "CSMTPConnection::SendMessage, Failed in call to send the "
                                  "message");
        return false;
    }
    if (text == nullptr) {
        const CMailMessage::ComposeStep step =
            message.ComposeInto(sink, CMailMessage::ComposeForm::Transfer);
        if (step != CMailMessage::ComposeStep::Done) {
            ReportSocketFailure(DataFailure(step));
            return false;
        }
    }
    if (!sink.Finish()) {
        ReportSocketFailure(
            "CSMTPConnection::SendMessage, Failed in call to send end of message indicator");
        return false;
    }
    m_unusable = false;
    if (!ReadResponse(250)) {
        SetLastError(ERROR_BAD_COMMAND);
        Report("CSMTPConnection::SendMessage, An unexpected end of message response was received");
        return false;
    }
    return true;
}

bool CSMTPConnection::SendRCPTForRecipient(const CMailAddress& address) {
    return SendRecipient(address.m_address);
}

bool CSMTPConnection::SendRecipient(const std::string& address) {
    if (!SendCommand("RCPT TO:<", address + ">")) {
        ReportSocketFailure(
            "CSMTPConnection::SendRCPTForRecipient, Failed in call to send RCPT command");
        return false;
    }
    if (!ReadResponse(250)) {
        SetLastError(ERROR_BAD_COMMAND);
        Report("CSMTPConnection::SendRCPTForRecipient, An unexpected RCPT response was received");
        return false;
    }
    return true;
}
