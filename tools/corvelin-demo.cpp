// corvelin-demo: drives Corvelin's objects by name through IDispatch, the way a script does.
//
//   corvelin-demo [--attach FILE] [--smtp HOST PORT] [--pop3 HOST PORT USER PASSWORD]
//
// It composes a sample message, prints its MIME text and, with --smtp, sends it and prints the
// outcome of the dialogue. With --pop3 it then reads the mailbox: the number, sizes and ids of
// its messages, and the last message, header and whole. The component must be registered (see
// scripts/demo).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvelin/corvelin.h"

namespace {

// A variant that frees what it holds.
struct CVariant : VARIANT {
    // VT_EMPTY from the start means the destructor can clear a variant that nothing was ever
    // stored in, such as an unused result.
    CVariant() { VariantInit(this); }
    explicit CVariant(const char* text) : CVariant() {
        vt = VT_BSTR;
        bstrVal = corvelin::ToBstr(text);
    }
    explicit CVariant(LONG value) : CVariant() {
        vt = VT_I4;
        lVal = value;
    }
    // The added reference pairs with the Release that VariantClear does for VT_DISPATCH, so the
    // caller keeps its own reference and must still release it.
    explicit CVariant(IDispatch* object) : CVariant() {
        vt = VT_DISPATCH;
        pdispVal = object;
        object->AddRef();
    }
    ~CVariant() { VariantClear(this); }
    // A copy would hold the same BSTR or object pointer, and both destructors would then free it.
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
};

// The strings in info count only for DISP_E_EXCEPTION; any other failure is described by its code
// alone. An exception reads like "0x80020009 (source: description)". The caller still owns the
// strings and frees them afterwards.
std::string Describe(HRESULT hr, const EXCEPINFO& info) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    std::string text = code;
    if (hr == DISP_E_EXCEPTION) {
        text += " (" + corvelin::BstrToNarrow(info.bstrSource) + ": " +
                corvelin::BstrToNarrow(info.bstrDescription) + ")";
    }
    return text;
}

// Calls a member by name; args are given in natural order.
HRESULT CallByName(IDispatch* object, const char* name, WORD flags, std::vector<VARIANT*> args,
                   VARIANT* result, std::string* failure) {
    // Kept in a mutable local because LPOLESTR is a pointer to writable characters, and it must
    // outlive the GetIDsOfNames call.
    std::u16string wide = corvelin::ToWide(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        *failure = std::string("unknown member ") + name;
        return hr;
    }
    // IDispatch expects the last argument first, so {a, b} is passed as {b, a}. These are shallow
    // copies of the VARIANT structures: the vector never clears them, and the caller's variants
    // must stay alive until Invoke returns.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(**it);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A property put has to name its new value with DISPID_PROPERTYPUT; gets and method calls pass
    // no named arguments.
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    // Zeroed so that the strings are null when the member fills in nothing, which SysFreeString
    // accepts.
    EXCEPINFO info{};
    UINT argError = 0;
    hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info,
                        &argError);
    if (FAILED(hr))
        *failure = std::string(name) + " failed: " + Describe(hr, info);
    // Freed on success and failure alike, and only after Describe has copied their text into
    // failure.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

// Sets one property and reports a failure on stderr, so callers can chain puts with && and need no
// message of their own.
bool Put(IDispatch* object, const char* name, VARIANT* value) {
    std::string failure;
    if (FAILED(CallByName(object, name, DISPATCH_PROPERTYPUT, {value}, nullptr, &failure))) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return false;
    }
    return true;
}

// Reads a string result; flags decide whether name is fetched as a property or called as a method,
// as GetRaw is. On failure the failure text is returned in place of the value, so it shows up in
// the printed output. A result that is not a BSTR is converted from null.
std::string GetText(IDispatch* object, const char* name, WORD flags) {
    CVariant result;
    std::string failure;
    if (FAILED(CallByName(object, name, flags, {}, &result, &failure)))
        return failure;
    return corvelin::BstrToNarrow(result.vt == VT_BSTR ? result.bstrVal : nullptr);
}

// Resolves the ProgID to a class id and asks for an in-process object's IDispatch. The caller owns
// the returned reference and must release it; null means that the error has already been printed,
// whichever of the two steps failed.
IDispatch* Create(const char* progId) {
    std::u16string wide = corvelin::ToWide(progId);
    CLSID clsid{};
    IDispatch* object = nullptr;
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&object));
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create %s: 0x%08X (is the component registered?)\n", progId,
                     static_cast<unsigned>(hr));
        return nullptr;
    }
    return object;
}

// Fills in the message and, when attachment is not null, adds that file last. The result is false
// as soon as one step fails, and the failing step has printed why.
bool Compose(IDispatch* message, const char* attachment) {
    CVariant sender("Corvelin Demo <demo@example.test>");
    CVariant to("Ann Reader <ann@example.test>; bob@example.test");
    CVariant cc("Carol <carol@example.test>");
    CVariant bcc("archive@example.test");
    CVariant subject("Greetings from Corvelin");
    CVariant text(
        "Hello Ann and Bob,\r\n\r\nthis message was composed by name, as a script would.\r\n");
    CVariant html("<p>Hello Ann and Bob,</p><p>this message was composed <b>by name</b>.</p>");
    // The && chain stops at the first property that cannot be set, so at most one put error is
    // printed and the later properties stay untouched.
    bool ok = Put(message, "Sender", &sender) && Put(message, "Recipients", &to) &&
              Put(message, "RecipientsCC", &cc) && Put(message, "RecipientsBCC", &bcc) &&
              Put(message, "Subject", &subject) && Put(message, "Text", &text) &&
              Put(message, "TextHTML", &html);
    if (ok && attachment != nullptr) {
        CVariant path(attachment);
        std::string failure;
        if (FAILED(CallByName(message, "AddAttachment", DISPATCH_METHOD, {&path}, nullptr,
                              &failure))) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            ok = false;
        }
    }
    return ok;
}

// Returns a process exit status: 0 only when the Send call succeeded, 1 when the object cannot be
// created, a property cannot be set or the sending fails.
int Send(IDispatch* message, const char* host, LONG port) {
    IDispatch* smtp = Create("Corvelin.SMTP");
    if (smtp == nullptr)
        return 1;
    CVariant server(host);
    CVariant serverPort(port);
    CVariant timeout(LONG{10000});
    // Wraps the message as an argument and holds a reference of its own until this function
    // returns; the caller's reference is not used up.
    CVariant msg(message);
    int status = 1;
    if (Put(smtp, "ServerAddr", &server) && Put(smtp, "ServerPort", &serverPort) &&
        Put(smtp, "TimeoutMS", &timeout)) {
        std::string failure;
        HRESULT hr = CallByName(smtp, "Send", DISPATCH_METHOD, {&msg}, nullptr, &failure);
        std::printf("--- Send to %s:%d: %s\n", host, static_cast<int>(port),
                    SUCCEEDED(hr) ? "delivered" : failure.c_str());
        // Read after a failed Send too, since the server's last answer is then the most useful
        // line of the output.
        std::printf("--- LastCommandResponse: %s\n",
                    GetText(smtp, "LastCommandResponse", DISPATCH_PROPERTYGET).c_str());
        status = SUCCEEDED(hr) ? 0 : 1;
    }
    smtp->Release();
    return status;
}

// A method of one number argument that returns an object; null when it returns none.
IDispatch* FetchMessage(IDispatch* pop3, const char* method, LONG number) {
    CVariant argument(number);
    CVariant result;
    std::string failure;
    if (FAILED(CallByName(pop3, method, DISPATCH_METHOD, {&argument}, &result, &failure))) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return nullptr;
    }
    // A call can succeed and still give no object; this case returns null without printing
    // anything.
    if (result.vt != VT_DISPATCH || result.pdispVal == nullptr) {
        return nullptr;
    }
    // The result variant releases its reference when it goes out of scope here. The extra
    // reference keeps the object alive for the caller, who must release it.
    result.pdispVal->AddRef();
    return result.pdispVal;
}

// Calls a method with one number and returns its VT_I4 result. A failed call or another result
// type gives -1, so a message whose size cannot be read is listed with -1 bytes.
LONG Number(IDispatch* object, const char* name, LONG argument) {
    CVariant value(argument);
    CVariant result;
    std::string failure;
    if (FAILED(CallByName(object, name, DISPATCH_METHOD, {&value}, &result, &failure)) ||
        result.vt != VT_I4) {
        return -1;
    }
    return result.lVal;
}

// The strings returned by GetText are temporaries that live until the printf statement ends, so
// the c_str pointers stay valid while it formats them.
void PrintMessage(const char* title, IDispatch* message) {
    std::printf("--- %s: Subject \"%s\", Sender \"%s\", Recipients \"%s\", CC \"%s\"\n", title,
                GetText(message, "Subject", DISPATCH_PROPERTYGET).c_str(),
                GetText(message, "Sender", DISPATCH_PROPERTYGET).c_str(),
                GetText(message, "Recipients", DISPATCH_PROPERTYGET).c_str(),
                GetText(message, "RecipientsCC", DISPATCH_PROPERTYGET).c_str());
}

// Connects, lists the mailbox and retrieves its last message, header and whole.
int Read(const char* host, LONG port, const char* user, const char* password) {
    IDispatch* pop3 = Create("Corvelin.POP3");
    if (pop3 == nullptr)
        return 1;
    CVariant server(host);
    CVariant serverPort(port);
    CVariant name(user);
    CVariant secret(password);
    CVariant timeout(LONG{10000});
    std::string failure;
    // Remains 1 unless the login succeeds and the mailbox turns out to hold a message.
    int status = 1;
    if (Put(pop3, "ServerAddr", &server) && Put(pop3, "ServerPort", &serverPort) &&
        Put(pop3, "Username", &name) && Put(pop3, "Password", &secret) &&
        Put(pop3, "Timeout", &timeout)) {
        HRESULT hr = CallByName(pop3, "Connect", DISPATCH_METHOD, {}, nullptr, &failure);
        std::printf("--- POP3 Connect to %s:%d: %s\n", host, static_cast<int>(port),
                    SUCCEEDED(hr) ? "logged in" : failure.c_str());
        if (SUCCEEDED(hr)) {
            CVariant count;
            CallByName(pop3, "GetMessageCount", DISPATCH_METHOD, {}, &count, &failure);
            // The variant stays empty when the call fails, so a failed count is treated like an
            // empty mailbox and the loop below does not run.
            const LONG messages = count.vt == VT_I4 ? count.lVal : 0;
            std::printf("--- GetMessageCount: %d\n", static_cast<int>(messages));
            // Messages are numbered from 1, so the count is also the number of the last message.
            for (LONG n = 1; n <= messages; ++n) {
                CVariant number(n);
                CVariant id;
                CallByName(pop3, "GetMessageID", DISPATCH_METHOD, {&number}, &id, &failure);
                std::printf(
                    "    message %d: %d bytes, id %s\n", static_cast<int>(n),
                    static_cast<int>(Number(pop3, "GetMessageSize", n)),
                    corvelin::BstrToNarrow(id.vt == VT_BSTR ? id.bstrVal : nullptr).c_str());
            }
            // An empty mailbox gives status 1, because there is no message to retrieve.
            status = messages > 0 ? 0 : 1;
            // With no messages the fetch is skipped, as there is no message 0. With 3 messages the
            // header of message 3 is requested. The pointer is tested and released in this block,
            // so the header object is gone before the whole message is fetched.
            if (IDispatch* header =
                    messages > 0 ? FetchMessage(pop3, "RetrieveHeader", messages) : nullptr) {
                PrintMessage("RetrieveHeader", header);
                header->Release();
            }
            if (IDispatch* whole =
                    messages > 0 ? FetchMessage(pop3, "Retrieve", messages) : nullptr) {
                PrintMessage("Retrieve", whole);
                CVariant attachments;
                CallByName(whole, "GetAttachmentCount", DISPATCH_METHOD, {}, &attachments,
                           &failure);
                std::printf("--- Retrieve: %d attachment(s), %d bytes of text\n",
                            static_cast<int>(attachments.vt == VT_I4 ? attachments.lVal : 0),
                            static_cast<int>(GetText(whole, "Text", DISPATCH_PROPERTYGET).size()));
                // FetchMessage handed over this reference; the attachment count and the text have
                // been read by now.
                whole->Release();
            }
            // Sent only after a successful Connect, and before the object is released.
            CallByName(pop3, "Disconnect", DISPATCH_METHOD, {}, nullptr, &failure);
        }
    }
    pop3->Release();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const char* attachment = nullptr;
    const char* host = nullptr;
    // The two default ports are just initial values: --smtp and --pop3 each demand a port, which
    // replaces them.
    LONG port = 25;
    const char* pop3Host = nullptr;
    LONG pop3Port = 110;
    const char* user = "";
    const char* password = "";
    for (int i = 1; i < argc; ++i) {
        // Each option checks that all its values are present before it takes them. A trailing
        // --attach without a file fails this test and every later one, and so ends in the usage
        // message.
        if (std::strcmp(argv[i], "--attach") == 0 && i + 1 < argc) {
            attachment = argv[++i];
        } else if (std::strcmp(argv[i], "--smtp") == 0 && i + 2 < argc) {
            host = argv[++i];
            port = static_cast<LONG>(std::atol(argv[++i]));
        } else if (std::strcmp(argv[i], "--pop3") == 0 && i + 4 < argc) {
            // Each value is taken in its own statement, so the increments of i happen in a fixed
            // order: host, port, user, password.
            pop3Host = argv[++i];
            pop3Port = static_cast<LONG>(std::atol(argv[++i]));
            user = argv[++i];
            password = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: corvelin-demo [--attach FILE] [--smtp HOST PORT] "
                         "[--pop3 HOST PORT USER PASSWORD]\n");
            return 2;
        }
    }
    // The message is created before any connection is made, so even a run that only wants --pop3
    // needs it to be composed successfully.
    IDispatch* message = Create("Corvelin.Message");
    if (message == nullptr)
        return 1;
    int status = 1;
    if (Compose(message, attachment)) {
        std::printf("--- GetRaw:\n%s\n", GetText(message, "GetRaw", DISPATCH_METHOD).c_str());
        // Without --smtp, composing and printing the message is already success.
        status = host != nullptr ? Send(message, host, port) : 0;
    }
    // The mailbox is read only when composing, and sending if requested, succeeded; its status
    // then becomes the exit status.
    if (status == 0 && pop3Host != nullptr) {
        status = Read(pop3Host, pop3Port, user, password);
    }
    message->Release();
    // Comes after the last Release, since a component library can be unloaded only when none of
    // its objects are left.
    CoFreeUnusedLibraries();
    return status;
}
