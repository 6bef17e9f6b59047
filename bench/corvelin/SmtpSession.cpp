// bench-smtp-session HOST PORT MESSAGES pipelined|session
//
// The SMTP object with UseEHLO on, so that it pipelines MAIL, RCPT and DATA where the server
// offers PIPELINING: "pipelined" sends MESSAGES times with Send, each on its own connection;
// "session" delivers them all with Deliver between one Open and one Close. The message is the one
// bench-smtp-send composes (about 2.4 KB to two recipients); five messages warm up first.
#include <cstring>
#include <string>

#include "bench/corvelin/Client.h"

namespace {

constexpr int WARM_UP = 5;

void SendMany(ISMTP* smtp, ISMTPSession* session, IMessage* message, int count, bool inSession) {
    if (inSession) {
        bench::Check(session->Open(), "Open");
    }
    for (int i = 0; i < count; ++i) {
        bench::Check(inSession ? session->Deliver(message) : smtp->Send(message),
                     inSession ? "Deliver" : "Send");
    }
    if (inSession) {
        bench::Check(session->Close(), "Close");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 ||
        (std::strcmp(argv[4], "pipelined") != 0 && std::strcmp(argv[4], "session") != 0)) {
        std::fprintf(stderr, "usage: bench-smtp-session HOST PORT MESSAGES pipelined|session\n");
        return 2;
    }
    const bool inSession = std::strcmp(argv[4], "session") == 0;
    IMessage* message = bench::Create<IMessage>("Corvelin.Message", IID_IMessage);
    ISMTP* smtp = bench::Create<ISMTP>("Corvelin.SMTP", IID_ISMTP);
    ISMTPSession* session = nullptr;
    bench::Check(smtp->QueryInterface(IID_ISMTPSession, reinterpret_cast<void**>(&session)),
                 "ISMTPSession");
    bench::PutText(message, &IMessage::put_Sender, "Bench Sender <sender@example.test>", "Sender");
    bench::PutText(message, &IMessage::put_Recipients,
                   "Ann Reader <ann@example.test>; bob@example.test", "Recipients");
    bench::PutText(message, &IMessage::put_Subject, "Side by side", "Subject");
    bench::PutText(message, &IMessage::put_Text, bench::SmtpBodyText(), "Text");
    bench::PutText(smtp, &ISMTP::put_ServerAddr, argv[1], "ServerAddr");
    bench::Check(smtp->put_ServerPort(std::atoi(argv[2])), "ServerPort");
    bench::Check(smtp->put_TimeoutMS(10000), "TimeoutMS");
    bench::Check(session->put_UseEHLO(VARIANT_TRUE), "UseEHLO");

    SendMany(smtp, session, message, WARM_UP, inSession);
    const std::int64_t start = bench::NowNs();
    SendMany(smtp, session, message, std::atoi(argv[3]), inSession);
    bench::PrintElapsed(bench::NowNs() - start);
    session->Release();
    smtp->Release();
    message->Release();
    return 0;
}
