// What the mailbox programs of POP3 and IMAP share, so that their figures are taken the same way:
//
//   <program> [--client] HOST PORT USER PASSWORD [ID]
//
// Without ID the whole mailbox is timed: the object's Connect, the protocol's listing and a
// Retrieve of every message (each a Message made from the bytes), and Disconnect. With ID only
// that message's Retrieve is timed, after the connection and what the protocol lists first. The
// object is the program's own (no registration needed) and makes its Messages from the
// program's Message class. With --client the protocol's client under the object does the same
// steps and times them itself, so the transfer is timed without the making of Messages. Prints
// "elapsed_ns=<nanoseconds>" as its only output; exits non-zero when a step fails.
#pragma once

#include <chrono>

#include "corvelin/corvelin.h"
#include "platform/Bstr.h"

namespace corvelin::bench {

using Clock = std::chrono::steady_clock;

struct STimes {
    Clock::time_point start;
    Clock::time_point end;
};

struct SMailboxArguments {
    const char* host = nullptr;
    int port = 0;
    const char* user = nullptr;
    const char* password = nullptr;
    LONG only = 0;  // the ID given; 0 for the whole mailbox
};

// A BSTR argument, freed with it.
class CBstrArgument {
public:
    explicit CBstrArgument(const char* text) : m_text(ToBstr(text)) {}
    ~CBstrArgument() { SysFreeString(m_text); }
    CBstrArgument(const CBstrArgument&) = delete;
    CBstrArgument& operator=(const CBstrArgument&) = delete;
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

// The program's own Message class in the module's object map, for the time it lives: the
// objects prefer it to a registered one, as a client's objects come from one library.
class CMessageClass {
public:
    CMessageClass();
    ~CMessageClass();
    CMessageClass(const CMessageClass&) = delete;
    CMessageClass& operator=(const CMessageClass&) = delete;
};

// One protocol's steps. Object is IPOP3 or IIMAP.
template <class Object>
struct SMailboxSteps {
    const char* program;  // for the usage line and the failure line
    const char* idName;   // what the last argument names
    HRESULT (*create)(IUnknown* outer, REFIID riid, void** object);
    const IID* iid;
    // Connects; for one message (only > 0) also what must be listed before its Retrieve.
    bool (*open)(Object* object, LONG only);
    // After open: every message listed and retrieved (through RetrieveOne).
    bool (*readAll)(Object* object);
    // The client alone: the same steps, timed into times.
    bool (*client)(const SMailboxArguments& arguments, STimes& times);
};

template <class Object>
bool RetrieveOne(Object* object, LONG id) {
    IMessage* message = nullptr;
    if (FAILED(object->Retrieve(id, &message)) || message == nullptr) {
        return false;
    }
    message->Release();
    return true;
}

// False (with the usage on standard error) when the words are not those of the header.
bool ParseArguments(int argc, char** argv, const char* program, const char* idName, bool& client,
                    SMailboxArguments& arguments);
// Prints the elapsed time, or the failure line; the program's exit status.
int Report(const char* program, bool ok, const STimes& times);

template <class Object>
bool RunObject(const SMailboxSteps<Object>& steps, const SMailboxArguments& arguments,
               STimes& times) {
    CMessageClass messages;
    Object* object = nullptr;
    if (FAILED(steps.create(nullptr, *steps.iid, reinterpret_cast<void**>(&object)))) {
        return false;
    }
    CBstrArgument host(arguments.host);
    CBstrArgument user(arguments.user);
    CBstrArgument password(arguments.password);
    object->put_ServerAddr(host.Get());
    object->put_ServerPort(arguments.port);
    object->put_Username(user.Get());
    object->put_Password(password.Get());
    object->put_Timeout(30000);
    bool ok = false;
    if (arguments.only == 0) {
        times.start = Clock::now();
        ok = steps.open(object, 0) && steps.readAll(object) && SUCCEEDED(object->Disconnect());
        times.end = Clock::now();
    } else {
        ok = steps.open(object, arguments.only);
        times.start = Clock::now();
        ok = ok && RetrieveOne(object, arguments.only);
        times.end = Clock::now();
        object->Disconnect();
    }
    object->Release();
    return ok;
}

template <class Object>
int RunMailboxBench(int argc, char** argv, const SMailboxSteps<Object>& steps) {
    bool client = false;
    SMailboxArguments arguments;
    if (!ParseArguments(argc, argv, steps.program, steps.idName, client, arguments)) {
        return 2;
    }
    STimes times;
    const bool ok = client ? steps.client(arguments, times) : RunObject(steps, arguments, times);
    return Report(steps.program, ok, times);
}

}  // namespace corvelin::bench
