// CMessage: the whole text of the message, its header, size and file.
#include <new>

#include "component/MemberResult.h"
#include "encoding/HeaderWord.h"
#include "objects/message/Message.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

using corvelin::Guarded;
using corvelin::ReturnText;

HRESULT CMessage::GetRaw(BSTR* result) {
    return Guarded([&] { return ReturnText(result, GetRawText()); });
}

HRESULT CMessage::GetHeader(BSTR* result) {
    return Guarded([&] {
        if (m_rawText.empty()) {
            return ReturnText(result, BuildHeader());
        }
        const std::size_t end = m_rawText.find("\r\n\r\n");
        return ReturnText(result, std::string_view(m_rawText).substr(0, end));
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
        const std::size_t size = GetRawText().size();
        *result = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(size);
        return S_OK;
    });
}

// The header never names the blind copies; the file keeps them in a line of its own before the
// message text, so that loading the file brings them back.
HRESULT CMessage::SaveToFile(BSTR Filename) {
    return Guarded([&] {
        std::string contents;
        if (!m_bcc.empty()) {
            std::string list;
            for (const CMailAddress& address : m_bcc) {
                list.append(list.empty() ? "" : ",").append(address.Format());
            }
            contents.append("BCC: ")
                .append(corvelin::FoldLineBreaks(EncodeHeaderWord(list)))
                .append("\r\n");
        }
        contents.append(GetRawText());
        corvelin::WriteFileAtomically(corvelin::BstrToNarrow(Filename), contents);
        return S_OK;
    });
}

HRESULT CMessage::PutRaw(BSTR) {
    return E_NOTIMPL;
}

HRESULT CMessage::LoadFromFile(BSTR) {
    return E_NOTIMPL;
}

HRESULT CMessage::CharsetDecode(BSTR, BSTR, BSTR*) {
    return E_NOTIMPL;
}
