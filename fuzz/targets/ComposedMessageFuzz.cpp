// A message composed from fuzzed texts (message/CMailMessage) and read back as a received one
// (mime/MimeParser, mime/AddressField, the header fields): the subject, the sender's and the
// recipients' names and addresses and the plain text come back as they were given (a TAB of a
// 7-bit subject as a space), with an
// HTML part beside the text or without one.
#include <algorithm>
#include <string>
#include <vector>

#include "encoding/HeaderWord.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "message/MailMessage.h"
#include "mime/AddressField.h"
#include "mime/HeaderFields.h"
#include "mime/MimeParser.h"

namespace {

using corvelin::FieldMailbox;

// The next piece of input up to a "|" (the rest when there is none).
std::string_view Piece(std::string_view& input) {
    const std::size_t bar = input.find('|');
    const std::string_view piece = input.substr(0, bar);
    input.remove_prefix(bar == std::string_view::npos ? input.size() : bar + 1);
    return piece;
}

// A header text the composer writes as it is and a reader gives back whole: no line end, no
// text that spells an encoded word, no white space at either end (readers trim it). A 7-bit
// display name is written as given, so only one that needs no quoting qualifies.
bool HeaderText(std::string_view text, bool name) {
    if (text.find_first_of("\r\n") != text.npos || text.find("=?") != text.npos ||
        (!text.empty() && (text.front() <= ' ' || text.back() <= ' '))) {
        return false;
    }
    for (const char c : text) {
        const bool eightBit = static_cast<unsigned char>(c) >= 0x80;
        if (name && !eightBit && std::string_view("()<>[]:;@\\,\".").find(c) != text.npos) {
            return false;
        }
        if (!eightBit && c < ' ' && c != '\t') {
            return false;
        }
    }
    // Reading folds the white space of an unquoted name: "a  b" is "a b".
    const bool eightBit = std::any_of(text.begin(), text.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return !name || (text.find('\t') == text.npos && (eightBit || text.find("  ") == text.npos));
}

// text with every line end (CR LF, a lone CR, a lone LF) made CR LF, as the composer stores it.
std::string CrLfLines(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 1 : 0;
            out.append("\r\n");
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void CheckMailbox(const std::string& header, const char* field, const CMailAddress& given) {
    const std::vector<FieldMailbox> read =
        corvelin::ReadAddressList(corvelin::GetRawHeaderField(header, field));
    FUZZ_CHECK(read.size() == 1);
    FUZZ_CHECK(read[0].address == given.m_address);
    FUZZ_CHECK(read[0].name == given.m_name);
}

}  // namespace

CORVELIN_FUZZ_TARGET(composed_message) {
    const std::uint8_t choice = corvelin::fuzz::TakeByte(input);
    const std::string_view subject = Piece(input);
    const std::string_view from = Piece(input);
    const std::string_view to = Piece(input);
    const std::string_view text = input;
    if (!HeaderText(subject, false) || !HeaderText(from, true) || !HeaderText(to, true)) {
        return;
    }
    CMailMessage message;
    message.m_subject = subject;
    message.m_sender = CMailAddress(std::string(from), "sender@example.test");
    message.AddRecipient(CMailAddress(std::string(to), "to@example.test"), RecipientTo);
    message.SetPlainText(text);
    if ((choice & 1) != 0) {
        message.SetHTML("<p>x</p>", "");
    }
    const std::string composed = message.ComposeText();

    std::unique_ptr<corvelin::CParsedAttachment> attachments;
    corvelin::CMimeParser parser;
    parser.ParseBody(composed, attachments);
    const std::string header(parser.GetHeader());
    // The reader gives a TAB of a field value as a space; one inside an encoded word stays. The
    // writer encodes 8-bit subjects, and 7-bit ones too long for a line that it cannot fold (a
    // given subject never spells an encoded word itself, so one in the field is the writer's).
    std::string tabsAsSpaces(subject);
    if (!corvelin::HasEightBitBytes(subject) &&
        corvelin::GetRawHeaderField(header, "Subject").find("=?") == std::string::npos) {
        std::replace(tabsAsSpaces.begin(), tabsAsSpaces.end(), '\t', ' ');
    }
    FUZZ_CHECK(corvelin::GetHeaderField(header, "Subject") == tabsAsSpaces);
    CheckMailbox(header, "From", message.m_sender);
    CheckMailbox(header, "To", *message.GetRecipient(0, RecipientTo));
    FUZZ_CHECK(parser.GetText() == CrLfLines(text));
    FUZZ_CHECK(attachments == nullptr);
}
