// Retrieve and RetrieveHeader: downloaded text made into new Message objects.
#include <new>

#include "component/MemberResult.h"
#include "component/Module.h"
#include "encoding/MailDate.h"
#include "mime/HeaderFields.h"
#include "mime/MessageFields.h"
#include "objects/pop3/BstrFromText.h"
#include "objects/pop3/POP3.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ObjectRuntime.h"

namespace {

// Holds a new automation string and frees it.
class CBstrHolder {
public:
    // A failed allocation becomes an exception here, so code holding a CBstrHolder never sees a
    // null string. The destructor does not run after this throw, and there is nothing to free.
    explicit CBstrHolder(std::string_view text) : m_text(BstrFromText(text)) {
        if (m_text == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~CBstrHolder() { SysFreeString(m_text); }
    // A copy would free the same string a second time.
    CBstrHolder(const CBstrHolder&) = delete;
    CBstrHolder& operator=(const CBstrHolder&) = delete;
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

// The pointer to member lets one function serve every string setter. The holder keeps ownership
// and frees the string when this function returns, after the setter has finished with it.
void PutField(IMessage& message, HRESULT (IMessage::*put)(BSTR), std::string_view value) {
    CBstrHolder text(value);
    (message.*put)(text.Get());
}

}  // namespace

// The pointer returned carries one reference, which the caller must release or pass on.
IMessage* CPOP3::NewMessage() {
    IMessage* message = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_Message, nullptr,
                                   CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IMessage,
                                   reinterpret_cast<void**>(&message))) &&
        message != nullptr) {
        return message;
    }
    // Not registered (or its library cannot be loaded): this module makes Messages too, so a
    // mailbox can be read without registration.
    message = nullptr;
    IClassFactory* factory = nullptr;
    if (FAILED(corvelin::Module().GetClassObject(CLSID_Message, IID_IClassFactory,
                                                 reinterpret_cast<void**>(&factory))) ||
        factory == nullptr) {
        return nullptr;
    }
    if (FAILED(
            factory->CreateInstance(nullptr, IID_IMessage, reinterpret_cast<void**>(&message)))) {
        // Whatever a failed call left in the pointer is dropped, so the caller sees null.
        message = nullptr;
    }
    // Released whether or not creation worked; the new message holds its own reference.
    factory->Release();
    return message;
}

HRESULT CPOP3::Retrieve(LONG MsgNo, IMessage** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        std::string text;
        // A failed download ends here with S_OK and no object made, so a caller has to preset its
        // pointer to null to recognise the failure.
        if (!CPOP3Client::Retrieve(MsgNo, text)) {
            return S_OK;
        }
        IMessage* message = NewMessage();
        if (message == nullptr) {
            return S_OK;
        }
        // message is a raw pointer, so an exception from the conversion must release it here
        // before going on to Guarded.
        try {
            // The narrow text goes before PutRaw reads its wide copy.
            CBstrHolder raw(text);
            // Swapping with a temporary frees the buffer at once, where clear() could keep it. For
            // a message of 10 MB, PutRaw then starts with the 20 MB wide string alone instead of
            // 30 MB in both forms.
            std::string().swap(text);
            message->PutRaw(raw.Get());
        } catch (...) {
            message->Release();
            throw;
        }
        *result = message;
        return S_OK;
    });
}

HRESULT CPOP3::RetrieveHeader(LONG MsgNo, IMessage** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        std::string header;
        if (!RetrieveTop(MsgNo, header)) {
            return S_OK;
        }
        IMessage* message = NewMessage();
        if (message == nullptr) {
            return S_OK;
        }
        try {
            // The caller's pointer is set only after this returns, so an exception between two
            // fields never hands out a half-filled message.
            FillFromHeader(*message, header);
        } catch (...) {
            message->Release();
            throw;
        }
        *result = message;
        return S_OK;
    });
}

// The seven properties a header gives, in this order; the setters' results are not examined.
HRESULT CPOP3::FillFromHeader(IMessage& message, const std::string& header) {
    PutField(message, &IMessage::put_Sender, corvelin::GetHeaderField(header, "From"));
    PutField(message, &IMessage::put_Subject, corvelin::GetHeaderField(header, "Subject"));
    PutField(message, &IMessage::put_ReplyTo, corvelin::GetReplyAddress(header));
    PutField(message, &IMessage::put_Recipients, corvelin::GetHeaderField(header, "To"));
    PutField(message, &IMessage::put_RecipientsCC, corvelin::GetHeaderField(header, "CC"));
    // Stays 0, the level for a header that names no priority, unless the field is found.
    LONG priority = 0;
    corvelin::ReadPriorityField(header, priority);
    message.put_PriorityLevel(static_cast<_MessagePriorityLevel>(priority));
    message.put_Date(ParseMailDate(corvelin::GetHeaderField(header, "Date")));
    // Failure travels only as an exception from a conversion; RetrieveHeader does not look at this
    // value.
    return S_OK;
}
