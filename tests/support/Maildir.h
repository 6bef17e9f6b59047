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

    // What a server stores of data whose wire form is raw: one period removed from each line
    // beginning with two (RFC 5321 §4.5.2), and the line end before the end-of-data line kept
    // as the last line's own.
    static std::string AsStored(const std::string& raw);
};

}  // namespace corvelin::test
