// Texts for failure descriptions: printf-style formatting into a std::string, and server text
// made safe for a zero-terminated description.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// text with every zero byte written as the two characters "\0". A description travels as a
// zero-terminated string, which a zero byte in a server's reply would cut short; this way the
// rest of the reply stays readable.
std::string ShowZeroBytes(std::string_view text);

// The longest piece of a server's text that a failure description shows: enough to tell what
// the server said, not so much that a hostile server fills the caller's description.
constexpr std::size_t MAX_SHOWN_SERVER_TEXT = 300;

// text as a failure description shows it: at most MAX_SHOWN_SERVER_TEXT bytes (cut before a
// UTF-8 character that would not fit whole), followed, when cut, by the mark
// "... (<n> more bytes not shown)". Zero bytes stay as they are (ShowZeroBytes shows them).
std::string CutServerText(std::string_view text);
