// The server side of a dialogue target: the fuzz input cut into deliveries for an in-memory
// byte source, on a fake clock, so that a whole dialogue runs without a socket or real waits.
#pragma once

#include <algorithm>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "tests/support/FakeTicks.h"
#include "tests/support/MemorySource.h"

namespace corvelin::fuzz {

// Input: a setup byte (bit 0: the server falls silent at the end instead of closing), a choice
// count, the choice bytes (each one delivery: 1 to 32 bytes, 0 to 7 ms after the previous), then
// the server's bytes; what the choices leave goes in one last delivery. Returns the bytes.
inline std::string_view ScriptServer(std::string_view input,
                                     corvelin::test::CMemorySource& source) {
    const std::uint8_t setup = TakeByte(input);
    const std::size_t choiceCount = TakeByte(input) % 64;
    const std::string_view choices = input.substr(0, std::min(choiceCount, input.size()));
    const std::string_view bytes = input.substr(choices.size());
    std::size_t at = 0;
    for (const char choice : choices) {
        if (at == bytes.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(choice);
        const std::size_t length = std::min<std::size_t>(1 + (c & 0x1F), bytes.size() - at);
        source.Deliver(std::string(bytes.substr(at, length)), c >> 5);
        at += length;
    }
    if (at < bytes.size()) {
        source.Deliver(std::string(bytes.substr(at)));
    }
    if ((setup & 1) == 0) {
        source.Close();
    }
    return bytes;
}

}  // namespace corvelin::fuzz
