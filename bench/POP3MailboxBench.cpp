// Reading a whole mailbox through the POP3 object, timed side by side with its peers
// (bench/peers/poplib_mailbox.py, bench/peers/curl_mailbox.sh) on the same server:
//
//   pop3_mailbox_bench [--client] HOST PORT USER PASSWORD [MESSAGE]
//
// Without MESSAGE: Connect, GetMessageCount, then GetMessageSize, GetMessageID and Retrieve
// (each Message made and filled by its PutRaw) for every message, and Disconnect. With MESSAGE:
// only that message's Retrieve is timed, after the connection and its listing. The object is
// this program's own (no registration needed); it makes its Messages from this program's
// Message class, registered or not. With --client the same steps go to the POP3 client under the
// object, so the transfer is timed without the making of Messages. Prints
// "elapsed_ns=<nanoseconds>" as its only output; exits non-zero when a step fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "component/Module.h"
#include "component/Resource.h"
#include "objects/message/Message.h"
#include "objects/pop3/POP3.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"

namespace {

using Clock = std::chrono::steady_clock;

void PutText(IPOP3* pop3, HRESULT (IPOP3::*put)(BSTR), const char* text) {
    BSTR value = corvelin::ToBstr(text);
    (pop3->*put)(value);
    SysFreeString(value);
}

bool RetrieveOne(IPOP3* pop3, LONG number) {
    IMessage* message = nullptr;
    if (FAILED(pop3->Retrieve(number, &message)) || message == nullptr) {
        return false;
    }
    message->Release();
    return true;
}

bool ReadAll(IPOP3* pop3) {
    LONG count = 0;
    if (FAILED(pop3->Connect()) || FAILED(pop3->GetMessageCount(&count)) || count <= 0) {
        return false;
    }
    for (LONG n = 1; n <= count; ++n) {
        LONG size = 0;
        BSTR id = nullptr;
        pop3->GetMessageSize(n, &size);
        pop3->GetMessageID(n, &id);
        const bool listed = size > 0 && SysStringLen(id) > 0;
        SysFreeString(id);
        if (!listed || !RetrieveOne(pop3, n)) {
            return false;
        }
    }
    return SUCCEEDED(pop3->Disconnect());
}

// The client alone: every message's text downloaded, nothing made of it.
bool ReadAllWithClient(CPOP3Client& client, char** argv, LONG only, Clock::time_point& start,
                       Clock::time_point& end) {
    start = Clock::now();
    LONG count = 0;
    LONG total = 0;
    if (!client.Connect(argv[1], argv[3], argv[4], std::atoi(argv[2])) ||
        !client.Stat(count, total)) {
        return false;
    }
    DWORD size = 0;
    std::string text;
    for (LONG n = only > 0 ? only : 1; n <= (only > 0 ? only : count); ++n) {
        std::string uid;
        if (!client.GetMessageSize(n, size) || (only == 0 && !client.GetMessageUID(n, uid))) {
            return false;
        }
        if (only > 0) {
            start = Clock::now();
        }
        if (!client.Retrieve(n, text) || text.empty()) {
            return false;
        }
        if (only > 0) {
            end = Clock::now();
        }
    }
    client.Quit();
    if (only == 0) {
        end = Clock::now();
    }
    return true;
}

int RunClient(char** argv, LONG only) {
    CPOP3Client client;
    client.SetTimeout(30000);
    Clock::time_point start;
    Clock::time_point end;
    if (!ReadAllWithClient(client, argv, only, start, end)) {
        std::fprintf(stderr, "pop3_mailbox_bench: a step failed\n");
        return 1;
    }
    std::printf("elapsed_ns=%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--client" && (argc == 6 || argc == 7)) {
        return RunClient(argv + 1, argc == 7 ? std::atoi(argv[6]) : 0);
    }
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: pop3_mailbox_bench [--client] HOST PORT USER PASSWORD [MESSAGE]\n");
        return 2;
    }
    // The Messages come from this program's own class, which the POP3 object prefers to the
    // registered one, as a client's POP3 and Message come from one library.
    corvelin::SObjectMapEntry map[] = {corvelin::ObjectEntry<CMessage>(corvelin::IDR_MESSAGE), {}};
    corvelin::Module().Init(map, nullptr);
    IPOP3* pop3 = nullptr;
    if (FAILED(CPOP3::CreateInstance(nullptr, IID_IPOP3, reinterpret_cast<void**>(&pop3)))) {
        return 1;
    }
    PutText(pop3, &IPOP3::put_ServerAddr, argv[1]);
    pop3->put_ServerPort(std::atoi(argv[2]));
    PutText(pop3, &IPOP3::put_Username, argv[3]);
    PutText(pop3, &IPOP3::put_Password, argv[4]);
    pop3->put_Timeout(30000);
    bool ok = false;
    Clock::time_point start;
    Clock::time_point end;
    if (argc == 5) {
        start = Clock::now();
        ok = ReadAll(pop3);
        end = Clock::now();
    } else {
        const LONG number = std::atoi(argv[5]);
        LONG size = 0;
        ok = SUCCEEDED(pop3->Connect()) && SUCCEEDED(pop3->GetMessageSize(number, &size)) &&
             size > 0;
        start = Clock::now();
        ok = ok && RetrieveOne(pop3, number);
        end = Clock::now();
        pop3->Disconnect();
    }
    pop3->Release();
    corvelin::Module().Term();
    corvelin::Module().Init(nullptr, nullptr);  // the map goes with this frame
    if (!ok) {
        std::fprintf(stderr, "pop3_mailbox_bench: a step failed\n");
        return 1;
    }
    std::printf("elapsed_ns=%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
    return 0;
}
