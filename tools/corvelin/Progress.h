// A progress line for long sends and retrievals, shown on standard error only when that is a
// terminal: in scripts and pipes it writes nothing.
#pragma once

#include <string_view>

namespace corvelin::cli {

class CProgress {
public:
    CProgress();
    // Clears the line when it was shown.
    ~CProgress();
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    // Whether the line shows at all: a text that costs work to make is made only then.
    bool Enabled() const { return m_enabled; }
    // Replaces the line's text.
    void Show(std::string_view text);
    // Removes the line, so that what follows starts on a clean line.
    void Clear();

private:
    bool m_enabled = false;
    bool m_shown = false;
};

}  // namespace corvelin::cli
