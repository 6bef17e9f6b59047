// The Message object: one e-mail message that a caller composes through the properties of
// IMessage, or that is loaded from raw MIME text and read back.
//
// The object is its model: every property reads or writes the inherited CMailMessage directly,
// and SMTP.Send reaches the same model through GetRef's handle. A loaded message keeps its raw
// text (m_rawText), which GetRaw, GetHeader, GetOriginalHeader, GetSize and SaveToFile return
// or write until the first member that changes the message empties it.
//
// Every member returns S_OK unless stated otherwise; a null out pointer gives E_POINTER and
// running out of memory E_OUTOFMEMORY. AddAttachment and SaveAttachment report their failures
// through ReportError (DISP_E_EXCEPTION with a description in the thread's error record).
#pragma once

#include <string>

#include "component/DualObject.h"
#include "corvelin/corvelin.h"
#include "message/MailMessage.h"

class CParsedAttachment;

class CMessage
    : public corvelin::CDualObject<CMessage, IMessage, IID_IMessage, CLSID_Message, LIBID_Corvelin>,
      public CMailMessage {
public:
    // The model's defaults with X-Mailer "Corvelin"; registers the GetRef handle.
    CMessage();
    ~CMessage() override;

    HRESULT get_Sender(BSTR* value) override;
    // "Name <address>" stores the name (spaces and double quotes trimmed) in double quotes and
    // the address (spaces and angle brackets trimmed); text without "<" is the address as is.
    HRESULT put_Sender(BSTR value) override;
    // The list in display form, addresses separated by ";".
    HRESULT get_Recipients(BSTR* value) override;
    // Replaces the list; a text that does not parse leaves it empty (and still succeeds).
    HRESULT put_Recipients(BSTR value) override;
    // The text/plain child's text, else the top-level part's, as set (line ends CR LF).
    HRESULT get_Text(BSTR* value) override;
    HRESULT put_Text(BSTR value) override;
    HRESULT GetRaw(BSTR* result) override;
    HRESULT get_Subject(BSTR* value) override;
    HRESULT put_Subject(BSTR value) override;
    HRESULT GetRef(LONG* result) override;
    HRESULT get_ReplyTo(BSTR* value) override;
    // Stored unparsed; with RequestReadConfirm set, also adds a Disposition-Notification-To line.
    HRESULT put_ReplyTo(BSTR value) override;
    HRESULT get_TextHTML(BSTR* value) override;
    HRESULT put_TextHTML(BSTR value) override;
    // Fails with "AddAttachment error" when no piece of FilePath names an existing file.
    HRESULT AddAttachment(BSTR FilePath) override;
    HRESULT get_RequestReadConfirm(LONG* value) override;
    // Non-zero with a Reply-To address adds a Disposition-Notification-To line (each time).
    HRESULT put_RequestReadConfirm(LONG value) override;
    HRESULT get_RecipientsCC(BSTR* value) override;
    HRESULT put_RecipientsCC(BSTR value) override;
    HRESULT get_RecipientsBCC(BSTR* value) override;
    HRESULT put_RecipientsBCC(BSTR value) override;
    // The number of the last "X-Priority: " custom line, 0 without one.
    HRESULT get_PriorityLevel(_MessagePriorityLevel* value) override;
    // Replaces every "X-Priority: " custom line with one line for value (any value).
    HRESULT put_PriorityLevel(_MessagePriorityLevel value) override;
    HRESULT AddCustomHeader(BSTR HeaderLine) override;
    // Local time, to the second.
    HRESULT get_Date(DATE* value) override;
    HRESULT put_Date(DATE value) override;
    // Not available yet: E_NOTIMPL.
    HRESULT PutRaw(BSTR Data) override;
    HRESULT GetAttachmentCount(LONG* result) override;
    // Leaves result untouched when Index locates no attachment.
    HRESULT GetAttachmentName(LONG Index, BSTR* result) override;
    // Writes a received attachment's data (completely or not at all); nothing for a composed
    // attachment or an Index that locates none.
    HRESULT SaveAttachment(LONG Index, BSTR FilePath) override;
    // Loaded: the raw text before its first blank line; composed: BuildHeader.
    HRESULT GetHeader(BSTR* result) override;
    // Leaves result untouched when Index locates no attachment.
    HRESULT GetAttachmentSize(LONG Index, LONG* result) override;
    HRESULT get_CharSet(BSTR* value) override;
    HRESULT put_CharSet(BSTR value) override;
    // Not available yet: E_NOTIMPL.
    HRESULT CharsetDecode(BSTR Text, BSTR CharSet, BSTR* result) override;
    // Bytes of the narrow GetRaw text.
    HRESULT GetSize(LONG* result) override;
    // A "BCC: " line (when there are Bcc recipients), then the GetRaw text; the file is written
    // completely or not at all, and a failure still returns S_OK.
    HRESULT SaveToFile(BSTR Filename) override;
    // Not available yet: E_NOTIMPL.
    HRESULT LoadFromFile(BSTR Filename) override;
    HRESULT GetOriginalHeader(BSTR* result) override;
    // Always 1.
    HRESULT ClearAttachment(LONG Index, LONG* result) override;
    // The number of child parts before the call minus 1.
    HRESULT ClearAllAttachments(LONG* result) override;

    // m_rawText when not empty, else the composed message.
    std::string GetRawText();

    // Value of RequestReadConfirm; non-zero means requested.
    LONG m_requestReadConfirm = 0;
    // The parser's attachment list while a raw text is being loaded; null otherwise.
    CParsedAttachment* m_pendingAttachments = nullptr;
    // The raw text the message was loaded from; empty for a composed message.
    std::string m_rawText;

private:
    HRESULT GetList(int kind, BSTR* value);
    HRESULT PutList(int kind, BSTR value);
    void AddReadConfirmLine();

    LONG m_handle = 0;
};
