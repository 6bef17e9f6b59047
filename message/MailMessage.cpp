#include "message/MailMessage.h"

#include <ctime>

#include "encoding/HeaderWord.h"
#include "encoding/MimeTypeTable.h"
#include "message/AddressListParser.h"
#include "message/StringSink.h"
#include "message/TrimSpace.h"

CMailMessage::CMailMessage() : m_date(static_cast<std::int64_t>(std::time(nullptr))) {}

CMailMessage::~CMailMessage() = default;

// Overwrites the text and type of m_body, so a caller that still needs the old text must take it
// out first. Children and m_multipart are not changed here.
void CMailMessage::MakeContainer(const char* contentType) {
    m_body.SetText(MULTIPART_PREAMBLE);
    m_body.m_contentType = contentType;
}

void CMailMessage::SetPlainText(std::string_view text) {
    if (!m_multipart) {
        m_body.SetText(text);
        return;
    }
    if (CMailBodyPart* child = m_body.FindChild("text/plain")) {
        child->SetText(text);
        return;
    }
    // This also relabels the container: one that SetHTML made multipart/related becomes
    // multipart/mixed when a text/plain child has to be added.
    MakeContainer("multipart/mixed");
    CMailBodyPart part;
    part.m_charset = m_body.m_charset;
    part.SetText(text);
    m_body.AddChild(part);
}

void CMailMessage::SetHTML(std::string_view html, std::string_view contentBase) {
    // Must come first: it moves single-part text into a text/plain child, which would otherwise be
    // lost when MakeContainer writes the preamble below.
    SetMultipart(true);
    if (CMailBodyPart* child = m_body.FindChild("text/html")) {
        child->SetText(html);
        child->m_contentType = "text/html";
        child->m_contentBase = std::string(contentBase);
        return;
    }
    MakeContainer("multipart/related");
    CMailBodyPart part;
    part.m_charset = m_body.m_charset;
    part.SetText(html);
    part.m_contentType = "text/html";
    part.m_contentBase = std::string(contentBase);
    m_body.AddChild(part);
}

// The single part's text is already stored with CR LF line ends; it moves into the new child as
// it is.
void CMailMessage::SetMultipart(bool on) {
    // Repeated calls must stop here, because the loop below drops every child. AddBodyPart relies
    // on this to keep earlier parts.
    if (m_multipart == on) {
        return;
    }
    m_multipart = on;
    while (m_body.GetChildCount() > 0) {
        m_body.RemoveChild(m_body.GetChildCount() - 1);
    }
    if (!on) {
        return;
    }
    // Taken out before MakeContainer replaces the text with the preamble.
    std::string stored = std::move(m_body.m_text);
    MakeContainer("multipart/mixed");
    // Empty text makes no child, so a new message whose first content is an attachment holds just
    // that attachment.
    if (!stored.empty()) {
        CMailBodyPart part;
        part.m_charset = m_body.m_charset;
        part.m_text = std::move(stored);
        part.m_contentType = "text/plain";
        m_body.AddChild(part);
    }
}

void CMailMessage::AddBodyPart(const CMailBodyPart& part) {
    SetMultipart(true);
    m_body.AddChild(part);
}

void CMailMessage::AddBodyPart(std::unique_ptr<CMailBodyPart> part) {
    SetMultipart(true);
    m_body.AddChild(std::move(part));
}

std::string CMailMessage::GetHTML() const {
    const CMailBodyPart* html = m_body.FindChild("text/html");
    return html != nullptr ? html->GetText() : std::string();
}

std::string CMailMessage::ComposeText() {
    std::string text;
    CStringSink sink(text);
    ComposeInto(sink);
    return text;
}

namespace {

bool ClosesPart(const CMailBodyPart& part, bool topLevel, CMailMessage::ComposeForm form) {
    return part.GetChildCount() > 0 || (topLevel && form == CMailMessage::ComposeForm::Text);
}

}  // namespace

CMailMessage::ComposeStep CMailMessage::ComposeInto(CTextSink& sink, ComposeForm form) {
    m_composeFailure.clear();
    m_leftOutBody = false;
    return m_dkim.m_sign ? ComposeSigned(sink, form) : WriteComposition(sink, form);
}

// The part headers are built once, while counting, and written from the list.
CMailMessage::ComposeStep CMailMessage::WriteComposition(CTextSink& sink, ComposeForm form) {
    const std::string header = BuildHeader();
    if (IsSinglePart()) {
        const std::string& text = m_body.GetText();
        sink.Expect(header.size() + 2 + text.size());
        return !sink.Append(header)   ? ComposeStep::Header
               : !sink.Append("\r\n") ? ComposeStep::Separator
               : !sink.Append(text)   ? ComposeStep::Body
                                      : ComposeStep::Done;
    }
    std::vector<std::string> partHeaders;
    sink.Expect(header.size() + 2 + CountPart(m_body, true, form, &partHeaders));
    if (!sink.Append(header)) {
        return ComposeStep::Header;
    }
    if (!sink.Append("\r\n")) {
        return ComposeStep::Separator;
    }
    std::size_t nextHeader = 0;
    return WritePart(sink, m_body, true, form, partHeaders, nextHeader);
}

std::uint64_t CMailMessage::ComposedSize(ComposeForm form) const {
    const std::uint64_t header = BuildHeader().size() + 2;
    if (IsSinglePart()) {
        return header + m_body.GetText().size();
    }
    return header + CountPart(m_body, true, form, nullptr);
}

std::uint64_t CMailMessage::CountPart(const CMailBodyPart& part, bool topLevel, ComposeForm form,
                                      std::vector<std::string>* headers) const {
    std::uint64_t size = part.BodySize();
    if (!topLevel) {
        std::string text = part.HeaderText();
        size += text.size();
        if (headers != nullptr) {
            headers->push_back(std::move(text));
        }
    }
    for (int i = 0; i < part.GetChildCount(); ++i) {
        size += CountPart(*part.GetChild(i), false, form, headers);
    }
    return size + (ClosesPart(part, topLevel, form) ? part.FooterText().size() : 0);
}

CMailMessage::ComposeStep CMailMessage::WritePart(CTextSink& sink, const CMailBodyPart& part,
                                                  bool topLevel, ComposeForm form,
                                                  const std::vector<std::string>& headers,
                                                  std::size_t& nextHeader) {
    if (!topLevel && !sink.Append(headers[nextHeader++])) {
        return ComposeStep::PartHeader;
    }
    const CMailBodyPart::BodyOutcome outcome = part.WriteBody(sink);
    m_leftOutBody = m_leftOutBody || outcome == CMailBodyPart::BodyOutcome::LeftOut;
    if (outcome == CMailBodyPart::BodyOutcome::Refused) {
        return ComposeStep::PartBody;
    }
    for (int i = 0; i < part.GetChildCount(); ++i) {
        const ComposeStep step =
            WritePart(sink, *part.GetChild(i), false, form, headers, nextHeader);
        if (step != ComposeStep::Done) {
            return step;
        }
    }
    if (ClosesPart(part, topLevel, form) && !sink.Append(part.FooterText())) {
        return ComposeStep::Footer;
    }
    return ComposeStep::Done;
}

std::vector<CMailAddress>* CMailMessage::List(int kind) {
    switch (kind) {
        case RecipientTo:
            return &m_to;
        case RecipientCc:
            return &m_cc;
        case RecipientBcc:
            return &m_bcc;
        default:
            return nullptr;
    }
}

const std::vector<CMailAddress>* CMailMessage::List(int kind) const {
    // The cast is sound because the other overload only picks an address and writes nothing; the
    // result is const again for the caller.
    return const_cast<CMailMessage*>(this)->List(kind);
}

bool CMailMessage::AddRecipients(std::string_view text, int kind) {
    for (const CMailAddress& address : CAddressListParser::Parse(text)) {
        // The -1 for an unknown kind is ignored, so the addresses are then dropped and the caller
        // still gets true.
        AddRecipient(address, kind);
    }
    return true;
}

int CMailMessage::AddRecipient(const CMailAddress& address, int kind) {
    std::vector<CMailAddress>* list = List(kind);
    if (list == nullptr) {
        return -1;
    }
    list->push_back(address);
    return static_cast<int>(list->size()) - 1;
}

int CMailMessage::GetRecipientCount(int kind) const {
    const std::vector<CMailAddress>* list = List(kind);
    return list != nullptr ? static_cast<int>(list->size()) : 0;
}

// The pointer refers into the vector itself: adding to or clearing the same list can leave it
// dangling.
const CMailAddress* CMailMessage::GetRecipient(int index, int kind) const {
    const std::vector<CMailAddress>* list = List(kind);
    if (list == nullptr || index < 0 || index >= static_cast<int>(list->size())) {
        return nullptr;
    }
    return &(*list)[static_cast<std::size_t>(index)];
}

void CMailMessage::ClearRecipients(int kind) {
    if (std::vector<CMailAddress>* list = List(kind)) {
        list->clear();
    }
}

void CMailMessage::AddCustomHeader(std::string_view line) {
    m_customHeaders.emplace_back(line);
}

std::string CMailMessage::GetCustomHeader(int index) const {
    return index >= 0 && index < GetCustomHeaderCount()
               ? m_customHeaders[static_cast<std::size_t>(index)]
               : std::string();
}

void CMailMessage::RemoveCustomHeader(int index) {
    if (index >= 0 && index < GetCustomHeaderCount()) {
        // Later lines move down by one index.
        m_customHeaders.erase(m_customHeaders.begin() + index);
    }
}

std::string CMailMessage::EncodeHeaderWord(std::string_view text) const {
    return corvelin::EncodeHeaderWordQ(text, m_body.m_charset);
}

int CMailMessage::AddAttachments(std::string_view paths) {
    int added = 0;
    std::size_t start = 0;
    // For "a.txt; b.txt" (12 characters) the pieces start at 0 and 6; the second ends at 12, start
    // becomes 13 and the loop stops. Empty paths or a trailing separator give one empty last
    // piece, which is skipped.
    while (start <= paths.size()) {
        std::size_t end = paths.find_first_of(",;", start);
        if (end == std::string_view::npos) {
            end = paths.size();
        }
        const std::string_view piece = corvelin::TrimSpace(paths.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        CMailBodyPart part;
        // The message turns multipart only once a file has been accepted, so a list without usable
        // files leaves a single-part message as it was.
        if (part.SetAttachmentFile(std::string(piece))) {
            AddBodyPart(part);
            ++added;
        }
    }
    return added;
}

bool CMailMessage::AddAttachmentAs(std::string_view path, std::string_view name,
                                   std::string_view contentType) {
    auto part = std::make_unique<CMailBodyPart>();
    if (!part->SetAttachmentFile(std::string(corvelin::TrimSpace(path)))) {
        return false;
    }
    if (!name.empty()) {
        part->m_name = std::string(name);
        part->m_contentType = corvelin::FileNameToContentType(name);
    }
    if (!contentType.empty()) {
        part->m_contentType = std::string(contentType);
    }
    AddBodyPart(std::move(part));
    return true;
}

int CMailMessage::CountAttachments() const {
    int count = 0;
    for (int i = 0; i < m_body.GetChildCount(); ++i) {
        count += m_body.GetChild(i)->IsAttachment() ? 1 : 0;
    }
    return count;
}

CMailBodyPart* CMailMessage::LocateAttachment(int index) {
    if (index < 0) {
        return nullptr;
    }
    int seen = 0;
    for (int i = 0; i < m_body.GetChildCount(); ++i) {
        CMailBodyPart* child = m_body.GetChild(i);
        // seen advances for attachments only, as the left test guards the increment. With children
        // text, a.pdf, HTML, b.pdf, index 1 finds b.pdf.
        if (child->IsAttachment() && seen++ == index) {
            return child;
        }
    }
    return nullptr;
}

// RemoveChild takes a position among all children, not an attachment number, so the located child
// is searched for again by address.
void CMailMessage::RemoveAttachment(int index) {
    const CMailBodyPart* attachment = LocateAttachment(index);
    for (int i = 0; attachment != nullptr && i < m_body.GetChildCount(); ++i) {
        if (m_body.GetChild(i) == attachment) {
            m_body.RemoveChild(i);
            return;
        }
    }
}

void CMailMessage::RemoveAllAttachments() {
    // Runs backwards so that a removal shifts only children that were already checked.
    for (int i = m_body.GetChildCount() - 1; i >= 0; --i) {
        if (m_body.GetChild(i)->IsAttachment()) {
            m_body.RemoveChild(i);
        }
    }
}
