// Reads what tests/support/smtp_server.py delivered, and says what a server stores of a text.
#pragma once

#include <string>
#include <vector>

namespace corvelin::test {

class CMaildir {
public:
    struct Delivery {
        std::string message;   // the stored bytes
        std::string envelope;  // the JSON record: "from", "to" (in RCPT order), "login"
    };

    // The deliveries under directory (the server's argument), oldest first.
    static std::vector<Delivery> Read(const std::string& directory);

    // What a server stores of the message text raw that the client sent: the text itself (the
    // client doubles line-leading periods, the server removes them again, RFC 5321 §4.5.2) and
    // the line end before the end-of-data line, which ends the last line (RFC 5321 §4.1.1.4).
    static std::string AsDelivered(const std::string& raw);
};

}  // namespace corvelin::test
