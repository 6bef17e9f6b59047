#include "dialogue/CommandLine.h"

#include "platform/LastError.h"

namespace {

// CR, LF and the zero byte: a view, since a literal would end at its zero.
constexpr std::string_view REFUSED_BYTES("\r\n\0", 3);

}  // namespace

bool CCommandLine::Build(std::string_view prefix, std::string_view argument) {
    m_line.Clear();
    if (prefix.find_first_of(REFUSED_BYTES) != std::string_view::npos ||
        argument.find_first_of(REFUSED_BYTES) != std::string_view::npos) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    m_line.Reserve(prefix.size() + argument.size() + 2);
    m_line.Append(prefix).Append(argument).Append("\r\n");
    return true;
}
