/*
 * Holds a tree of MIME parts and renders each as message text. A parent owns its children, and
 * each child refers back through a plain pointer that AddChild and CopyFrom set. A part is
 * rendered in steps: RenderHeader gives the delimiter and fields, RenderBody the content, and
 * RenderFooter the delimiter that closes a parent after its last child. Header and body both ask
 * IsDataOrFile, so the announced transfer encoding matches the body. Content comes from held data
 * first, then from the file path, then from the stored text.
 */
#include "message/MailBodyPart.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "encoding/HeaderWord.h"
#include "encoding/QuotedPrintable.h"
#include "message/BoundarySource.h"
#include "message/CrLfText.h"
#include "message/HeaderFolding.h"
#include "platform/AtomicFile.h"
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

// Writes codec's text in 76-character lines, each ending in CRLF, into a new buffer.
void HandOutLines(const corvelin::CBase64Codec& codec, char*& buffer, DWORD& length) {
    const DWORD size = codec.GetEncodedSize();
    // Rounded up, so a short last line counts: 100 characters make 2 lines and a length of 100 + 4
    // = 104. A size of 0 makes no lines, and only the zero is written.
    const DWORD lines = (size + BASE64_LINE - 1) / BASE64_LINE;
    length = size + 2 * lines;
    // Widened before adding 1, so the sum is not computed in 32 bits, where the largest length
    // would wrap to 0.
    buffer = new char[static_cast<std::size_t>(length) + 1];
    const char* in = codec.GetEncodedData();
    char* out = buffer;
    for (DWORD done = 0; done < size; done += BASE64_LINE) {
        const DWORD n = std::min(BASE64_LINE, size - done);
        std::memcpy(out, in + done, n);
        out[n] = '\r';
        out[n + 1] = '\n';
        out += n + 2;
    }
    *out = '\0';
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
    m_contentType = other.m_contentType;
    m_charset = other.m_charset;
    m_contentBase = other.m_contentBase;
    m_contentId = other.m_contentId;
    m_contentLocation = other.m_contentLocation;
    m_text = other.m_text;
    m_boundary = other.m_boundary;
    m_parent = other.m_parent;
    // Built aside while the old children still stand. Copying a child runs CopyFrom again, so the
    // whole subtree is duplicated level by level.
    std::vector<std::unique_ptr<CMailBodyPart>> children;
    children.reserve(other.m_children.size());
    for (const auto& child : other.m_children) {
        children.push_back(std::make_unique<CMailBodyPart>(*child));
        // The child's copy constructor took over the source child's parent, which is other; the
        // copy must refer to this part instead.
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
    // Copied apart from the size: a part holding empty data must stay an empty attachment and not
    // fall back to its file path or text.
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

// Looks at direct children only, not at their children. The result stays owned by this part.
CMailBodyPart* CMailBodyPart::FindChild(std::string_view contentType) {
    for (const auto& child : m_children) {
        if (child->m_contentType == contentType) {
            return child.get();
        }
    }
    return nullptr;
}

const CMailBodyPart* CMailBodyPart::FindChild(std::string_view contentType) const {
    return const_cast<CMailBodyPart*>(this)->FindChild(contentType);
}

// Goes by content type alone, unlike IsDataOrFile: a text/html part with a file path is no
// attachment here, yet renders as base64.
bool CMailBodyPart::IsAttachment() const {
    return ::strcasecmp(m_contentType.c_str(), "text/plain") != 0 &&
           ::strcasecmp(m_contentType.c_str(), "text/html") != 0;
}

bool CMailBodyPart::RenderHeader(char*& buffer, DWORD& length) {
    buffer = nullptr;
    length = 0;
    using corvelin::AppendHeaderField;
    using corvelin::FieldSyntax;
    // Siblings are separated by their parent's boundary, the same one the parent's RenderFooter
    // closes with. A part without a parent uses its own.
    const std::string& boundary = m_parent != nullptr ? m_parent->m_boundary : m_boundary;
    std::string header;
    // The attachment form goes with a base64 body: whenever RenderBody will take its data or file.
    // A name too long for one header line folds at its white space (RFC 5322 §2.2.3).
    if (IsDataOrFile()) {
        header.append("\r\n\r\n--").append(boundary).append("\r\n");
        // Line breaks inside the name become folded lines in AppendHeaderField, so they cannot end
        // the field early.
        AppendHeaderField(header, "Content-Type",
                          m_contentType + "; charset=" + m_charset + "; name=" + m_name,
                          FieldSyntax::Unknown);
        header.append("Content-Transfer-Encoding: base64\r\n");
        AppendHeaderField(header, "Content-Disposition", "attachment; filename=\"" + m_name + "\"",
                          FieldSyntax::Unknown);
    } else {
        header.append("\r\n--").append(boundary).append("\r\n");
        AppendHeaderField(header, "Content-Type", m_contentType + "; charset=" + m_charset,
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
    // This empty line ends the header; what RenderBody returns must follow it directly.
    header.append("\r\n");
    return HandOut(header, buffer, length);
}

bool CMailBodyPart::RenderBody(char*& buffer, DWORD& length) {
    buffer = nullptr;
    length = 0;
    if (IsDataOrFile()) {
        return RenderAttachment(buffer, length);
    }
    return RenderText(buffer, length);
}

bool CMailBodyPart::RenderText(char*& buffer, DWORD& length) {
    return HandOut(corvelin::EncodeQuotedPrintable(m_text), buffer, length);
}

bool CMailBodyPart::RenderAttachment(char*& buffer, DWORD& length) {
    // Empty data succeeds with a buffer holding just the zero and length 0, which a caller can
    // tell from the null buffer of a failure.
    if (m_holdsData && m_dataSize == 0) {
        return HandOut(std::string(), buffer, length);
    }
    if (m_holdsData) {
        // The cast cannot turn a negative size into a huge one, since SetData stores 0 for those.
        if (static_cast<DWORD>(m_dataSize) > corvelin::CBase64Codec::MAX_ENCODE_INPUT) {
            SetLastError(ERROR_FILE_TOO_LARGE);
            return false;
        }
        m_codec.Encode(m_data.get(), static_cast<DWORD>(m_dataSize));
    } else {
        // The rendering of a larger file would not fit its 32-bit length; refuse rather than cut.
        std::string contents;
        if (!corvelin::ReadWholeFile(m_filePath, corvelin::CBase64Codec::MAX_ENCODE_INPUT,
                                     contents)) {
            return false;
        }
        m_codec.Encode(contents.data(), static_cast<DWORD>(contents.size()));
    }
    // The encoded text still lies in m_codec, so it must be copied out before the next Encode on
    // this part.
    HandOutLines(m_codec, buffer, length);
    return true;
}

bool CMailBodyPart::RenderFooter(char*& buffer, DWORD& length) {
    buffer = nullptr;
    length = 0;
    // The CRLF in front belongs to the delimiter: it ends the last child's body, whose
    // quoted-printable text may have no line end of its own.
    std::string footer = "\r\n--";
    footer.append(m_boundary).append("--");
    return HandOut(footer, buffer, length);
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
    // All checks come before the first assignment, which leaves the part unchanged on failure.
    if (path.empty() || path.find('\0') != std::string::npos ||
        ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    m_filePath = path;
    const std::size_t slash = path.find_last_of('/');
    // "/home/docs/plan.pdf" gives "plan.pdf", and a path without a slash is its own name. The name
    // is not empty, because a path ending in a slash does not pass stat as a regular file.
    m_name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_contentType = "application/octet-stream";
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

// Held data counts even when empty, hence the flag and not m_dataSize. When both are present,
// RenderAttachment and SaveData take the data.
bool CMailBodyPart::IsDataOrFile() const {
    return m_holdsData || !m_filePath.empty();
}
