// Retrieve and RetrieveHeader: downloaded text made into new Message objects.
#include <new>

#include "component/MemberResult.h"
#include "component/Module.h"
#include "message/MessageHandles.h"
#include "objects/message/Message.h"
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

// This module's own Message takes the bytes as they came. Any other goes through PutRaw, and
// so through an automation string in the thread's code page, which cannot carry every byte: on
// a UTF-8 thread it would replace those of an 8-bit message.
void PutRetrievedText(IMessage& message, std::string text) {
    LONG handle = 0;
    if (SUCCEEDED(message.GetRef(&handle))) {
        if (auto* own = dynamic_cast<CMessage*>(ResolveMessageHandle(handle))) {
            own->PutRawText(std::move(text));
            return;
        }
    }
    // The narrow text goes before PutRaw reads its wide copy.
    CBstrHolder raw(text);
    std::string().swap(text);
    message.PutRaw(raw.Get());
}

}  // namespace

void CPOP3::PutRetrieved(IMessage& message, std::string text) {
    PutRetrievedText(message, std::move(text));
}

// This module's own Message first: it takes the downloaded bytes as they are, while a Message
// of another copy of the library (a client linked with the objects and the component also
// registered) could only be filled through an automation string. Where this module makes no
// Messages, the platform makes one from the registered class.
IMessage* CPOP3::NewMessage() {
    IMessage* message = nullptr;
    IClassFactory* factory = nullptr;
    if (SUCCEEDED(corvelin::Module().GetClassObject(CLSID_Message, IID_IClassFactory,
                                                    reinterpret_cast<void**>(&factory))) &&
        factory != nullptr) {
        const HRESULT made =
            factory->CreateInstance(nullptr, IID_IMessage, reinterpret_cast<void**>(&message));
        factory->Release();
        if (SUCCEEDED(made) && message != nullptr) {
            return message;
        }
    }
    message = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Message, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IMessage,
                                reinterpret_cast<void**>(&message)))) {
        return nullptr;
    }
    return message;
}

HRESULT CPOP3::Retrieve(LONG MsgNo, IMessage** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        std::string text;
        if (!m_client.Retrieve(MsgNo, text)) {
            return S_OK;
        }
        IMessage* message = NewMessage();
        if (message == nullptr) {
            return S_OK;
        }
        try {
            PutRetrievedText(*message, std::move(text));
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
        if (!m_client.RetrieveTop(MsgNo, header)) {
            return S_OK;
        }
        IMessage* message = NewMessage();
        if (message == nullptr) {
            return S_OK;
        }
        // The header goes through the same import as a whole message, so that it reads the same:
        // no date and no priority made up where the header names none.
        try {
            PutRetrievedText(*message, std::move(header));
        } catch (...) {
            message->Release();
            throw;
        }
        *result = message;
        return S_OK;
    });
}
