// Reading a whole mailbox through the IMAP object, timed side by side with its peers
// (bench/peers/imaplib_mailbox.py, bench/peers/curl_imap_mailbox.sh) on the same server; the
// command line and the timing are those of bench/MailboxBench.h:
//
//   imap_mailbox_bench [--client] HOST PORT USER PASSWORD [UID]
//
// The whole mailbox: Connect, SelectMailbox("INBOX"), Search("ALL"), then Retrieve of every UID
// found, and Disconnect. One UID: its Retrieve, after the connection and the select.
#include <cstdint>
#include <vector>

#include "bench/MailboxBench.h"
#include "objects/imap/IMAP.h"

namespace {

using corvelin::bench::CBstrArgument;
using corvelin::bench::Clock;
using corvelin::bench::RetrieveOne;
using corvelin::bench::SMailboxArguments;
using corvelin::bench::STimes;

bool Open(IIMAP* imap, LONG) {
    CBstrArgument inbox("INBOX");
    LONG count = 0;
    return SUCCEEDED(imap->Connect()) && SUCCEEDED(imap->SelectMailbox(inbox.Get(), &count)) &&
           count > 0;
}

bool ReadAll(IIMAP* imap) {
    CBstrArgument all("ALL");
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
bool ReadWithClient(const SMailboxArguments& arguments, STimes& times) {
    CIMAPClient client;
    client.Settings().timeoutMs = 30000;
    times.start = Clock::now();
    bool done =
        client.Connect(arguments.host, arguments.port, arguments.user, arguments.password) &&
        client.Select("INBOX", false);
    std::vector<std::uint32_t> uids;
    if (arguments.only > 0) {
        uids.push_back(static_cast<std::uint32_t>(arguments.only));
        times.start = Clock::now();
    } else {
        done = done && client.Search("ALL", uids);
    }
    for (std::size_t i = 0; done && i < uids.size(); ++i) {
        CIMAPClient::SFetched fetched;
        done = client.Fetch(uids[i], "BODY.PEEK[]", fetched) && !fetched.body.empty();
    }
    times.end = Clock::now();
    if (arguments.only == 0) {
        done = done && client.Logout();
        times.end = Clock::now();
    }
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    const corvelin::bench::SMailboxSteps<IIMAP> steps = {
        "imap_mailbox_bench", "UID", CIMAP::CreateInstance, &IID_IIMAP, Open, ReadAll,
        ReadWithClient};
    return corvelin::bench::RunMailboxBench(argc, argv, steps);
}
