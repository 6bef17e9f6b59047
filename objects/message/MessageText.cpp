// CMessage: the whole text of the message, its header, size and file.
#include <new>

#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "dialogue/FormatText.h"
#include "encoding/HeaderWord.h"
#include "message/FileSink.h"
#include "message/HeaderFolding.h"
#include "message/StringSink.h"
#include "mime/HeaderFields.h"
#include "objects/message/BstrSink.h"
#include "objects/message/FileFailure.h"
#include "objects/message/Message.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

using corvelin::Guarded;
using corvelin::ReturnText;

// A composition that failed to sign: "Corvelin.Message: Error in <member>: DKIM signing failed:
// <reason>", a zero byte (of a path) shown as "\0" so that it does not end the description.
HRESULT CMessage::ReportComposeFailure(const char* member) {
    return ReportError(CLSID_Message, ShowZeroBytes(std::string("Corvelin.Message: Error in ") +
                                                    member + ": " + GetComposeFailure())
                                          .c_str());
}

HRESULT CMessage::ComposeForMember(const char* member, std::string& text) {
    text.clear();
    CStringSink sink(text);
    return ComposeInto(sink) == ComposeStep::Done || GetComposeFailure().empty()
               ? S_OK
               : ReportComposeFailure(member);
}

// A composed text goes straight into the string returned, piece by piece.
HRESULT CMessage::GetRaw(BSTR* result) {
    return Guarded([&] {
        if (!m_rawText.empty()) {
            return ReturnText(result, m_rawText);
        }
        if (result == nullptr) {
            return E_POINTER;
        }
        CBstrSink sink;
        if (ComposeInto(sink) != ComposeStep::Done && !GetComposeFailure().empty()) {
            return ReportComposeFailure("GetRaw");
        }
        *result = sink.Finish();
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CMessage::GetHeader(BSTR* result) {
    return Guarded([&] {
        if (m_rawText.empty()) {
            return ReturnText(result, BuildHeader());
        }
        return ReturnText(result, corvelin::GetHeaderPart(m_rawText));
    });
}

HRESULT CMessage::GetOriginalHeader(BSTR* result) {
    IMessage* self = this;
    return self->GetHeader(result);
}

// The length of a composed text is counted without composing it, but for a signed one: only
// signing tells the length of its signature field.
HRESULT CMessage::GetSize(LONG* result) {
    return Guarded([&] {
        if (result == nullptr) {
            return E_POINTER;
        }
        std::uint64_t size = m_rawText.size();
        if (m_rawText.empty() && m_dkim.m_sign) {
            std::string composed;
            const HRESULT composing = ComposeForMember("GetSize", composed);
            if (FAILED(composing)) {
                return composing;
            }
            size = composed.size();
        } else if (m_rawText.empty()) {
            size = ComposedSize();
        }
        *result = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(size);
        return S_OK;
    });
}

// The header never names the blind copies; the file keeps them in a line of its own before the
// message text, so that loading the file brings them back. The text goes to the file as it is
// kept, or as it is composed, piece by piece: no whole copy of it is made. A signed text is made
// whole first (signing needs all of it), before the file is touched, so that a message that
// cannot be signed leaves the file alone.
HRESULT CMessage::SaveToFile(BSTR Filename) {
    return Guarded([&] {
        std::string signedText;
        if (m_rawText.empty() && m_dkim.m_sign) {
            const HRESULT composing = ComposeForMember("SaveToFile", signedText);
            if (FAILED(composing)) {
                return composing;
            }
        }
        const std::string path = corvelin::BstrToNarrow(Filename);
        if (!WriteMessageFile(path, m_dkim.m_sign ? &signedText : nullptr)) {
            return ReportError(
                CLSID_Message,
                DescribeFileFailure("SaveToFile", "writing message file", path).c_str());
        }
        return S_OK;
    });
}

// A text loaded from such a file carries the line already (a composed one may carry it as a
// custom line); a second one would follow it at every further save.
bool CMessage::WriteMessageFile(const std::string& path, const std::string* composed) {
    corvelin::CAtomicFileWriter file(path);
    if (!file.Open()) {
        return false;
    }
    const std::string* text = !m_rawText.empty() ? &m_rawText : composed;
    const std::string header = text == nullptr ? BuildHeader() : std::string();
    if (!m_bcc.empty() && !corvelin::HasHeaderField(text != nullptr ? *text : header, "BCC")) {
        std::string line;
        corvelin::AppendAddressField(line, "BCC", m_bcc, m_body.m_charset);
        if (!file.Write(line)) {
            return false;
        }
    }
    if (text != nullptr) {
        return file.Write(*text) && file.Commit();
    }
    CFileSink sink(file);
    return ComposeInto(sink) == ComposeStep::Done && sink.Flush() && file.Commit();
}
