// The IMAP object's mailbox members: listing, creating, selecting.
#include "component/MemberResult.h"
#include "objects/imap/IMAP.h"
#include "objects/imap/Utf8Text.h"

HRESULT CIMAP::GetMailboxCount(LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        // The listing goes into a local first, so a failed List leaves the kept names, and the
        // indexes a caller holds, as they were.
        std::vector<CIMAPClient::SMailbox> mailboxes;
        if (!m_client.List(mailboxes)) {
            return Report("GetMailboxCount");
        }
        m_mailboxes.clear();
        for (CIMAPClient::SMailbox& mailbox : mailboxes) {
            m_mailboxes.push_back(std::move(mailbox.name));
        }
        *result = static_cast<LONG>(m_mailboxes.size());
        return S_OK;
    });
}

HRESULT CIMAP::GetMailboxName(LONG Index, BSTR* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        // With three names kept, 0 to 2 pass, while 3 and -1 are refused. Before the first listing
        // every index is refused.
        if (Index < 0 || static_cast<std::size_t>(Index) >= m_mailboxes.size()) {
            return E_INVALIDARG;
        }
        return corvelin::imap::ReturnUtf8(result, m_mailboxes[static_cast<std::size_t>(Index)]);
    });
}

HRESULT CIMAP::CreateMailbox(BSTR Name) {
    return corvelin::Guarded([&] {
        return m_client.Create(corvelin::imap::Utf8FromBstr(Name)) ? S_OK : Report("CreateMailbox");
    });
}

HRESULT CIMAP::SelectMailbox(BSTR Name, LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        // A UID has meaning only within its mailbox, so the last search is dropped before the
        // attempt and stays dropped when Select fails.
        m_searchResult.clear();
        if (!m_client.Select(corvelin::imap::Utf8FromBstr(Name), m_readOnly)) {
            return Report("SelectMailbox");
        }
        *result = static_cast<LONG>(m_client.Exists());
        return S_OK;
    });
}

HRESULT CIMAP::get_ReadOnly(VARIANT_BOOL* value) {
    return corvelin::ReturnValue(value, m_readOnly ? VARIANT_TRUE : VARIANT_FALSE);
}
// Only stored here: SelectMailbox hands it to the client, so a change waits for the next
// selection. Any non-zero value counts as true.
HRESULT CIMAP::put_ReadOnly(VARIANT_BOOL value) {
    m_readOnly = value != VARIANT_FALSE;
    return S_OK;
}
HRESULT CIMAP::get_Mailbox(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::imap::ReturnUtf8(value, m_client.Mailbox()); });
}
// The value is unsigned in the protocol, so one above 2147483647 reads as negative: 4294967295
// comes out as -1.
HRESULT CIMAP::get_UIDValidity(LONG* value) {
    return corvelin::ReturnValue(value, static_cast<LONG>(m_client.UidValidity()));
}
