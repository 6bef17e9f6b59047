// One command line of a line dialogue (SMTP, POP3): a command, its argument and CR LF. A CR or
// LF inside the line would end it early and let the rest travel as a command of its own, and a
// zero byte is no character of either protocol (RFC 5321 §2.3.8, RFC 1939 §3) that servers read
// alike: some end the line there, some keep it. Such a line is refused instead of built. The line
// is held as a secret (its bytes are cleared when it goes), since arguments can be passwords or
// their encodings.
#pragma once

#include <string>
#include <string_view>

#include "dialogue/SecretText.h"

class CCommandLine {
public:
    CCommandLine() = default;
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    // Builds prefix + argument + "\r\n", replacing an earlier line. False, with the thread's last
    // error set to WSAEINVAL (10022) and no line held, when prefix or argument holds CR, LF or a
    // zero byte.
    bool Build(std::string_view prefix, std::string_view argument);
    // The line, CR LF included; empty after a refused Build.
    const std::string& Text() const { return m_line.Text(); }

private:
    CSecretText m_line;
};
