// Why a session with a server failed, in words and by class, from what the component tells a
// script: its error description, the server's last reply, and how long the call took.
//
// The text puts the class in words first ("connection refused", "host not found", "time-out
// after 30 s", "login refused", ...; none for a failure of no class), then the component's own
// description, then on a line of
// its own the server's last reply when one came and the description does not already end in it.
#pragma once

#include <chrono>
#include <string>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

struct SSessionFailure {
    std::string protocol;      // "SMTP", "POP3"
    std::string where;         // "host:port"
    std::string description;   // the component's error description
    std::string lastReply;     // the server's last reply; empty when none came
    std::string loginReply;    // the reply that ended the login (IMailLogin), when known
    bool loginAsked = false;   // the session was to log in
    bool hostResolves = true;  // the name resolves (asked only when no reply came)
    std::chrono::milliseconds elapsed{0};
    std::chrono::milliseconds timeout{0};
};

// The failure, its text and its exit status (EXIT_CONNECT ... EXIT_TIME_OUT, else EXIT_MAIL).
CFailure JudgeSessionFailure(const SSessionFailure& failure);

// A member that failed with a description that ends where the server's response would follow
// ("Search failed! ": none came): a time-out (EXIT_TIME_OUT) when elapsed reached timeout, else
// a connection that ended; any other failure as it is.
CFailure JudgeSilentFailure(const CFailure& failure, std::chrono::milliseconds elapsed,
                            std::chrono::milliseconds timeout);

// A socket error number of the component's texts (10061, 10060, ...) in words; "" for others.
std::string SocketErrorInWords(int number);

// Whether the name has an address (the system's resolver, IPv4 or IPv6).
bool HostResolves(const std::string& host);

}  // namespace corvelin::cli
