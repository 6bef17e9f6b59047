// One MIME body part of the message model: a text part, an attachment, or the top-level part
// that holds the others as children.
//
// Texts are stored as given, with CR LF line ends (SetText). Stored texts and renderings
// (RenderHeader, RenderBody, RenderFooter) are the message's own text: no period is doubled in
// them. The doubling that the SMTP data phase needs (RFC 5321 §4.5.2) belongs to the transfer
// alone, which applies it to everything it sends.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/Base64Codec.h"
#include "message/TextSink.h"
#include "platform/Types.h"

class CAttachmentBytes;
class CMailMessage;

class CMailBodyPart {
public:
    // A text/plain part, charset "iso-8859-1", with a fresh boundary (CBoundarySource).
    CMailBodyPart();
    // Deep copies: texts, boundary, data and children (whose parent becomes the copy). The copy's
    // own parent is that of the source; AddChild sets it.
    CMailBodyPart(const CMailBodyPart& other);
    CMailBodyPart& operator=(const CMailBodyPart& other);
    virtual ~CMailBodyPart();

    // Stores text and makes the part text/plain: CR LF, lone CR and lone LF all become CR LF;
    // nothing else changes.
    void SetText(std::string_view text);
    // The stored text.
    const std::string& GetText() const { return m_text; }

    const std::string& GetName() const { return m_name; }
    const std::string& GetContentType() const { return m_contentType; }
    const std::string& GetCharset() const { return m_charset; }
    const std::string& GetBoundary() const { return m_boundary; }

    // Appends a deep copy whose parent is this part; returns its index.
    int AddChild(const CMailBodyPart& part);
    // Appends part itself (no copy: its data is not duplicated); returns its index.
    int AddChild(std::unique_ptr<CMailBodyPart> part);
    // Destroys the child; an index out of range does nothing.
    void RemoveChild(int index);
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // Null for an index out of range.
    CMailBodyPart* GetChild(int index);
    const CMailBodyPart* GetChild(int index) const;
    // The first child whose content type equals contentType exactly (case-sensitive) and that is
    // a text (holds no data nor file: a text/plain file is an attachment), or null.
    CMailBodyPart* FindChild(std::string_view contentType);
    const CMailBodyPart* FindChild(std::string_view contentType) const;
    CMailBodyPart* GetParent() const { return m_parent; }

    // Each returns a new zero-terminated buffer and its length (the zero not counted), to be
    // released with FreeBuffer. On failure buffer is null and length 0.
    //
    // RenderHeader: the delimiter line of this child (its parent's boundary) and its header
    // lines, ending with the blank line. An attachment after the preamble or after another
    // attachment begins with an extra CRLF (an empty line no content holds); after a text it
    // does not, since that line would end the text.
    bool RenderHeader(char*& buffer, DWORD& length);
    // RenderBody: attachments (data or file) in base64, 76-character lines each ending in CRLF;
    // other parts their text in quoted-printable. Fails, with no buffer, when an attached file
    // cannot be read or is too large for a 32-bit rendering.
    bool RenderBody(char*& buffer, DWORD& length);
    // RenderFooter: CRLF, "--", this part's own boundary, "--" (no line end).
    bool RenderFooter(char*& buffer, DWORD& length);

    // The texts of RenderHeader and RenderFooter as strings.
    std::string HeaderText() const;
    std::string FooterText() const;
    // What WriteBody did.
    enum class BodyOutcome { Written, LeftOut, Refused };
    // Appends what RenderBody renders to sink in pieces, encoding an attachment slice by slice
    // as its data or file is read, so that no copy of the bytes nor of their rendering is made.
    // Where RenderBody fails, the body is taken back (CTextSink::Rewind) with the thread's last
    // error set: LeftOut when the sink took it back, Refused when it could not. Refused too when
    // sink refused a piece.
    BodyOutcome WriteBody(CTextSink& sink) const;
    // The exact number of characters WriteBody writes: for an attachment from its file as it is
    // now (0 for one that cannot be rendered), for a text by a counting pass of the encoder.
    std::uint64_t BodySize() const;
    // Releases a rendered buffer and sets the pointer to null; null is allowed.
    static void FreeBuffer(char*& buffer);

    // Takes ownership of size bytes of attachment data (none for a null buffer or a size of 0),
    // freeing earlier data. The part then holds its contents itself, as a received attachment
    // does, even when they are empty: it renders and saves them, never a file of its m_filePath
    // (which for a received part is only the name its sender gave).
    void SetData(std::unique_ptr<BYTE[]> buffer, LONG size);
    LONG GetDataSize() const { return m_dataSize; }
    const BYTE* GetData() const { return m_data.get(); }
    // Makes the part a file attachment when path names a regular file (links followed): m_filePath
    // the path as given, m_name its last component, the content type that the system's MIME
    // database gives its extension (FileNameToContentType; "application/octet-stream" for none).
    // The file is read only when the part is rendered. False (part unchanged) for anything else:
    // a missing entry, a directory, a FIFO, a device, a path holding a zero byte.
    bool SetAttachmentFile(const std::string& path);
    // What SaveData did; on a failure the thread's last error tells why.
    enum class SaveOutcome { Saved, CannotReadFile, CannotWriteTarget };
    // Writes the part's contents to path, completely or not at all (an existing file stays as it
    // was on failure): the data it holds (an empty file for empty data), or for a composed
    // attachment the current contents of its file, read as rendering reads it.
    SaveOutcome SaveData(const std::string& path) const;
    // True for a part that holds data or a file (a received text/plain file included), and for
    // one whose content type is neither text/plain nor text/html (without regard to case).
    bool IsAttachment() const;

    // Path of the attached file; not empty marks an attachment. A parsed part holds the file name
    // given in its header here.
    std::string m_filePath;
    // Attachment name written in the part header.
    std::string m_name;
    // The charset of m_name's bytes where its sender named one (a received name); empty: the
    // message's charset, as for every text a caller sets.
    std::string m_nameCharset;
    std::string m_contentType = "text/plain";
    std::string m_charset = "iso-8859-1";
    std::string m_contentBase;
    std::string m_contentId;
    std::string m_contentLocation;

private:
    friend class CMailMessage;

    // The part renders as an attachment: from the data it holds, or from its file.
    bool IsDataOrFile() const;
    // True when the child before this one in its parent is a text part.
    bool FollowsText() const;
    // The charset parameter of an attachment's Content-Type; empty for none.
    std::string AttachmentCharset() const;
    bool RenderAttachment(char*& buffer, DWORD& length) const;
    bool RenderText(char*& buffer, DWORD& length) const;
    // Opens the bytes an attachment renders; false, with the last error set, where RenderBody
    // fails before reading them.
    bool OpenAttachment(CAttachmentBytes& bytes) const;
    BodyOutcome WriteAttachment(CTextSink& sink) const;
    BodyOutcome WriteQuotedPrintable(CTextSink& sink) const;
    void CopyFrom(const CMailBodyPart& other);

    std::string m_text;
    std::vector<std::unique_ptr<CMailBodyPart>> m_children;
    CMailBodyPart* m_parent = nullptr;
    std::string m_boundary;
    LONG m_dataSize = 0;
    std::unique_ptr<BYTE[]> m_data;
    bool m_holdsData = false;
};
