// CMessage: the whole text of the message, its header, size and file.
#include <new>

#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "dialogue/FormatText.h"
#include "encoding/HeaderWord.h"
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

HRESULT CMessage::GetSize(LONG* result) {
    return Guarded([&] {
        if (result == nullptr) {
            return E_POINTER;
        }
        std::string composed;
        if (m_rawText.empty()) {
            const HRESULT composing = ComposeForMember("GetSize", composed);
            if (FAILED(composing)) {
                return composing;
            }
        }
        const std::size_t size = m_rawText.empty() ? composed.size() : m_rawText.size();
        *result = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(size);
        return S_OK;
    });
}

// The header never names the blind copies; the file keeps them in a line of its own before the
// message text, so that loading the file brings them back. A loaded text is written from where it
// is kept, without a copy, unless that line goes before it.
HRESULT CMessage::SaveToFile(BSTR Filename) {
    return Guarded([&] {
        std::string composed;
        if (m_rawText.empty()) {
            const HRESULT composing = ComposeForMember("SaveToFile", composed);
            if (FAILED(composing)) {
                return composing;
            }
        }
        const std::string& raw = m_rawText.empty() ? composed : m_rawText;
        std::string_view data = raw;
        std::string contents;
        // A text loaded from such a file carries the line already; a second one would follow it
        // at every further save.
        if (!m_bcc.empty() && !corvelin::HasHeaderField(raw, "BCC")) {
            corvelin::AppendAddressField(contents, "BCC", m_bcc, m_body.m_charset);
            contents.append(raw);
            data = contents;
        }
        const std::string path = corvelin::BstrToNarrow(Filename);
        if (!corvelin::WriteFileAtomically(path, data)) {
            return ReportError(
                CLSID_Message,
                DescribeFileFailure("SaveToFile", "writing message file", path).c_str());
        }
        return S_OK;
    });
}
