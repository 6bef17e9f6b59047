// A client of the installed Corvelin, built outside the source tree: it registers the
// component, composes a message through the IMessage vtable (its date set and read back through
// the automation date conversions of the public header) and sends it with ISMTP to a loopback
// server.
//
//   consumer PORT SUBJECT     (CORVELIN_COMPONENT: the path of libcorvelin.so, set at build time)
//
// Exit status 0 when the message was sent, 1 otherwise (the reason on standard error).
#include <dlfcn.h>

#include <corvelin/corvelin.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Register() {
    void* library = dlopen(CORVELIN_COMPONENT, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", CORVELIN_COMPONENT, dlerror());
        return false;
    }
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    const bool registered = registerServer != nullptr && SUCCEEDED(registerServer());
    dlclose(library);
    return registered;
}

template <typename Interface>
Interface* Create(const char16_t* progId, REFIID iid) {
    CLSID clsid{};
    void* object = nullptr;
    if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object))) {
        return nullptr;
    }
    return static_cast<Interface*>(object);
}

void Put(IMessage* message, HRESULT (IMessage::*setter)(BSTR), const char* text) {
    BSTR value = corvelin::ToBstr(text);
    (message->*setter)(value);
    SysFreeString(value);
}

// The message's Date reads back through the other conversion as it was set.
bool DateReadsBack(IMessage* message, const SYSTEMTIME& set) {
    DATE date = 0;
    SYSTEMTIME read{};
    return SUCCEEDED(message->get_Date(&date)) && VariantTimeToSystemTime(date, &read) != FALSE &&
           read.wYear == set.wYear && read.wMonth == set.wMonth && read.wDay == set.wDay &&
           read.wHour == set.wHour && read.wMinute == set.wMinute && read.wSecond == set.wSecond;
}

bool Compose(IMessage* message, const char* subject) {
    Put(message, &IMessage::put_Sender, "Installed Consumer <consumer@example.test>");
    Put(message, &IMessage::put_Recipients, "ann@example.test");
    Put(message, &IMessage::put_Subject, subject);
    Put(message, &IMessage::put_Text, "Built against the installed tree.\r\n");
    SYSTEMTIME time{2024, 3, 0, 1, 12, 34, 56, 0};
    DATE date = 0;
    return SystemTimeToVariantTime(&time, &date) != FALSE && SUCCEEDED(message->put_Date(date)) &&
           DateReadsBack(message, time);
}

// The description of the failure the thread's error record holds.
std::string Description() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) {
        return "no description";
    }
    BSTR description = nullptr;
    info->GetDescription(&description);
    std::string text = corvelin::BstrToNarrow(description);
    SysFreeString(description);
    info->Release();
    return text;
}

int Send(IMessage* message, ISMTP* smtp, LONG port) {
    BSTR server = corvelin::ToBstr("127.0.0.1");
    smtp->put_ServerAddr(server);
    SysFreeString(server);
    smtp->put_ServerPort(port);
    smtp->put_TimeoutMS(10000);
    if (FAILED(smtp->Send(message))) {
        std::fprintf(stderr, "not sent: %s\n", Description().c_str());
        return 1;
    }
    std::printf("sent\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: consumer PORT SUBJECT\n");
        return 2;
    }
    if (!Register()) {
        std::fprintf(stderr, "cannot register %s\n", CORVELIN_COMPONENT);
        return 1;
    }
    IMessage* message = Create<IMessage>(u"Corvelin.Message", IID_IMessage);
    ISMTP* smtp = Create<ISMTP>(u"Corvelin.SMTP", IID_ISMTP);
    int status = 1;
    if (message == nullptr || smtp == nullptr) {
        std::fprintf(stderr, "cannot create the objects\n");
    } else if (!Compose(message, argv[2])) {
        std::fprintf(stderr, "cannot compose the message\n");
    } else {
        status = Send(message, smtp, static_cast<LONG>(std::atol(argv[1])));
    }
    if (message != nullptr) {
        message->Release();
    }
    if (smtp != nullptr) {
        smtp->Release();
    }
    CoFreeUnusedLibraries();
    return status;
}
