// bench-smtp-send HOST PORT[,PORT...] MESSAGES [THREADS]
//
// Each thread creates its own Message and SMTP objects (objects belong to the thread that made
// them), composes a message of about 2.4 KB to two recipients, sends it five times to warm up,
// and then, once every thread is ready, MESSAGES times, each on its own connection. The elapsed
// time runs from the common start until the last thread is done. With several ports, thread t
// sends to the t-th (modulo their number), to tell the server's limits from the client's.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench/corvelin/Client.h"

namespace {

constexpr int WARM_UP = 5;

struct CSender {
    IMessage* message = nullptr;
    ISMTP* smtp = nullptr;
};

CSender Prepare(const char* host, LONG port) {
    CSender sender;
    sender.message = bench::Create<IMessage>("Corvelin.Message", IID_IMessage);
    sender.smtp = bench::Create<ISMTP>("Corvelin.SMTP", IID_ISMTP);
    bench::PutText(sender.message, &IMessage::put_Sender, "Bench Sender <sender@example.test>",
                   "Sender");
    bench::PutText(sender.message, &IMessage::put_Recipients,
                   "Ann Reader <ann@example.test>; bob@example.test", "Recipients");
    bench::PutText(sender.message, &IMessage::put_Subject, "Side by side", "Subject");
    bench::PutText(sender.message, &IMessage::put_Text, bench::SmtpBodyText(), "Text");
    bench::PutText(sender.smtp, &ISMTP::put_ServerAddr, host, "ServerAddr");
    bench::Check(sender.smtp->put_ServerPort(port), "ServerPort");
    bench::Check(sender.smtp->put_TimeoutMS(10000), "TimeoutMS");
    return sender;
}

void SendMany(const CSender& sender, int count) {
    for (int i = 0; i < count; ++i) {
        bench::Check(sender.smtp->Send(sender.message), "Send");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench-smtp-send HOST PORT[,PORT...] MESSAGES [THREADS]\n");
        return 2;
    }
    const char* host = argv[1];
    std::vector<LONG> ports;
    for (const char* p = argv[2]; *p != '\0';) {
        char* end = nullptr;
        ports.push_back(static_cast<LONG>(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
    }
    const int messages = std::atoi(argv[3]);
    const int threads = argc > 4 ? std::atoi(argv[4]) : 1;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<std::int64_t> start{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        const LONG port = ports[static_cast<std::size_t>(t) % ports.size()];
        workers.emplace_back([&, port] {
            const CSender sender = Prepare(host, port);
            SendMany(sender, WARM_UP);
            if (ready.fetch_add(1) + 1 == threads) {
                start = bench::NowNs();
                go = true;
            }
            while (!go) {
                std::this_thread::yield();
            }
            SendMany(sender, messages);
            sender.smtp->Release();
            sender.message->Release();
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    bench::PrintElapsed(bench::NowNs() - start);
    return 0;
}
