// Reading a whole mailbox through the POP3 object, timed side by side with its peers
// (bench/peers/poplib_mailbox.py, bench/peers/curl_mailbox.sh) on the same server; the command
// line and the timing are those of bench/MailboxBench.h:
//
//   pop3_mailbox_bench [--client] HOST PORT USER PASSWORD [MESSAGE]
//
// The whole mailbox: Connect, GetMessageCount, then GetMessageSize, GetMessageID and Retrieve
// (each Message made and filled by its PutRaw) for every message, and Disconnect. One MESSAGE:
// its Retrieve, after the connection and its size.
#include <string>

#include "bench/MailboxBench.h"
#include "objects/pop3/POP3.h"

namespace {

using corvelin::bench::Clock;
using corvelin::bench::RetrieveOne;
using corvelin::bench::SMailboxArguments;
using corvelin::bench::STimes;

bool Open(IPOP3* pop3, LONG only) {
    LONG size = 0;
    return SUCCEEDED(pop3->Connect()) &&
           (only == 0 || (SUCCEEDED(pop3->GetMessageSize(only, &size)) && size > 0));
}

bool ReadAll(IPOP3* pop3) {
    LONG count = 0;
    if (FAILED(pop3->GetMessageCount(&count)) || count <= 0) {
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
    return true;
}

// The client alone: every message's text downloaded, nothing made of it.
bool ReadWithClient(const SMailboxArguments& arguments, STimes& times) {
    CPOP3Client client;
    client.SetTimeout(30000);
    const LONG only = arguments.only;
    times.start = Clock::now();
    LONG count = 0;
    LONG total = 0;
    if (!client.Connect(arguments.host, arguments.user, arguments.password, arguments.port) ||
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
            times.start = Clock::now();
        }
        if (!client.Retrieve(n, text) || text.empty()) {
            return false;
        }
        if (only > 0) {
            times.end = Clock::now();
        }
    }
    client.Quit();
    if (only == 0) {
        times.end = Clock::now();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const corvelin::bench::SMailboxSteps<IPOP3> steps = {
        "pop3_mailbox_bench", "MESSAGE", CPOP3::CreateInstance, &IID_IPOP3, Open, ReadAll,
        ReadWithClient};
    return corvelin::bench::RunMailboxBench(argc, argv, steps);
}
