#include "message/MailMessage.h"

#include <ctime>

#include "encoding/HeaderWord.h"
#include "encoding/MimeTypeTable.h"
#include "message/AddressListParser.h"
#include "message/StringSink.h"
#include "message/TrimSpace.h"

CMailMessage::CMailMessage() : m_date(static_cast<std::int64_t>(std::time(nullptr))) {}

CMailMessage::~CMailMessage() = default;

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
    MakeContainer("multipart/mixed");
    CMailBodyPart part;
    part.m_charset = m_body.m_charset;
    part.SetText(text);
    m_body.AddChild(part);
}

void CMailMessage::SetHTML(std::string_view html, std::string_view contentBase) {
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
    std::string stored = std::move(m_body.m_text);
    MakeContainer("multipart/mixed");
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

bool CMailMessage::ComposeInto(CTextSink& sink) {
    m_composeFailure.clear();
    m_leftOutBody = false;
    return m_dkim.m_sign ? ComposeSigned(sink) : WriteComposition(sink);
}

bool CMailMessage::Accepted(CMailBodyPart::BodyOutcome outcome) {
    m_leftOutBody = m_leftOutBody || outcome == CMailBodyPart::BodyOutcome::LeftOut;
    return outcome != CMailBodyPart::BodyOutcome::Refused;
}

// The part headers are rendered before anything is written, so that the estimate counts them.
bool CMailMessage::WriteComposition(CTextSink& sink) {
    std::string header = BuildHeader();
    header.append("\r\n");
    if (IsSinglePart()) {
        const std::string& text = m_body.GetText();
        sink.Expect(header.size() + text.size());
        return sink.Append(header) && sink.Append(text);
    }
    const std::string footer = m_body.FooterText();
    std::vector<std::string> partHeaders;
    std::uint64_t expected = header.size() + m_body.EstimateBodySize() + footer.size();
    for (int i = 0; i < m_body.GetChildCount(); ++i) {
        const CMailBodyPart& child = *m_body.GetChild(i);
        partHeaders.push_back(child.HeaderText());
        expected += partHeaders.back().size() + child.EstimateBodySize();
    }
    sink.Expect(expected);
    if (!sink.Append(header) || !Accepted(m_body.WriteBody(sink))) {
        return false;
    }
    for (int i = 0; i < m_body.GetChildCount(); ++i) {
        if (!sink.Append(partHeaders[static_cast<std::size_t>(i)]) ||
            !Accepted(m_body.GetChild(i)->WriteBody(sink))) {
            return false;
        }
    }
    return sink.Append(footer);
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
    return const_cast<CMailMessage*>(this)->List(kind);
}

bool CMailMessage::AddRecipients(std::string_view text, int kind) {
    for (const CMailAddress& address : CAddressListParser::Parse(text)) {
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
        m_customHeaders.erase(m_customHeaders.begin() + index);
    }
}

std::string CMailMessage::EncodeHeaderWord(std::string_view text) const {
    return corvelin::EncodeHeaderWordQ(text, m_body.m_charset);
}

int CMailMessage::AddAttachments(std::string_view paths) {
    int added = 0;
    std::size_t start = 0;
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
        if (child->IsAttachment() && seen++ == index) {
            return child;
        }
    }
    return nullptr;
}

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
    for (int i = m_body.GetChildCount() - 1; i >= 0; --i) {
        if (m_body.GetChild(i)->IsAttachment()) {
            m_body.RemoveChild(i);
        }
    }
}
