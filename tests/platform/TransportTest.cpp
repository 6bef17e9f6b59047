// CTransport over TLS against an in-process OpenSSL server: the reply readers' calls (wait,
// receive, send) must behave as over plain TCP, whatever the records look like on the wire.
#include "platform/Transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/LastError.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"

namespace {

using corvelin::CTransport;
using corvelin::test::CTempDirectory;
using corvelin::test::CTestCertificates;

// A TLS server for one client, on its own thread: it accepts, runs the handshake with the
// "good" certificate and then the test's own steps with the session.
class CTlsPeer {
public:
    CTlsPeer(const CTestCertificates& certificates, std::function<void(SSL*, int)> steps) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof self;
        bind(m_listener, reinterpret_cast<sockaddr*>(&self), sizeof self);
        listen(m_listener, 1);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&self), &size);
        m_port = ntohs(self.sin_port);
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(m_context, certificates.Certificate("good").c_str(),
                                     SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_context, certificates.Key("good").c_str(), SSL_FILETYPE_PEM);
        m_thread = std::thread([this, steps] { Serve(steps); });
    }
    ~CTlsPeer() {
        m_thread.join();
        SSL_CTX_free(m_context);
        close(m_listener);
    }
    int Port() const { return m_port; }

private:
    void Serve(const std::function<void(SSL*, int)>& steps) {
        pollfd entry{m_listener, POLLIN, 0};
        if (poll(&entry, 1, 10000) <= 0) {
            return;
        }
        const int client = accept(m_listener, nullptr, nullptr);
        timeval limit{10, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(m_context);
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) == 1) {
            steps(ssl, client);
        }
        SSL_free(ssl);
        close(client);
    }

    int m_listener = -1;
    int m_port = 0;
    SSL_CTX* m_context = nullptr;
    std::thread m_thread;
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_certificates.Made()); }
    bool Connect(CTransport& transport, int port) {
        corvelin::STlsOptions options;
        options.serverName = "localhost";
        options.caFile = m_certificates.CAFile();
        std::string failure;
        return transport.Create() && transport.Connect("127.0.0.1", port, nullptr, 5000) &&
               transport.StartTls(options, 5000, failure);
    }

    CTempDirectory m_temp{"TransportTest"};
    CTestCertificates m_certificates{m_temp.Path()};
};

// The server sends one record in two halves, 300 ms apart: the first half alone is not data,
// so a wait sees nothing yet, and the record's text arrives whole once the rest is there.
TEST_F(TransportTest, HalfARecordIsNotReadable) {
    CTlsPeer peer(m_certificates, [](SSL* ssl, int fd) {
        BIO* memory = BIO_new(BIO_s_mem());
        SSL_set0_wbio(ssl, memory);  // the session's records now go to memory
        SSL_write(ssl, "250 OK\r\n", 8);
        char* bytes = nullptr;
        const long size = BIO_get_mem_data(memory, &bytes);
        const std::string record(bytes, static_cast<std::size_t>(size));
        send(fd, record.data(), record.size() / 2, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        send(fd, record.data() + record.size() / 2, record.size() - record.size() / 2,
             MSG_NOSIGNAL);
        char wait = 0;
        recv(fd, &wait, 1, 0);  // until the client closes
    });
    CTransport transport;
    ASSERT_TRUE(Connect(transport, peer.Port()));
    bool readable = true;
    ASSERT_TRUE(transport.WaitReadable(100, readable));
    EXPECT_FALSE(readable);
    ASSERT_TRUE(transport.WaitReadable(5000, readable));
    EXPECT_TRUE(readable);
    char buffer[64] = {};
    EXPECT_EQ(transport.Receive(buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "250 OK\r\n");
    transport.Close();
}

// Megabytes each way: the sends go out whole across partial writes, and a closed session
// reads as the peer's close.
TEST_F(TransportTest, LargeTransfersBothWaysAndTheClose) {
    const std::string data = [] {
        std::string bytes(4 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 131 % 251);
        }
        return bytes;
    }();
    std::string received;
    {
        CTlsPeer peer(m_certificates, [&](SSL* ssl, int) {
            char buffer[16384];
            int count = 0;
            while (received.size() < data.size() &&
                   (count = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
                received.append(buffer, static_cast<std::size_t>(count));
            }
            SSL_write(ssl, data.data(), static_cast<int>(data.size()));
            SSL_shutdown(ssl);
        });
        CTransport transport;
        ASSERT_TRUE(Connect(transport, peer.Port()));
        transport.SetSendTimeout(5000);
        EXPECT_TRUE(transport.SendAll(data.data(), data.size()));
        std::string back;
        std::vector<char> buffer(65536);
        long count = 1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (count > 0 && std::chrono::steady_clock::now() < deadline) {
            bool readable = false;
            ASSERT_TRUE(transport.WaitReadable(250, readable));
            if (readable) {
                count = transport.Receive(buffer.data(), buffer.size());
                back.append(buffer.data(), static_cast<std::size_t>(std::max(count, 0L)));
            }
        }
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(back == data);
        transport.Close();
    }
    EXPECT_TRUE(received == data);
}

// A new connection on a transport that was secure starts in clear text: the old session goes
// with the old socket.
TEST_F(TransportTest, CreateAfterASecureConnectionStartsPlain) {
    CTlsPeer peer(m_certificates, [](SSL* ssl, int) {
        SSL_write(ssl, "+OK\r\n", 5);
        char buffer[8];
        SSL_read(ssl, buffer, sizeof buffer);  // until the client closes
    });
    CTransport transport;
    ASSERT_TRUE(Connect(transport, peer.Port()));
    ASSERT_TRUE(transport.IsSecure());
    // Once the greeting is read the server has written all it will: a close now cannot make
    // it write to a closed socket.
    char greeting[8] = {};
    bool readable = false;
    ASSERT_TRUE(transport.WaitReadable(5000, readable));
    ASSERT_TRUE(readable);
    ASSERT_EQ(transport.Receive(greeting, sizeof greeting), 5);
    corvelin::test::CScriptedServer plain;
    plain.Expect("NOOP\r\n");
    plain.Start();
    ASSERT_TRUE(transport.Create());
    ASSERT_TRUE(transport.Connect("127.0.0.1", plain.Port(), nullptr, 5000));
    EXPECT_FALSE(transport.IsSecure());
    EXPECT_EQ(transport.TlsInfo(), "");
    EXPECT_TRUE(transport.SendAll("NOOP\r\n", 6));
    transport.Close();
    EXPECT_EQ(plain.Finish(), "NOOP\r\n");
    EXPECT_TRUE(plain.Problems().empty());
}

}  // namespace
