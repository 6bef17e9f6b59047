// CMessage: IMessage2, the Message-ID and the attachments named and typed by the caller.
#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "message/MessageId.h"
#include "message/TrimSpace.h"
#include "objects/message/Message.h"
#include "platform/CodePage.h"

using corvelin::Guarded;
using corvelin::ReturnText;
using corvelin::ReturnValue;

HRESULT CMessage::get_MessageID(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_messageId); });
}

HRESULT CMessage::put_MessageID(BSTR value) {
    return Guarded([&] {
        m_rawText.clear();
        m_messageId = corvelin::MessageIdValue(corvelin::BstrToNarrow(value));
        m_messageIdSource = m_messageId.empty() ? MessageIdSource::None : MessageIdSource::Set;
        return S_OK;
    });
}

HRESULT CMessage::get_GenerateMessageID(VARIANT_BOOL* value) {
    return ReturnValue(
        value, static_cast<VARIANT_BOOL>(m_generateMessageId ? VARIANT_TRUE : VARIANT_FALSE));
}

HRESULT CMessage::put_GenerateMessageID(VARIANT_BOOL value) {
    m_rawText.clear();
    m_generateMessageId = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT CMessage::GetAttachmentContentType(LONG Index, BSTR* result) {
    return Guarded([&] {
        if (result == nullptr) {
            return E_POINTER;
        }
        if (const CMailBodyPart* attachment = LocateAttachment(Index)) {
            return ReturnText(result, attachment->GetContentType());
        }
        return S_OK;
    });
}

HRESULT CMessage::AddAttachmentAs(BSTR FilePath, BSTR Name, BSTR ContentType) {
    return Guarded([&] {
        m_rawText.clear();
        const std::string type(corvelin::TrimSpace(corvelin::BstrToNarrow(ContentType)));
        if (!CMailMessage::AddAttachmentAs(corvelin::BstrToNarrow(FilePath),
                                           corvelin::BstrToNarrow(Name), type)) {
            return ReportError(CLSID_Message, "AddAttachmentAs error");
        }
        return S_OK;
    });
}
