// The envelope of CSMTPConnection's transfer (RFC 5321 §3.3): MAIL with the parameters of the
// extensions in use, one RCPT per recipient and DATA, one reply at a time or pipelined.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogue/CommandLine.h"
#include "dialogue/FormatText.h"
#include "message/MailAddress.h"
#include "message/MailMessage.h"
#include "platform/CodePage.h"
#include "platform/LastError.h"
#include "smtp/SMTPConnection.h"
#include "smtp/SMTPEnvelope.h"

namespace {

const char* const MAIL_SEND_FAILURE =
    "CSMTPConnection::SendMessage, Failed in call to send MAIL command";
const char* const MAIL_REFUSED =
    "CSMTPConnection::SendMessage, An unexpected MAIL response was received";
const char* const RCPT_REFUSED =
    "CSMTPConnection::SendRCPTForRecipient, An unexpected RCPT response was received";
// The most commands written before their replies are read (RFC 2920 §3.2).
constexpr int GROUP_COMMANDS = 100;

const char* const DATA_REFUSED =
    "CSMTPConnection::SendMessage, An unexpected DATA response was received";

bool HoldsEightBit(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

// Counts the composed message, notes whether it holds a byte above 127, and keeps its text in
// kept while it stays within KEPT_BYTES, so that a small message is composed only once. A body
// that cannot be read is not taken back: the composition stops there, as the data phase's does.
class CMeasureSink : public CTextSink {
public:
    static constexpr std::size_t KEPT_BYTES = 256 * 1024;

    explicit CMeasureSink(std::string& kept) : m_kept(kept) { m_kept.clear(); }
    void Expect(std::uint64_t bytes) override {
        m_keeping = bytes <= KEPT_BYTES;
        if (m_keeping) {
            m_kept.reserve(static_cast<std::size_t>(bytes));
        }
    }
    bool Append(std::string_view piece) override {
        m_bytes += piece.size();
        m_eightBit = m_eightBit || HoldsEightBit(piece);
        if (m_keeping) {
            m_kept.append(piece);
        }
        return true;
    }
    void Mark() override {}
    bool Rewind() override { return false; }
    // Whether kept holds the whole text.
    bool KeptWhole() const { return m_keeping; }

    std::uint64_t m_bytes = 0;
    bool m_eightBit = false;

private:
    std::string& m_kept;
    bool m_keeping = false;
};

// The first envelope address (the sender, then each recipient) for which test holds, or null.
template <class Test>
const std::string* FindAddress(const SSMTPEnvelope& envelope, Test test) {
    if (test(envelope.sender)) {
        return &envelope.sender;
    }
    for (const std::string& address : envelope.recipients) {
        if (test(address)) {
            return &address;
        }
    }
    return nullptr;
}

const std::string* InternationalAddress(const SSMTPEnvelope& envelope) {
    return FindAddress(envelope, [](const std::string& address) { return HoldsEightBit(address); });
}

// RFC 6531 §3.3: the addresses of an SMTPUTF8 transaction are UTF-8.
const std::string* AddressThatIsNotUtf8(const SSMTPEnvelope& envelope) {
    return FindAddress(envelope, [](const std::string& address) {
        std::u16string decoded;
        bool invalid = false;
        return HoldsEightBit(address) &&
               (!corvelin::DecodeCodePage(CP_UTF8, address, decoded, invalid) || invalid);
    });
}

}  // namespace

bool CSMTPConnection::SendEnvelope(CMailMessage& message, const SSMTPEnvelope& envelope,
                                   const std::string*& text, std::string& composed) {
    std::string parameters;
    if (!MailParameters(message, envelope, text, composed, parameters)) {
        return false;
    }
    if (m_useEHLO && m_extensions.Offers("PIPELINING")) {
        return SendPipelined(envelope, parameters);
    }
    if (!SendMail(envelope.sender, parameters)) {
        return false;
    }
    for (const std::string& recipient : envelope.recipients) {
        if (!SendRecipient(recipient)) {
            return false;
        }
    }
    return SendDataCommand();
}

bool CSMTPConnection::RefuseBeforeSending(int error, const std::string& text) {
    m_refusedBeforeSending = true;
    WSASetLastError(error);
    Report(SDialogueOutcome::Kind::BadArgument, text);
    return false;
}

// The parameters of MAIL for the extensions the server offers, each with a space before it;
// false, with nothing sent, for a message the server has said it cannot take.
bool CSMTPConnection::MailParameters(CMailMessage& message, const SSMTPEnvelope& envelope,
                                     const std::string*& text, std::string& composed,
                                     std::string& parameters) {
    parameters.clear();
    if (!m_useEHLO) {
        return true;
    }
    const bool utf8 = m_extensions.Offers("SMTPUTF8");
    if (!CheckInternationalAddresses(envelope, utf8)) {
        return false;
    }
    const bool size = m_extensions.Offers("SIZE");
    const bool eightBitMime = m_extensions.Offers("8BITMIME");
    SDataMeasure measured;
    if ((size || eightBitMime) && !MeasureData(message, text, composed, eightBitMime, measured)) {
        return false;
    }
    if (size) {
        // RFC 1870 §3 counts what the server keeps: the text and the line end that comes before
        // the end-of-data line, which ends the last line (RFC 5321 §4.1.1.4). A message larger
        // than the server's limit is not sent at all (RFC 1870 §6.1).
        const std::uint64_t octets = measured.bytes + 2;
        const std::uint64_t limit = m_extensions.SizeLimit();
        if (limit != 0 && octets > limit) {
            return RefuseBeforeSending(
                WSAEMSGSIZE,
                FormatText("CSMTPConnection::SendMessage, The message of %llu bytes is larger "
                           "than the %llu bytes the SMTP server %s accepts",
                           static_cast<unsigned long long>(octets),
                           static_cast<unsigned long long>(limit), m_server.c_str()));
        }
        parameters += " SIZE=" + std::to_string(octets);
    }
    if (eightBitMime && measured.eightBit) {
        parameters += " BODY=8BITMIME";
    }
    if (utf8 && InternationalAddress(envelope) != nullptr) {
        parameters += " SMTPUTF8";
    }
    return true;
}

// RFC 6531 §3.2: an address of more than ASCII may only travel where the server takes it, and
// as UTF-8.
bool CSMTPConnection::CheckInternationalAddresses(const SSMTPEnvelope& envelope, bool utf8) {
    if (const std::string* address = InternationalAddress(envelope); address != nullptr && !utf8) {
        return RefuseBeforeSending(WSAEOPNOTSUPP, "CSMTPConnection::SendMessage, The address \"" +
                                                      *address +
                                                      "\" needs SMTPUTF8, which the SMTP server " +
                                                      m_server + " does not offer");
    }
    if (const std::string* address = AddressThatIsNotUtf8(envelope); address != nullptr) {
        return RefuseBeforeSending(WSAEINVAL, "CSMTPConnection::SendMessage, The address \"" +
                                                  *address +
                                                  "\" is not UTF-8, which SMTPUTF8 requires");
    }
    return true;
}

// The size of the data and whether it holds 8-bit bytes. Signed mail has its text already. For
// the size alone the model counts it without composing; to find 8-bit bytes the message is
// composed before MAIL, and a body that cannot be read fails here, with nothing sent, as it
// would fail the data phase. A composition small enough to keep is kept in composed, and text
// then points to it, so that it is not composed again.
bool CSMTPConnection::MeasureData(CMailMessage& message, const std::string*& text,
                                  std::string& composed, bool eightBitMime,
                                  SDataMeasure& measured) {
    if (text != nullptr) {
        measured.bytes = text->size();
        measured.eightBit = HoldsEightBit(*text);
        return true;
    }
    if (!eightBitMime) {
        measured.bytes = message.ComposedSize(CMailMessage::ComposeForm::Transfer);
        return true;
    }
    std::string kept;
    CMeasureSink sink(kept);
    if (message.ComposeInto(sink, CMailMessage::ComposeForm::Transfer) !=
        CMailMessage::ComposeStep::Done) {
        m_refusedBeforeSending = true;
        ReportSocketFailure(
            "CSMTPConnection::SendBodyPart, Failed in call to send body parts body");
        return false;
    }
    measured.bytes = sink.m_bytes;
    measured.eightBit = sink.m_eightBit;
    if (sink.KeptWhole()) {
        composed.swap(kept);
        text = &composed;
    }
    return true;
}

bool CSMTPConnection::SendMail(const std::string& sender, const std::string& parameters) {
    if (!SendCommand("MAIL FROM:<", sender + ">" + parameters)) {
        ReportSocketFailure(MAIL_SEND_FAILURE);
        return false;
    }
    if (!ReadResponse(250)) {
        SetLastError(ERROR_BAD_COMMAND);
        Report(MAIL_REFUSED);
        return false;
    }
    return true;
}

bool CSMTPConnection::SendDataCommand() {
    if (!SendText("DATA\r\n")) {
        ReportSocketFailure("CSMTPConnection::SendMessage, Failed in call to send DATA command");
        return false;
    }
    if (!ReadResponse(354)) {
        SetLastError(ERROR_BAD_COMMAND);
        Report(DATA_REFUSED);
        return false;
    }
    return true;
}

// What the replies of a pipelined transaction said so far.
struct CSMTPConnection::SPipelineState {
    int recipients = 0;
    int mail = 0;  // 1: accepted, 0: refused
    int accepted = 0;
    std::string refusal;  // the first reply that refused
};

// RFC 2920 §3.1: MAIL, every RCPT and DATA go out as one group, in one write. A server may stop
// reading while its replies are not read, and a client that only writes would then wait for it
// for ever (§3.2): past GROUP_COMMANDS commands the group is cut, and the replies to each part
// are read before the next part is written.
bool CSMTPConnection::SendPipelined(const SSMTPEnvelope& envelope, const std::string& parameters) {
    SPipelineState state;
    state.recipients = static_cast<int>(envelope.recipients.size());
    std::string group;
    CCommandLine line;
    if (!line.Build("MAIL FROM:<", envelope.sender + ">" + parameters)) {
        ReportSocketFailure(MAIL_SEND_FAILURE);
        return false;
    }
    group += line.Text();
    int written = 0;  // commands whose replies are read before the group grows further
    int command = 1;
    for (const std::string& recipient : envelope.recipients) {
        if (!line.Build("RCPT TO:<", recipient + ">")) {
            ReportSocketFailure(
                "CSMTPConnection::SendRCPTForRecipient, Failed in call to send RCPT command");
            return false;
        }
        group += line.Text();
        if (command + 1 - written == GROUP_COMMANDS) {
            if (!SendText(group)) {
                ReportSocketFailure(MAIL_SEND_FAILURE);
                return false;
            }
            group.clear();
            if (!ReadPipelinedReplies(state, written, command + 1)) {
                return false;
            }
            written = command + 1;
        }
        ++command;
    }
    group += "DATA\r\n";
    if (!SendText(group)) {
        ReportSocketFailure(MAIL_SEND_FAILURE);
        return false;
    }
    return ReadPipelinedReplies(state, written, state.recipients + 2);
}

// Reads the replies to commands [from, to) of the transaction (0 is MAIL, then one per
// recipient, then DATA), in order, whatever came before (RFC 2920 §3.1), so that the next
// command meets its own reply. A refused MAIL and each refused recipient are reported as they
// are without pipelining; the reply kept for the caller is the first that refused. False when
// the dialogue broke, and after DATA's reply when the transaction failed.
bool CSMTPConnection::ReadPipelinedReplies(SPipelineState& state, int from, int to) {
    // 1: the expected code; 0: another one; -1: no whole reply, so the dialogue is out of step.
    const auto read = [this](int code) {
        if (ReadResponse(code)) {
            return 1;
        }
        if (m_lastReadFailure.empty()) {
            return 0;
        }
        m_unusable = true;
        return -1;
    };
    const auto refuse = [this, &state](const char* text, int result) {
        SetLastError(ERROR_BAD_COMMAND);
        Report(text);
        if (result == 0 && state.refusal.empty()) {
            state.refusal = m_lastResponse;
        }
        return result >= 0;
    };
    for (int command = from; command < to; ++command) {
        if (command == 0) {
            state.mail = read(250);
            if (state.mail <= 0 && !refuse(MAIL_REFUSED, state.mail)) {
                return false;
            }
        } else if (command <= state.recipients) {
            const int rcpt = read(250);
            state.accepted += rcpt > 0 ? 1 : 0;
            // After a refused MAIL the recipients' refusals follow from it: not reported.
            if ((rcpt < 0 || (rcpt == 0 && state.mail > 0)) && !refuse(RCPT_REFUSED, rcpt)) {
                return false;
            }
        } else {
            return ConcludePipeline(state, read(354));
        }
    }
    return true;
}

bool CSMTPConnection::ConcludePipeline(SPipelineState& state, int data) {
    if (data < 0 || (state.refusal.empty() && data == 0)) {
        SetLastError(ERROR_BAD_COMMAND);
        Report(DATA_REFUSED);
        return false;
    }
    if (state.refusal.empty()) {
        return true;
    }
    if (data > 0) {
        AbandonData(state.accepted);
    }
    m_lastResponse = state.refusal;
    SetLastError(ERROR_BAD_COMMAND);
    return false;
}

// DATA was accepted although the transaction failed. With no recipient accepted, a lone
// end-of-data line ends it with nothing to deliver (RFC 2920 §3.1). With some, it would deliver
// an empty message to them: the connection is given up instead, and the server, which never
// saw the end of the data, delivers nothing.
bool CSMTPConnection::AbandonData(int accepted) {
    if (accepted > 0 || !SendText(".\r\n")) {
        m_unusable = true;
        return false;
    }
    if (!ReadResponse(250) && !m_lastReadFailure.empty()) {
        m_unusable = true;
        return false;
    }
    return true;
}
