// Texts that tests compare: the bytes of a file, and a text with LF line ends as the wire
// carries it.
#pragma once

#include <string>
#include <string_view>

namespace corvelin::test {

// Every byte of the file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The text with every lone LF made CR LF, as a server sends a message stored with LF line ends
// (and as Dovecot counts its size); a CR LF already there stays as it is.
std::string WithCRLF(std::string_view text);

}  // namespace corvelin::test
