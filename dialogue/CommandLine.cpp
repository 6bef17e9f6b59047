#include "dialogue/CommandLine.h"

#include "platform/LastError.h"

bool CCommandLine::Build(std::string_view prefix, std::string_view argument) {
    m_line.Clear();
    if (prefix.find_first_of("\r\n") != std::string_view::npos ||
        argument.find_first_of("\r\n") != std::string_view::npos) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    m_line.Reserve(prefix.size() + argument.size() + 2);
    m_line.Append(prefix).Append(argument).Append("\r\n");
    return true;
}
