#include "message/MailBodyPart.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "encoding/AsciiCase.h"
#include "encoding/Charset.h"
#include "encoding/HeaderWord.h"
#include "encoding/MimeTypeTable.h"
#include "encoding/QuotedPrintable.h"
#include "encoding/Utf8Scan.h"
#include "message/AttachmentBytes.h"
#include "message/BoundarySource.h"
#include "message/CrLfText.h"
#include "message/HeaderFolding.h"
#include "message/PartNameParameters.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/LastError.h"
#include "platform/WholeFile.h"

namespace {

constexpr DWORD BASE64_LINE = 76;

// A new zero-terminated copy of text for the caller to release with FreeBuffer.
bool HandOut(const std::string& text, char*& buffer, DWORD& length) {
    // The length is a DWORD and the buffer takes one byte more for the zero, so 0xFFFFFFFF itself
    // is refused too.
    if (text.size() >= 0xFFFFFFFFu) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    buffer = new char[text.size() + 1];
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    length = static_cast<DWORD>(text.size());
    return true;
}

}  // namespace

CMailBodyPart::CMailBodyPart() : m_boundary(CBoundarySource::Next()) {}

// The boundary comes from other, so no new one is drawn from CBoundarySource.
CMailBodyPart::CMailBodyPart(const CMailBodyPart& other) {
    CopyFrom(other);
}

CMailBodyPart& CMailBodyPart::operator=(const CMailBodyPart& other) {
    if (this != &other) {
        // other may live below this part (one of its children): take it whole first, since
        // replacing this part's children destroys it.
        const CMailBodyPart source(other);
        CopyFrom(source);
    }
    return *this;
}

CMailBodyPart::~CMailBodyPart() = default;

void CMailBodyPart::CopyFrom(const CMailBodyPart& other) {
    m_filePath = other.m_filePath;
    m_name = other.m_name;
    m_nameCharset = other.m_nameCharset;
    m_contentType = other.m_contentType;
    m_charset = other.m_charset;
    m_contentBase = other.m_contentBase;
    m_contentId = other.m_contentId;
    m_contentLocation = other.m_contentLocation;
    m_text = other.m_text;
    m_boundary = other.m_boundary;
    m_parent = other.m_parent;
    std::vector<std::unique_ptr<CMailBodyPart>> children;
    children.reserve(other.m_children.size());
    for (const auto& child : other.m_children) {
        children.push_back(std::make_unique<CMailBodyPart>(*child));
        children.back()->m_parent = this;
    }
    m_children = std::move(children);
    std::unique_ptr<BYTE[]> data;
    if (other.m_data != nullptr && other.m_dataSize > 0) {
        data = std::make_unique<BYTE[]>(static_cast<std::size_t>(other.m_dataSize));
        std::memcpy(data.get(), other.m_data.get(), static_cast<std::size_t>(other.m_dataSize));
    }
    m_data = std::move(data);
    m_dataSize = m_data != nullptr ? other.m_dataSize : 0;
    m_holdsData = other.m_holdsData;
}

void CMailBodyPart::SetText(std::string_view text) {
    m_text = corvelin::WithCrLfLineEnds(text);
    m_contentType = "text/plain";
}

int CMailBodyPart::AddChild(const CMailBodyPart& part) {
    return AddChild(std::make_unique<CMailBodyPart>(part));
}

// part must not be null. The parent pointer stays valid only while this part keeps its address, so
// a part with children must not be moved in memory.
int CMailBodyPart::AddChild(std::unique_ptr<CMailBodyPart> part) {
    part->m_parent = this;
    m_children.push_back(std::move(part));
    return static_cast<int>(m_children.size()) - 1;
}

void CMailBodyPart::RemoveChild(int index) {
    if (index >= 0 && index < GetChildCount()) {
        // Later children move down by one, so indexes returned earlier by AddChild no longer fit
        // them.
        m_children.erase(m_children.begin() + index);
    }
}

CMailBodyPart* CMailBodyPart::GetChild(int index) {
    return index >= 0 && index < GetChildCount() ? m_children[static_cast<std::size_t>(index)].get()
                                                 : nullptr;
}

const CMailBodyPart* CMailBodyPart::GetChild(int index) const {
    return const_cast<CMailBodyPart*>(this)->GetChild(index);
}

CMailBodyPart* CMailBodyPart::FindChild(std::string_view contentType) {
    for (const auto& child : m_children) {
        if (child->m_contentType == contentType && !child->IsDataOrFile()) {
            return child.get();
        }
    }
    return nullptr;
}

const CMailBodyPart* CMailBodyPart::FindChild(std::string_view contentType) const {
    return const_cast<CMailBodyPart*>(this)->FindChild(contentType);
}

// An attached file, or the received bytes of a named part, is an attachment whatever its type:
// a report.txt is text/plain by its name, and still no text of the message (RFC 2183 §2.2).
bool CMailBodyPart::IsAttachment() const {
    return IsDataOrFile() || (::strcasecmp(m_contentType.c_str(), "text/plain") != 0 &&
                              ::strcasecmp(m_contentType.c_str(), "text/html") != 0);
}

bool CMailBodyPart::RenderHeader(char*& buffer, DWORD& length) {
    buffer = nullptr;
    length = 0;
    return HandOut(HeaderText(), buffer, length);
}

std::string CMailBodyPart::HeaderText() const {
    using corvelin::AppendHeaderField;
    using corvelin::FieldSyntax;
    const std::string& boundary = m_parent != nullptr ? m_parent->m_boundary : m_boundary;
    std::string header;
    // The attachment form goes with a base64 body: whenever RenderBody will take its data or file.
    // A line longer than 78 characters folds at its white space (RFC 5322 §2.2.3). The name's
    // bytes come in the message's charset, as every other text does, unless the name was
    // received in a charset of its own.
    if (IsDataOrFile()) {
        const std::string& nameCharset = !m_nameCharset.empty() ? m_nameCharset
                                         : m_parent != nullptr  ? m_parent->m_charset
                                                                : m_charset;
        // The empty line that sets an attachment apart stands where it is no content: after
        // the preamble or a base64 body. After a text it would be the text's last line, since
        // the line end before a delimiter belongs to the delimiter (RFC 2046 §5.1.1).
        header.append(FollowsText() ? "\r\n--" : "\r\n\r\n--").append(boundary).append("\r\n");
        const std::string charset = AttachmentCharset();
        AppendHeaderField(header, "Content-Type",
                          m_contentType + (charset.empty() ? "" : "; charset=" + charset) + "; " +
                              corvelin::ContentTypeNameParameter(m_name, nameCharset),
                          FieldSyntax::Unknown);
        header.append("Content-Transfer-Encoding: base64\r\n");
        AppendHeaderField(
            header, "Content-Disposition",
            "attachment; " + corvelin::DispositionFileNameParameters(m_name, nameCharset),
            FieldSyntax::Unknown);
    } else {
        header.append("\r\n--").append(boundary).append("\r\n");
        AppendHeaderField(header, "Content-Type",
                          m_contentType + (m_charset.empty() ? "" : "; charset=" + m_charset),
                          FieldSyntax::Unknown);
        header.append("Content-Transfer-Encoding: quoted-printable\r\n");
    }
    const std::pair<const char*, const std::string*> optional[] = {
        {"Content-Base", &m_contentBase},
        {"Content-ID", &m_contentId},
        {"Content-Location", &m_contentLocation},
    };
    for (const auto& [name, value] : optional) {
        if (!value->empty()) {
            AppendHeaderField(header, name, *value, FieldSyntax::Unknown);
        }
    }
    header.append("\r\n");
    return header;
}

// A reader that shows a text attachment inline decodes it by this label, so a text type is
// labelled by what its bytes are: 7-bit text keeps the part's label (every charset mail uses
// reads it alike), well-formed UTF-8 is "utf-8", and other 8-bit text is taken to be in the
// message's charset, the one its other texts are in. The file is scanned whole here, before
// its header goes out, and read again for its body. Other types, and a text that its sender
// labelled (a received part, or a content type given with its parameters), keep their label;
// an empty one is left out rather than written as "charset=" without a value.
std::string CMailBodyPart::AttachmentCharset() const {
    if (!corvelin::StartsWithIgnoringCase(m_contentType, "text/")) {
        return m_charset;
    }
    if (m_contentType.find(';') != std::string::npos) {
        return corvelin::AsciiLowerCopy(m_contentType).find("charset=") != std::string::npos
                   ? std::string()
                   : m_charset;
    }
    if (m_holdsData && !m_charset.empty()) {
        return m_charset;
    }
    CAttachmentBytes bytes;
    corvelin::CUtf8Scan scan;
    if (!OpenAttachment(bytes)) {
        return m_charset;
    }
    std::string_view slice;
    while (!scan.IsOther() && bytes.Next(slice) && !slice.empty()) {
        scan.Add(slice);
    }
    const std::string& messageCharset = m_parent != nullptr ? m_parent->m_charset : m_charset;
    switch (scan.Result()) {
        case corvelin::CUtf8Scan::Kind::Ascii:
            return m_charset.empty() ? "us-ascii" : m_charset;
        case corvelin::CUtf8Scan::Kind::Utf8:
            return "utf-8";
        case corvelin::CUtf8Scan::Kind::Other:
            break;
    }
    return messageCharset.empty() || corvelin::CharsetToCodePage(messageCharset) == CP_UTF8
               ? m_charset
               : messageCharset;
}

bool CMailBodyPart::RenderBody(char*& buffer, DWORD& length) {
    buffer = nullptr;
    length = 0;
    if (IsDataOrFile()) {
        return RenderAttachment(buffer, length);
    }
    return RenderText(buffer, length);
}

bool CMailBodyPart::RenderText(char*& buffer, DWORD& length) const {
    return HandOut(corvelin::EncodeQuotedPrintable(m_text), buffer, length);
}

// The rendering of a larger file or data would not fit its 32-bit length; refuse rather than cut.
bool CMailBodyPart::OpenAttachment(CAttachmentBytes& bytes) const {
    if (!m_holdsData) {
        return bytes.OpenFile(m_filePath, corvelin::CBase64Codec::MAX_ENCODE_INPUT);
    }
    if (static_cast<DWORD>(m_dataSize) > corvelin::CBase64Codec::MAX_ENCODE_INPUT) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    bytes.Hold(m_data.get(), static_cast<std::size_t>(m_dataSize));
    return true;
}

// Each slice is encoded straight into the buffer handed out, sized for the bytes there are; a
// file that shrinks meanwhile leaves the rest of it unused.
bool CMailBodyPart::RenderAttachment(char*& buffer, DWORD& length) const {
    CAttachmentBytes bytes;
    if (!OpenAttachment(bytes)) {
        return false;
    }
    const std::uint64_t size = corvelin::CBase64Codec::EncodedLinesSize(bytes.Size(), BASE64_LINE);
    auto out = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size) + 1);
    char* end = out.get();
    std::string_view slice;
    do {
        if (!bytes.Next(slice)) {
            return false;
        }
        end = corvelin::CBase64Codec::EncodeLinesInto(slice.data(), slice.size(), BASE64_LINE, end);
    } while (!slice.empty());
    *end = '\0';
    length = static_cast<DWORD>(end - out.get());
    buffer = out.release();
    return true;
}

bool CMailBodyPart::RenderFooter(char*& buffer, DWORD& length) {
    buffer = nullptr;
    length = 0;
    return HandOut(FooterText(), buffer, length);
}

std::string CMailBodyPart::FooterText() const {
    std::string footer = "\r\n--";
    footer.append(m_boundary).append("--");
    return footer;
}

CMailBodyPart::BodyOutcome CMailBodyPart::WriteBody(CTextSink& sink) const {
    return IsDataOrFile() ? WriteAttachment(sink) : WriteQuotedPrintable(sink);
}

// A body that cannot be read is taken back whole, as RenderBody fails whole; a sink that cannot
// take it back (what went out is gone) ends the composition.
CMailBodyPart::BodyOutcome CMailBodyPart::WriteAttachment(CTextSink& sink) const {
    sink.Mark();
    CAttachmentBytes bytes;
    if (!OpenAttachment(bytes)) {
        return sink.Rewind() ? BodyOutcome::LeftOut : BodyOutcome::Refused;
    }
    const std::size_t room = static_cast<std::size_t>(
        corvelin::CBase64Codec::EncodedLinesSize(CAttachmentBytes::SLICE, BASE64_LINE));
    const auto lines = std::make_unique_for_overwrite<char[]>(room);
    std::string_view slice;
    while (true) {
        if (!bytes.Next(slice)) {
            return sink.Rewind() ? BodyOutcome::LeftOut : BodyOutcome::Refused;
        }
        if (slice.empty()) {
            return BodyOutcome::Written;
        }
        const char* end = corvelin::CBase64Codec::EncodeLinesInto(slice.data(), slice.size(),
                                                                  BASE64_LINE, lines.get());
        if (!sink.Append(
                std::string_view(lines.get(), static_cast<std::size_t>(end - lines.get())))) {
            return BodyOutcome::Refused;
        }
    }
}

CMailBodyPart::BodyOutcome CMailBodyPart::WriteQuotedPrintable(CTextSink& sink) const {
    const std::string_view text = m_text;
    std::string encoded;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = corvelin::QuotedPrintablePieceEnd(text, from);
        const std::size_t length =
            corvelin::EncodeQuotedPrintableOver(encoded, text.substr(from, end - from));
        if (!sink.Append(std::string_view(encoded).substr(0, length))) {
            return BodyOutcome::Refused;
        }
        from = end;
    }
    return BodyOutcome::Written;
}

std::uint64_t CMailBodyPart::BodySize() const {
    if (!IsDataOrFile()) {
        return corvelin::QuotedPrintableSize(m_text);
    }
    std::uint64_t bytes = static_cast<std::uint64_t>(m_dataSize);
    struct stat status {};
    if (!m_holdsData) {
        bytes = ::stat(m_filePath.c_str(), &status) == 0
                    ? static_cast<std::uint64_t>(status.st_size)
                    : 0;
    }
    // What OpenAttachment refuses renders as nothing.
    if (bytes > corvelin::CBase64Codec::MAX_ENCODE_INPUT) {
        return 0;
    }
    return corvelin::CBase64Codec::EncodedLinesSize(bytes, BASE64_LINE);
}

void CMailBodyPart::FreeBuffer(char*& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

void CMailBodyPart::SetData(std::unique_ptr<BYTE[]> buffer, LONG size) {
    m_data = std::move(buffer);
    // A null buffer or a size of 0 or below counts as no data, so m_dataSize above 0 implies a
    // buffer.
    m_dataSize = m_data != nullptr && size > 0 ? size : 0;
    m_holdsData = true;
}

// A directory would be left out of the rendering, and a FIFO, a device or a /proc file would
// render as whatever it gives at that moment (often nothing): only a regular file has contents
// to attach. A zero byte would end the path the system sees early.
bool CMailBodyPart::SetAttachmentFile(const std::string& path) {
    struct stat status {};
    if (path.empty() || path.find('\0') != std::string::npos ||
        ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    m_filePath = path;
    const std::size_t slash = path.find_last_of('/');
    m_name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_contentType = corvelin::FileNameToContentType(m_name);
    return true;
}

CMailBodyPart::SaveOutcome CMailBodyPart::SaveData(const std::string& path) const {
    // Declared outside the branches because bytes may point into it until the write is done.
    std::string contents;
    std::string_view bytes;
    // A part with neither data nor a file path also comes here and saves an empty file; its stored
    // text is not written.
    if (m_holdsData || m_filePath.empty()) {
        bytes = std::string_view(reinterpret_cast<const char*>(m_data.get()),
                                 m_data != nullptr ? static_cast<std::size_t>(m_dataSize) : 0);
    } else {
        // Same limit as in RenderAttachment, so a file too large to render is not saved either.
        if (!corvelin::ReadWholeFile(m_filePath, corvelin::CBase64Codec::MAX_ENCODE_INPUT,
                                     contents)) {
            return SaveOutcome::CannotReadFile;
        }
        bytes = contents;
    }
    return corvelin::WriteFileAtomically(path, bytes) ? SaveOutcome::Saved
                                                      : SaveOutcome::CannotWriteTarget;
}

bool CMailBodyPart::FollowsText() const {
    if (m_parent == nullptr) {
        return false;
    }
    const CMailBodyPart* previous = nullptr;
    for (const auto& child : m_parent->m_children) {
        if (child.get() == this) {
            return previous != nullptr && !previous->IsDataOrFile();
        }
        previous = child.get();
    }
    return false;
}

// Held data counts even when empty, hence the flag and not m_dataSize. When both are present,
// RenderAttachment and SaveData take the data.
bool CMailBodyPart::IsDataOrFile() const {
    return m_holdsData || !m_filePath.empty();
}
