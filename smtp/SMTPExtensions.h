// What an SMTP server offers in its reply to EHLO (RFC 5321 §4.1.1.1): after the greeting line,
// one line per extension, a keyword and its parameters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSMTPExtensions {
public:
    // Takes the extensions of a reply to EHLO (given without its final line end), replacing
    // those read before. Lines that carry no reply code are passed over.
    void Read(std::string_view reply, std::string_view lineEnd);
    void Clear();

    // The extension lines as the server sent them, without their codes, separated by CR LF.
    const std::string& Lines() const { return m_lines; }
    // Whether some line's keyword is keyword, compared without regard to case (RFC 5321 §2.4).
    bool Offers(std::string_view keyword) const;
    // The parameter of SIZE (RFC 1870 §4): the largest message the server takes, in octets. 0
    // when SIZE is not offered or names no limit (no parameter, 0, or no number); a number too
    // large for 64 bits counts as the largest one.
    std::uint64_t SizeLimit() const { return m_sizeLimit; }

private:
    std::string m_lines;
    std::vector<std::string> m_keywords;  // upper case
    std::uint64_t m_sizeLimit = 0;
};
