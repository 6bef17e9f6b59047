// Messages per second through the SMTP client: 200 sends of a 2 KB message to 2 recipients, each
// on its own connection, to a minimal sink on 127.0.0.1; then the same 200 sends with Python's
// smtplib against the same sink, and the ratio of the two rates.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "message/MailAddress.h"
#include "message/MailMessage.h"
#include "smtp/SMTPConnection.h"

namespace {

// Both sides use this count, as the iterations of one benchmark and the loop bound of the Python
// script, so the two rates cover equal work.
constexpr int SENDS = 200;

// Answers every SMTP command at once: 220, 250 for each command, 354 for DATA, 250 after the
// end-of-data line, 221 for QUIT. One connection at a time, on its own thread.
class CSink {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back.
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns and waits in the backlog until accepted.
    CSink() {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof self;
        bind(m_listener, reinterpret_cast<sockaddr*>(&self), sizeof self);
        listen(m_listener, 64);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&self), &size);
        m_port = ntohs(self.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CSink() {
        // The order matters: the flag ends the loop in Serve, the join waits for it, and only then
        // is the socket closed that the thread was polling.
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    int Port() const { return m_port; }
    long Delivered() const { return m_delivered; }

private:
    void Serve() {
        while (!m_stop) {
            pollfd entry{m_listener, POLLIN, 0};
            // The 100 ms limit makes an idle thread look at m_stop again, which keeps the join in
            // the destructor short.
            if (poll(&entry, 1, 100) <= 0) {
                continue;
            }
            int client = accept(m_listener, nullptr, nullptr);
            if (client >= 0) {
                int on = 1;
                // Sends the short replies without waiting to merge them, which would otherwise add
                // delays to the measured time.
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                Talk(client);
                close(client);
            }
        }
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the program.
    void Reply(int client, const char* text) { send(client, text, strlen(text), MSG_NOSIGNAL); }
    // Reads commands line by line (and the data through its end line) and answers each one.
    void Talk(int client) {
        Reply(client, "220 sink\r\n");
        // Holds bytes not yet answered across receives, so a command or end marker split between
        // two of them is still found.
        std::string input;
        bool inData = false;
        char buffer[65536];
        for (;;) {
            pollfd entry{client, POLLIN, 0};
            // A client silent for five seconds is dropped, since it would block all later
            // connections.
            if (poll(&entry, 1, 5000) <= 0) {
                return;
            }
            ssize_t count = recv(client, buffer, sizeof buffer, 0);
            if (count <= 0) {
                return;
            }
            input.append(buffer, static_cast<std::size_t>(count));
            std::size_t end = 0;
            // The marker is chosen anew on each pass because a command can switch the mode;
            // several commands in one receive are answered in order.
            while ((end = input.find(inData ? "\r\n.\r\n" : "\r\n")) != std::string::npos) {
                std::string line = input.substr(0, end);
                for (char& c : line) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                input.erase(0, end + (inData ? 5 : 2));
                if (inData) {
                    inData = false;
                    ++m_delivered;
                    Reply(client, "250 queued\r\n");
                } else if (line.rfind("DATA", 0) == 0) {
                    inData = true;
                    // The line end of DATA was erased above, but the end marker begins with one.
                    // With it put back, an empty message sent as ".\r\n" becomes "\r\n.\r\n" and
                    // matches.
                    input.insert(0, "\r\n");  // the data may end right away
                    Reply(client, "354 go on\r\n");
                } else if (line.rfind("QUIT", 0) == 0) {
                    Reply(client, "221 bye\r\n");
                    return;
                } else {
                    Reply(client, "250 ok\r\n");
                }
            }
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_delivered{0};
    std::thread m_thread;
};

CSink& Sink() {
    // Built on first use and kept until the program exits, so both benchmarks talk to the same
    // sink and port.
    static CSink sink;
    return sink;
}

std::string TwoKilobyteText() {
    std::string text;
    // Stops at the first whole line reaching 2048 bytes: ten lines of 51 and thirty of 52 give
    // 2070.
    for (int line = 0; text.size() < 2048; ++line) {
        text += "Line " + std::to_string(line) + " of the benchmark message, with some words.\r\n";
    }
    return text;
}

// Set by the benchmarks and read by main after the run; zero means that side gave no rate.
double g_corvelinRate = 0;
double g_smtplibRate = 0;

void BM_CorvelinSend(benchmark::State& state) {
    CMailMessage message;
    message.m_sender.m_address = "sender@bench.test";
    message.AddRecipients("one@bench.test; two@bench.test", RecipientTo);
    message.m_subject = "Benchmark";
    message.SetPlainText(TwoKilobyteText());
    long failures = 0;
    // A clock of its own, because main needs the rate after the library's state is gone.
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CSMTPConnection connection;
        connection.SetHeloName("bench.client");
        // The message is sent only if the connection succeeded; Disconnect follows either way, and
        // a failure is counted without stopping the run.
        bool sent = connection.Connect("127.0.0.1", 0, "", "", Sink().Port(), nullptr) &&
                    connection.SendMessage(message);
        connection.Disconnect(true);
        failures += sent ? 0 : 1;
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    g_corvelinRate = static_cast<double>(state.iterations()) / seconds.count();
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["messages_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations());
}

// The same sends with smtplib; the loop alone is timed, inside Python.
void BM_SmtplibSend(benchmark::State& state) {
    std::string text = TwoKilobyteText();
    for (auto _ : state) {
        // The script sits in single quotes for the shell, so it may contain only double quotes
        // itself. The port after the closing quote arrives as sys.argv[1]. Interpreter start and
        // imports come before the script's clock starts.
        std::string command =
            "/usr/bin/python3 -c '\n"
            "import smtplib, sys, time\n"
            "port = int(sys.argv[1])\n"
            "body = \"Subject: Benchmark\\r\\n\\r\\n\"\n"
            "line = 0\n"
            "while len(body) < 2048:\n"
            "    body += \"Line %d of the benchmark message, with some words.\\r\\n\" % line\n"
            "    line += 1\n"
            "body = body.encode()\n"
            "start = time.perf_counter()\n"
            "for _ in range(" +
            std::to_string(SENDS) +
            "):\n"
            "    s = smtplib.SMTP(\"127.0.0.1\", port, local_hostname=\"bench.client\")\n"
            "    s.sendmail(\"sender@bench.test\", [\"one@bench.test\", \"two@bench.test\"], "
            "body)\n"
            "    s.quit()\n"
            "print(time.perf_counter() - start)\n"
            "' " +
            std::to_string(Sink().Port());
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = 0;
        // Without a number from the script, seconds stays 0, the rate becomes 0 and main prints no
        // ratio.
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1) {
            state.SkipWithError("smtplib run failed");
        }
        if (pipe != nullptr) {
            pclose(pipe);
        }
        // Manual timing takes the script's own figure, leaving out process start and the pipe.
        state.SetIterationTime(seconds);
        g_smtplibRate = seconds > 0 ? SENDS / seconds : 0;
    }
    state.counters["messages_per_second"] = g_smtplibRate;
}

// Wall time is used because a send largely waits on the sink, which CPU time of this thread would
// miss.
BENCHMARK(BM_CorvelinSend)->Iterations(SENDS)->UseRealTime()->Unit(benchmark::kMicrosecond);
// One iteration is enough, as it already makes all 200 sends.
BENCHMARK(BM_SmtplibSend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A name filter can leave out either benchmark, so the ratio is printed only when both rates
    // exist; above 1 means Corvelin was faster.
    if (g_corvelinRate > 0 && g_smtplibRate > 0) {
        std::printf("Corvelin %.0f messages/s, smtplib %.0f messages/s, ratio %.2f\n",
                    g_corvelinRate, g_smtplibRate, g_corvelinRate / g_smtplibRate);
    }
    return 0;
}
