// CMessage: the attachment members.
#include <new>

#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "objects/message/FileFailure.h"
#include "objects/message/Message.h"
#include "platform/CodePage.h"

using corvelin::Guarded;
using corvelin::ReturnText;

HRESULT CMessage::AddAttachment(BSTR FilePath) {
    return Guarded([&] {
        m_rawText.clear();
        // One added file is enough for success; pieces that were skipped beside it are not
        // reported. The raw text is already emptied by then, so the message counts as composed
        // even after a failure.
        if (AddAttachments(corvelin::BstrToNarrow(FilePath)) == 0) {
            return ReportError(CLSID_Message, "AddAttachment error");
        }
        return S_OK;
    });
}

HRESULT CMessage::GetAttachmentCount(LONG* result) {
    return Guarded(
        [&] { return corvelin::ReturnValue(result, static_cast<LONG>(CountAttachments())); });
}

HRESULT CMessage::GetAttachmentName(LONG Index, BSTR* result) {
    return Guarded([&] {
        if (result == nullptr) {
            return E_POINTER;
        }
        if (const CMailBodyPart* attachment = LocateAttachment(Index)) {
            return ReturnAttachmentName(result, *attachment);
        }
        return S_OK;
    });
}

// Catches exceptions itself instead of using Guarded, so that they too reach the caller as an
// error with a description.
HRESULT CMessage::SaveAttachment(LONG Index, BSTR FilePath) {
    try {
        const CMailBodyPart* attachment = LocateAttachment(Index);
        if (attachment == nullptr) {
            return S_OK;
        }
        const std::string path = corvelin::BstrToNarrow(FilePath);
        // The outcome picks the file to name: the attached source when reading failed, the target
        // when writing did. DescribeFileFailure takes the reason from the thread's last error, so
        // no call that could change it belongs between SaveData and the report.
        switch (attachment->SaveData(path)) {
            case CMailBodyPart::SaveOutcome::Saved:
                return S_OK;
            case CMailBodyPart::SaveOutcome::CannotReadFile:
                return ReportError(CLSID_Message,
                                   DescribeFileFailure("SaveAttachment", "reading attached file",
                                                       attachment->m_filePath)
                                       .c_str());
            case CMailBodyPart::SaveOutcome::CannotWriteTarget:
                break;
        }
        return ReportError(
            CLSID_Message,
            DescribeFileFailure("SaveAttachment", "writing attachment file", path).c_str());
    } catch (...) {
        return ReportError(CLSID_Message, "Error catched in SaveAttachment.");
    }
}

HRESULT CMessage::GetAttachmentSize(LONG Index, LONG* result) {
    return Guarded([&] {
        if (result == nullptr) {
            return E_POINTER;
        }
        if (const CMailBodyPart* attachment = LocateAttachment(Index)) {
            *result = attachment->GetDataSize();
        }
        return S_OK;
    });
}

// The 1 does not tell whether Index located an attachment.
HRESULT CMessage::ClearAttachment(LONG Index, LONG* result) {
    return Guarded([&] {
        if (result == nullptr) {
            return E_POINTER;
        }
        m_rawText.clear();
        RemoveAttachment(Index);
        *result = 1;
        return S_OK;
    });
}

// The count is taken before the removal, which would change it: three child parts give 2, none
// give -1. A null result returns before anything is changed.
HRESULT CMessage::ClearAllAttachments(LONG* result) {
    return Guarded([&] {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = m_body.GetChildCount() - 1;
        m_rawText.clear();
        RemoveAllAttachments();
        return S_OK;
    });
}
