// A reply that ends with the first occurrence of a fixed marker: a single line ending in CR LF
// (a POP3 status line) or a text ending in a marker of several bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue/ReplyFramer.h"

class CMarkerFramer : public CReplyFramer {
public:
    // An empty marker makes every non-empty data complete as it is.
    explicit CMarkerFramer(std::string_view marker = "\r\n") : m_marker(marker) {}

    // Resumes where the previous call stopped, minding a marker cut between two calls.
    std::size_t CompleteLength(std::string_view data) override;

private:
    std::string m_marker;
    std::size_t m_searched = 0;  // bytes known to hold no complete marker start
};
