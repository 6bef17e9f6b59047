// How one operation of a line-protocol client ended, in the client's own terms: every client
// (SMTP, POP3, IMAP) answers with this one value, and only the objects turn it into the numbers
// and descriptions their callers see. The client never speaks of HRESULTs or socket numbers
// here; a failure of the socket itself keeps the socket's own error number beside it.
#pragma once

#include <string>
#include <utility>

struct SDialogueOutcome {
    enum class Kind {
        Ok,
        Refused,      // the server answered, and said no (a negative or unexpected reply)
        TimedOut,     // the server was silent, or too slow, for longer than the time-out
        TooLong,      // a reply beyond the limits of its kind
        Closed,       // the server closed the connection
        SocketError,  // the connection failed (socketError says how)
        BadArgument,  // refused before sending: a text that cannot go out as it is
        Malformed,    // the server's reply is no reply of the protocol
        NotConnected,
    };

    Kind kind = Kind::Ok;
    // The failure in words ("" for Ok), as the client describes it.
    std::string text;
    // The server's reply code for protocols that number their replies (SMTP), 0 otherwise.
    int replyCode = 0;
    // The socket's error number when kind is SocketError, 0 otherwise.
    int socketError = 0;

    bool IsOk() const { return kind == Kind::Ok; }

    static SDialogueOutcome Success() { return {}; }
    static SDialogueOutcome Failure(Kind kind, std::string text, int replyCode = 0) {
        SDialogueOutcome outcome;
        outcome.kind = kind;
        outcome.text = std::move(text);
        outcome.replyCode = replyCode;
        return outcome;
    }
};
