// The IMAP object's message members, all by UID.
#include <climits>

#include "component/MemberResult.h"
#include "message/MessageHandles.h"
#include "objects/imap/IMAP.h"
#include "objects/imap/Utf8Text.h"
#include "objects/message/Message.h"
#include "objects/pop3/POP3.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"

namespace {

// UIDs are 32-bit unsigned (RFC 3501 §2.3.1.1); they cross the interface as the LONG of the
// same bits.
std::uint32_t AsUid(LONG uid) {
    // The conversion wraps modulo 2^32, so a UID that was handed out as -1 comes back as
    // 4294967295.
    return static_cast<std::uint32_t>(uid);
}

// The text a Message would send: this module's own gives its bytes as they are, any other its
// GetRaw text in the thread's code page.
bool MessageText(IMessage& message, std::string& text) {
    LONG handle = 0;
    // A handle that resolves to a CMessage gives direct access to the model's bytes and spares
    // them the way through UTF-16 and the code page, which could alter a loaded text. In every
    // other case the function goes on to GetRaw.
    if (SUCCEEDED(message.GetRef(&handle))) {
        if (auto* own = dynamic_cast<CMessage*>(ResolveMessageHandle(handle))) {
            // A non-empty m_rawText means the message was loaded and not changed since, because
            // the property setters empty it. Otherwise the text has to be composed now.
            text = own->m_rawText.empty() ? own->ComposeText() : own->m_rawText;
            return true;
        }
    }
    BSTR raw = nullptr;
    if (FAILED(message.GetRaw(&raw))) {
        return false;
    }
    text = corvelin::BstrToNarrow(raw);
    // The string returned by GetRaw belongs to this function, which frees it once the narrow copy
    // exists.
    SysFreeString(raw);
    return true;
}

}  // namespace

HRESULT CIMAP::GetMessageCount(LONG* result) {
    return corvelin::ReturnValue(result, static_cast<LONG>(m_client.Exists()));
}

HRESULT CIMAP::GetMessageUID(LONG SequenceNumber, LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        std::uint32_t uid = 0;
        // Sequence numbers start at 1. The first test stops 0 and negative numbers before the cast
        // could turn them into large unsigned ones, and the same test below tells a bad argument
        // from a failed request.
        if (SequenceNumber < 1 ||
            !m_client.MessageUid(static_cast<std::uint32_t>(SequenceNumber), uid)) {
            return SequenceNumber < 1 ? E_INVALIDARG : Report("GetMessageUID");
        }
        *result = static_cast<LONG>(uid);
        return S_OK;
    });
}

HRESULT CIMAP::Search(BSTR Criteria, LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        // The client fills this same list, so it is emptied first: after this call GetSearchResult
        // cannot return hits of an earlier search, even when the new one fails.
        m_searchResult.clear();
        if (!m_client.Search(corvelin::imap::Utf8FromBstr(Criteria), m_searchResult)) {
            return Report("Search");
        }
        *result = static_cast<LONG>(m_searchResult.size());
        return S_OK;
    });
}

HRESULT CIMAP::GetSearchResult(LONG Index, LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    // Answered from the kept list without asking the server. With the hits 5 and 9, index 1 gives
    // 9 and index 2 is refused.
    if (Index < 0 || static_cast<std::size_t>(Index) >= m_searchResult.size()) {
        return E_INVALIDARG;
    }
    *result = static_cast<LONG>(m_searchResult[static_cast<std::size_t>(Index)]);
    return S_OK;
}

HRESULT CIMAP::GetMessageSize(LONG UID, LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        CIMAPClient::SFetched fetched;
        // The size is taken as an unsigned 32-bit number, but a LONG ends at 2147483647. Larger
        // sizes are held at that maximum rather than turning negative: 3000000000 reads as
        // 2147483647.
        if (!m_client.Fetch(AsUid(UID), "RFC822.SIZE", fetched)) {
            return Report("GetMessageSize");
        }
        *result = static_cast<LONG>(std::min<std::uint32_t>(fetched.size, INT32_MAX));
        return S_OK;
    });
}

HRESULT CIMAP::GetFlags(LONG UID, BSTR* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        CIMAPClient::SFetched fetched;
        if (!m_client.Fetch(AsUid(UID), "FLAGS", fetched)) {
            return Report("GetFlags");
        }
        return corvelin::imap::ReturnUtf8(result, fetched.flags);
    });
}

HRESULT CIMAP::SetFlags(LONG UID, BSTR Flags, VARIANT_BOOL Add) {
    return corvelin::Guarded([&] {
        // Any value but VARIANT_FALSE counts as true, so a caller passing 1 gets the same as with
        // VARIANT_TRUE, which is -1.
        return m_client.Store(AsUid(UID), corvelin::imap::Utf8FromBstr(Flags), Add != VARIANT_FALSE)
                   ? S_OK
                   : Report("SetFlags");
    });
}

// BODY.PEEK (RFC 3501 §6.4.5) leaves \Seen as it is.
HRESULT CIMAP::RetrieveAs(LONG UID, const char* items, bool header, IMessage** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        CIMAPClient::SFetched fetched;
        // A server answers a fetch of a UID that no message has with OK and no data, so success of
        // the command alone does not prove that there is a body to import.
        if (!m_client.Fetch(AsUid(UID), items, fetched) || !fetched.hasBody) {
            return Report(header ? "RetrieveHeader" : "Retrieve");
        }
        IMessage* message = CPOP3::NewMessage();
        if (message == nullptr) {
            return E_OUTOFMEMORY;
        }
        // A header goes through the same import as a whole message, as the POP3 object's does.
        try {
            CPOP3::PutRetrieved(*message, std::move(fetched.body));
        } catch (...) {
            // The new message has not been handed out yet, so its reference is given back here
            // before the exception goes on to Guarded. The out pointer is written only after the
            // import has succeeded.
            message->Release();
            throw;
        }
        *result = message;
        return S_OK;
    });
}

HRESULT CIMAP::Retrieve(LONG UID, IMessage** result) {
    return RetrieveAs(UID, "BODY.PEEK[]", false, result);
}

// The flag only chooses the member's name in a failure report; what is fetched depends on the item
// text alone.
HRESULT CIMAP::RetrieveHeader(LONG UID, IMessage** result) {
    return RetrieveAs(UID, "BODY.PEEK[HEADER]", true, result);
}

HRESULT CIMAP::Copy(LONG UID, BSTR Mailbox) {
    return corvelin::Guarded([&] {
        return m_client.Copy(AsUid(UID), corvelin::imap::Utf8FromBstr(Mailbox)) ? S_OK
                                                                                : Report("Copy");
    });
}

HRESULT CIMAP::Move(LONG UID, BSTR Mailbox) {
    return corvelin::Guarded([&] {
        return m_client.Move(AsUid(UID), corvelin::imap::Utf8FromBstr(Mailbox)) ? S_OK
                                                                                : Report("Move");
    });
}

HRESULT CIMAP::Delete(LONG UID) {
    return corvelin::Guarded([&] { return m_client.Delete(AsUid(UID)) ? S_OK : Report("Delete"); });
}

HRESULT CIMAP::Expunge() {
    return corvelin::Guarded([&] { return m_client.Expunge() ? S_OK : Report("Expunge"); });
}

HRESULT CIMAP::Append(BSTR Mailbox, IMessage* Message, BSTR Flags) {
    if (Message == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        std::string text;
        // False means that a message of another kind refused GetRaw. The server has not been asked
        // at this point, so its last response would explain nothing and a plain E_INVALIDARG is
        // returned.
        if (!MessageText(*Message, text)) {
            return E_INVALIDARG;
        }
        // A null Mailbox or Flags arrives here as an empty string, unlike a null Message, which is
        // refused above.
        return m_client.Append(corvelin::imap::Utf8FromBstr(Mailbox), text,
                               corvelin::imap::Utf8FromBstr(Flags))
                   ? S_OK
                   : Report("Append");
    });
}

HRESULT CIMAP::WaitForChange(LONG TimeoutMs, LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        // Kept apart from the count so that -1 for no change differs from 0, the count of a
        // mailbox that has become empty.
        bool changed = false;
        // Negative times become 0 before the cast; -1 would otherwise turn into 4294967295
        // milliseconds, which Windows defines as INFINITE.
        if (!m_client.WaitForChange(static_cast<DWORD>(std::max<LONG>(TimeoutMs, 0)), changed)) {
            return Report("WaitForChange");
        }
        *result = changed ? static_cast<LONG>(m_client.Exists()) : -1;
        return S_OK;
    });
}
