#include "dialogue/LineTransport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "dialogue/MarkerFramer.h"
#include "platform/LastError.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::CRecordingTrace;
using corvelin::test::CScriptedServer;

STransportSettings Quick(LONG timeoutMs) {
    STransportSettings settings;
    settings.timeoutMs = timeoutMs;
    return settings;
}

// The trace gets every line once it is whole, however the bytes were cut, the hidden stretches
// shown as "<hidden>", and a line that never ends in pieces of at most the bound.
TEST(LineTransportTest, TraceShowsWholeLinesWithSecretsHidden) {
    const std::string longLine(CLineTransport::TRACE_LINE_BYTES + 10, 'x');
    CScriptedServer server;
    server.SendChunks({"+OK re", "ady\r\n+OK ", "two\r\n" + longLine + "\r\n"})
        .Expect("USER ann\r\n")
        .Expect("PASS secret\r\n")
        .Expect("AUTH PLAIN c2VjcmV0\r\n");
    server.Start();
    CRecordingTrace trace;
    CLineTransport transport;
    transport.SetTrace(&trace);
    std::string failure;
    ASSERT_TRUE(transport.Connect("127.0.0.1", server.Port(), Quick(5000), failure));
    for (int reply = 0; reply < 3; ++reply) {
        char start[64];
        CReplyBuffer buffer(start, sizeof start, nullptr, 4096);
        CMarkerFramer framer("\r\n");
        ASSERT_EQ(
            transport.Reader().Read(buffer, framer, CReplyReader::Limits::ForStatus(5000, 1 << 20)),
            CReplyReader::Status::Complete);
    }
    EXPECT_TRUE(transport.Send("USER ann\r\nPASS secret\r\n", {{{15, 6}}}));
    EXPECT_TRUE(transport.Send("AUTH PLAIN "));
    EXPECT_TRUE(transport.SendSecret("c2VjcmV0\r\n"));
    transport.Close();
    server.Finish();
    EXPECT_TRUE(server.Problems().empty()) << server.Problems().front();
    ASSERT_GE(trace.m_lines.size(), 6u);
    EXPECT_EQ(trace.m_lines[0], "S: +OK ready");
    EXPECT_EQ(trace.m_lines[1], "S: +OK two");
    std::size_t longest = 0;
    std::string joined;
    std::size_t i = 2;
    for (; i < trace.m_lines.size() && trace.m_lines[i].starts_with("S: x"); ++i) {
        longest = std::max(longest, trace.m_lines[i].size() - 3);
        joined += trace.m_lines[i].substr(3);
    }
    EXPECT_EQ(joined, longLine);
    EXPECT_EQ(longest, CLineTransport::TRACE_LINE_BYTES);
    const std::vector<std::string> sent(trace.m_lines.begin() + static_cast<long>(i),
                                        trace.m_lines.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"C: USER ann", "C: PASS <hidden>",
                                              "C: AUTH PLAIN <hidden>"}));
}

// A peer that takes nothing cannot hold a send beyond the time-out.
TEST(LineTransportTest, SendToAPeerThatNeverReadsEndsWithinTheTimeOut) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    CLineTransport transport;
    std::string failure;
    ASSERT_TRUE(transport.Connect("127.0.0.1", ntohs(address.sin_port), Quick(300), failure));
    const std::string bulk(64 << 20, 'b');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(transport.Send(bulk));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(GetLastError(), WSAETIMEDOUT);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    close(listener);
}

TEST(LineTransportTest, HostWithAZeroByteDoesNotResolve) {
    CLineTransport transport;
    std::string failure;
    EXPECT_FALSE(
        transport.Connect(std::string_view("127.0.0.1\0.evil", 15), 143, Quick(300), failure));
    EXPECT_EQ(GetLastError(), WSAEINVAL);
    EXPECT_TRUE(failure.empty());
}

}  // namespace
