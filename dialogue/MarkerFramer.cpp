#include "dialogue/MarkerFramer.h"

std::size_t CMarkerFramer::CompleteLength(std::string_view data) {
    if (m_marker.empty()) {
        return data.size();
    }
    const std::size_t found = data.find(m_marker, m_searched);
    if (found != std::string_view::npos) {
        return found + m_marker.size();
    }
    // The last bytes may be the first part of a marker that the next bytes complete.
    const std::size_t keep = m_marker.size() - 1;
    m_searched = data.size() > keep ? data.size() - keep : 0;
    return 0;
}
