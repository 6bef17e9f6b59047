// A trace that keeps every line a transport shows it, "C: " before a line sent and "S: " before
// one received, for tests that check what a dialogue looked like, secrets hidden.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialogue/LineTrace.h"

namespace corvelin::test {

class CRecordingTrace : public CLineTrace {
public:
    void Line(Direction direction, std::string_view line) override {
        m_lines.push_back((direction == Direction::Sent ? "C: " : "S: ") + std::string(line));
    }
    // The lines sent, without their "C: ".
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const std::string& line : m_lines) {
            if (line.starts_with("C: ")) {
                sent.push_back(line.substr(3));
            }
        }
        return sent;
    }

    std::vector<std::string> m_lines;
};

}  // namespace corvelin::test
