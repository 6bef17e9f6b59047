// Reading a whole mailbox through the IMAP object, timed side by side with its peers
// (bench/peers/imaplib_mailbox.py, bench/peers/curl_imap_mailbox.sh) on the same server:
//
//   imap_mailbox_bench [--client] HOST PORT USER PASSWORD [UID]
//
// Without UID: Connect, SelectMailbox("INBOX"), Search("ALL"), then Retrieve of every UID found
// (each a Message made from the bytes), and Disconnect. With UID: only that message's Retrieve
// is timed, after the connection and the select. The object is this program's own (no
// registration needed). With --client the same steps go to the IMAP client under the object, so
// the transfer is timed without the making of Messages. Prints "elapsed_ns=<nanoseconds>" as its
// only output; exits non-zero when a step fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "component/Module.h"
#include "component/Resource.h"
#include "objects/imap/IMAP.h"
#include "objects/message/Message.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"

namespace {

using Clock = std::chrono::steady_clock;

class CText {
public:
    explicit CText(const char* text) : m_text(corvelin::ToBstr(text)) {}
    ~CText() { SysFreeString(m_text); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

bool RetrieveOne(IIMAP* imap, LONG uid) {
    IMessage* message = nullptr;
    if (FAILED(imap->Retrieve(uid, &message)) || message == nullptr) {
        return false;
    }
    message->Release();
    return true;
}

bool Open(IIMAP* imap, char** argv) {
    CText host(argv[1]);
    CText user(argv[3]);
    CText password(argv[4]);
    CText inbox("INBOX");
    imap->put_ServerAddr(host.Get());
    imap->put_ServerPort(std::atoi(argv[2]));
    imap->put_Username(user.Get());
    imap->put_Password(password.Get());
    imap->put_Timeout(30000);
    LONG count = 0;
    return SUCCEEDED(imap->Connect()) && SUCCEEDED(imap->SelectMailbox(inbox.Get(), &count)) &&
           count > 0;
}

bool ReadAll(IIMAP* imap) {
    CText all("ALL");
    LONG found = 0;
    if (FAILED(imap->Search(all.Get(), &found)) || found <= 0) {
        return false;
    }
    for (LONG i = 0; i < found; ++i) {
        LONG uid = 0;
        if (FAILED(imap->GetSearchResult(i, &uid)) || !RetrieveOne(imap, uid)) {
            return false;
        }
    }
    return true;
}

// The client alone: every message's bytes fetched, nothing made of them.
int RunClient(char** argv, int argc) {
    CIMAPClient client;
    client.Settings().timeoutMs = 30000;
    Clock::time_point start = Clock::now();
    bool done = client.Connect(argv[1], std::atoi(argv[2]), argv[3], argv[4]) &&
                client.Select("INBOX", false);
    std::vector<std::uint32_t> uids;
    if (argc == 6) {
        uids.push_back(static_cast<std::uint32_t>(std::atoi(argv[5])));
        start = Clock::now();
    } else {
        done = done && client.Search("ALL", uids);
    }
    for (std::size_t i = 0; done && i < uids.size(); ++i) {
        CIMAPClient::SFetched fetched;
        done = client.Fetch(uids[i], "BODY.PEEK[]", fetched) && !fetched.body.empty();
    }
    Clock::time_point end = Clock::now();
    if (argc != 6) {
        done = done && client.Logout();
        end = Clock::now();
    }
    if (!done) {
        std::fprintf(stderr, "imap_mailbox_bench: a step failed\n");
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
        return RunClient(argv + 1, argc - 1);
    }
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: imap_mailbox_bench [--client] HOST PORT USER PASSWORD [UID]\n");
        return 2;
    }
    // Messages come from this program's own Message class.
    static corvelin::SObjectMapEntry map[] = {
        corvelin::ObjectEntry<CMessage>(corvelin::IDR_MESSAGE), {}};
    corvelin::Module().Init(map, nullptr);
    IIMAP* imap = nullptr;
    if (FAILED(CIMAP::CreateInstance(nullptr, IID_IIMAP, reinterpret_cast<void**>(&imap)))) {
        return 1;
    }
    bool done = false;
    Clock::time_point start = Clock::now();
    Clock::time_point end;
    if (argc == 6) {
        done = Open(imap, argv);
        start = Clock::now();
        done = done && RetrieveOne(imap, std::atoi(argv[5]));
        end = Clock::now();
        imap->Disconnect();
    } else {
        done = Open(imap, argv) && ReadAll(imap) && SUCCEEDED(imap->Disconnect());
        end = Clock::now();
    }
    imap->Release();
    corvelin::Module().Term();
    corvelin::Module().Init(nullptr, nullptr);
    if (!done) {
        std::fprintf(stderr, "imap_mailbox_bench: a step failed\n");
        return 1;
    }
    std::printf("elapsed_ns=%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
    return 0;
}
