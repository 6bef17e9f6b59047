/*
 * Carries the Message object's properties between automation values and the inherited mail model.
 * A property setter empties m_rawText before it changes the model, so that a loaded text is not
 * returned once it no longer matches the fields. The work on narrow text sits in separate Set
 * methods that leave m_rawText alone, which lets an import share them and still keep its raw text.
 * Getters for sender, lists, subject, reply address and bodies hand the model's bytes to
 * ReturnReadable or ReturnBody, which settle the form the caller receives.
 */
#include "objects/message/Message.h"
#include "component/MemberResult.h"

#include <new>

#include "component/ReportError.h"
#include "encoding/HeaderWord.h"
#include "encoding/MailDate.h"
#include "message/MessageHandles.h"
#include "mime/MessageFields.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

using corvelin::Guarded;
using corvelin::ReturnText;
using corvelin::ReturnValue;

namespace {

// The space belongs to the prefix, so "X-Priority: 1" matches while "X-Priority:1" and
// "x-priority: 1" do not. The length below must stay equal to these 12 characters, since both the
// comparison and the cut rely on it.
constexpr const char* PRIORITY_PREFIX = "X-Priority: ";
constexpr std::size_t PRIORITY_PREFIX_LENGTH = 12;

// Removes any mix of the given characters from both ends and leaves those inside alone. The result
// is a view into text, so it must not outlive it; text made up only of such characters gives an
// empty view.
std::string_view TrimAny(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

bool IsPriorityLine(const std::string& line) {
    // A line shorter than the prefix compares unequal. A match therefore also guarantees that the
    // substr in PriorityNumber starts within the line.
    return line.compare(0, PRIORITY_PREFIX_LENGTH, PRIORITY_PREFIX) == 0;
}

// The number after the prefix, read as a received X-Priority field is; 0 without digits.
LONG PriorityNumber(const std::string& line) {
    LONG level = 0;
    corvelin::ReadPriorityNumber(std::string_view(line).substr(PRIORITY_PREFIX_LENGTH), level);
    return level;
}

}  // namespace

// Texts arrive in the thread's code page; on a UTF-8 thread they are UTF-8 bytes, and labelled
// iso-8859-1 they would reach every recipient garbled.
CMessage::CMessage() {
    if (GetACP() == CP_UTF8) {
        m_body.m_charset = "utf-8";
    }
    m_mailer = "Corvelin";
    // The destructor takes this handle back, so it stays registered for exactly as long as the
    // object lives.
    m_handle = RegisterMessageHandle(this);
}

CMessage::~CMessage() {
    UnregisterMessageHandle(m_handle);
}

HRESULT CMessage::get_Sender(BSTR* value) {
    return Guarded(
        [&] { return ReturnReadable(value, CReadableTexts::Sender, m_sender.Format()); });
}

HRESULT CMessage::put_Sender(BSTR value) {
    return Guarded([&] {
        m_rawText.clear();
        SetSender(corvelin::BstrToNarrow(value));
        return S_OK;
    });
}

void CMessage::SetSender(const std::string& text) {
    const std::size_t open = text.find('<');
    if (open == std::string::npos) {
        m_sender = CMailAddress("", text);
        return;
    }
    const std::string_view all = text;
    // The text ' Help Desk < box >' gives the name Help Desk, stored in double quotes, and the
    // address box. With nothing before the bracket the stored name is just the pair of quotes.
    const std::string_view name = TrimAny(all.substr(0, open), " \"");
    const std::string_view address = TrimAny(all.substr(open + 1), " <>");
    m_sender = CMailAddress("\"" + std::string(name) + "\"", std::string(address));
}

std::string CMessage::ListText(int kind) const {
    std::string text;
    for (int i = 0; i < GetRecipientCount(kind); ++i) {
        text.append(i > 0 ? ";" : "").append(GetRecipient(i, kind)->Format());
    }
    return text;
}

HRESULT CMessage::GetList(int kind, BSTR* value) {
    return Guarded([&] { return ReturnReadable(value, ListField(kind), ListText(kind)); });
}

HRESULT CMessage::PutList(int kind, BSTR value) {
    return Guarded([&] {
        m_rawText.clear();
        SetList(kind, corvelin::BstrToNarrow(value));
        return S_OK;
    });
}

void CMessage::SetList(int kind, const std::string& text) {
    // Clearing first is what makes this a replacement, and an empty text then leaves the list
    // empty.
    ClearRecipients(kind);
    if (!text.empty()) {
        AddRecipients(text, kind);
    }
}

HRESULT CMessage::get_Recipients(BSTR* value) {
    return GetList(RecipientTo, value);
}
HRESULT CMessage::put_Recipients(BSTR value) {
    return PutList(RecipientTo, value);
}
HRESULT CMessage::get_RecipientsCC(BSTR* value) {
    return GetList(RecipientCc, value);
}
HRESULT CMessage::put_RecipientsCC(BSTR value) {
    return PutList(RecipientCc, value);
}
HRESULT CMessage::get_RecipientsBCC(BSTR* value) {
    return GetList(RecipientBcc, value);
}
HRESULT CMessage::put_RecipientsBCC(BSTR value) {
    return PutList(RecipientBcc, value);
}

// Returns a reference into the model, so use or copy it before the message is changed.
const std::string& CMessage::PlainText() const {
    const CMailBodyPart* plain = m_body.FindChild("text/plain");
    return plain != nullptr ? plain->GetText() : m_body.GetText();
}

HRESULT CMessage::get_Text(BSTR* value) {
    return Guarded([&] { return ReturnBody(value, false, PlainText()); });
}

HRESULT CMessage::put_Text(BSTR value) {
    return Guarded([&] {
        m_rawText.clear();
        SetPlainText(corvelin::BstrToNarrow(value));
        return S_OK;
    });
}

HRESULT CMessage::get_TextHTML(BSTR* value) {
    return Guarded([&] { return ReturnBody(value, true, GetHTML()); });
}

HRESULT CMessage::put_TextHTML(BSTR value) {
    return Guarded([&] {
        m_rawText.clear();
        SetMultipart(true);
        SetHTML(corvelin::BstrToNarrow(value), "");
        return S_OK;
    });
}

HRESULT CMessage::get_Subject(BSTR* value) {
    return Guarded([&] { return ReturnReadable(value, CReadableTexts::Subject, m_subject); });
}

HRESULT CMessage::put_Subject(BSTR value) {
    return Guarded([&] {
        m_rawText.clear();
        m_subject = corvelin::BstrToNarrow(value);
        return S_OK;
    });
}

HRESULT CMessage::GetRef(LONG* result) {
    // The IMAP object's Append resolves this handle to reach the model directly.
    return Guarded([&] { return ReturnValue(result, m_handle); });
}

// Called when the reply address is set and when the request is set, so the order of the two does
// not matter: the line is added once both are there.
void CMessage::AddReadConfirmLine() {
    if (m_requestReadConfirm != 0 && !m_replyTo.m_address.empty()) {
        // The address becomes part of a custom line, which the header writes unchanged: a line
        // break in it must not start a field of its own.
        CMailMessage::AddCustomHeader("Disposition-Notification-To: " +
                                      corvelin::FoldLineBreaks(m_replyTo.Format()));
    }
}

HRESULT CMessage::get_ReplyTo(BSTR* value) {
    return Guarded(
        [&] { return ReturnReadable(value, CReadableTexts::ReplyTo, m_replyTo.Format()); });
}

HRESULT CMessage::put_ReplyTo(BSTR value) {
    return Guarded([&] {
        m_rawText.clear();
        SetReplyTo(corvelin::BstrToNarrow(value));
        return S_OK;
    });
}

void CMessage::SetReplyTo(const std::string& address) {
    m_replyTo = CMailAddress("", address);
    AddReadConfirmLine();
}

HRESULT CMessage::get_RequestReadConfirm(LONG* value) {
    return Guarded([&] { return ReturnValue(value, m_requestReadConfirm); });
}

HRESULT CMessage::put_RequestReadConfirm(LONG value) {
    return Guarded([&] {
        m_rawText.clear();
        m_requestReadConfirm = value;
        AddReadConfirmLine();
        return S_OK;
    });
}

HRESULT CMessage::get_PriorityLevel(_MessagePriorityLevel* value) {
    return Guarded([&] {
        LONG level = 0;
        for (const std::string& line : m_customHeaders) {
            if (IsPriorityLine(line)) {
                // The loop goes on after a match, so lines with 1 and then 5 read as 5.
                level = PriorityNumber(line);
            }
        }
        return ReturnValue(value, static_cast<_MessagePriorityLevel>(level));
    });
}

HRESULT CMessage::put_PriorityLevel(_MessagePriorityLevel value) {
    return Guarded([&] {
        m_rawText.clear();
        SetPriority(static_cast<LONG>(value));
        return S_OK;
    });
}

void CMessage::SetPriority(LONG level) {
    RemovePriorityLines();
    // The base method is named in full because this class's own AddCustomHeader takes a BSTR,
    // hides the base one and would also empty m_rawText, which an import has to keep.
    CMailMessage::AddCustomHeader(PRIORITY_PREFIX + std::to_string(level));
}

void CMessage::RemovePriorityLines() {
    // Runs from the end so that a removal does not shift the lines still to be visited. Going
    // forwards with matches at 1 and 2, removing 1 would move the second match to 1 while the loop
    // went on to 2.
    for (int i = GetCustomHeaderCount() - 1; i >= 0; --i) {
        if (IsPriorityLine(m_customHeaders[static_cast<std::size_t>(i)])) {
            RemoveCustomHeader(i);
        }
    }
}

HRESULT CMessage::AddCustomHeader(BSTR HeaderLine) {
    return Guarded([&] {
        m_rawText.clear();
        // An "X-Priority: " line added this way counts as the priority too: get_PriorityLevel
        // reads it and put_PriorityLevel removes it.
        CMailMessage::AddCustomHeader(corvelin::BstrToNarrow(HeaderLine));
        return S_OK;
    });
}

HRESULT CMessage::get_Date(DATE* value) {
    return Guarded([&] { return ReturnValue(value, TimeToDate(m_date)); });
}

HRESULT CMessage::put_Date(DATE value) {
    return Guarded([&] {
        m_rawText.clear();
        m_date = DateToTime(value);
        return S_OK;
    });
}

HRESULT CMessage::get_CharSet(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_body.m_charset); });
}

HRESULT CMessage::put_CharSet(BSTR value) {
    return Guarded([&] {
        m_rawText.clear();
        // Only the name is stored; text that was set before is not converted here.
        m_body.m_charset = corvelin::BstrToNarrow(value);
        return S_OK;
    });
}
