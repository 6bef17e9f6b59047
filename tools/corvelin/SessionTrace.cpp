/*
 * Switches on an object's protocol trace for one session and prints it once, on request or at
 * destruction. The constructor sets m_on only if the object can trace, and Write does nothing
 * without it. The object is held by reference, so it must outlive the trace.
 */
#include "tools/corvelin/SessionTrace.h"

#include <cstdio>

#include "tools/corvelin/Failure.h"
#include "tools/corvelin/IndentedText.h"

namespace corvelin::cli {

CSessionTrace::CSessionTrace(CDispatchObject& object, const SSessionSettings& settings,
                             std::string_view command)
    : m_object(object) {
    if (!settings.verbose) {
        return;
    }
    if (!object.Has("TraceEnabled")) {
        // Static, so several sessions in one run give the notice once.
        static bool told = false;
        if (!told) {
            std::fprintf(stderr,
                         "corvelin %.*s: --verbose: this component keeps no protocol trace "
                         "(IProtocolTrace); only the server's last reply is shown\n",
                         static_cast<int>(command.size()), command.data());
            told = true;
        }
        return;
    }
    object.Put("TraceEnabled", LONG{-1});
    m_on = true;
}

CSessionTrace::~CSessionTrace() {
    Write();
}

void CSessionTrace::Write() {
    if (!m_on) {
        return;
    }
    // Cleared before reading, so the destructor does not try again after a failed read.
    m_on = false;
    // Write also runs from the destructor, where an escaping exception would end the program; a
    // CFailure is therefore reported here.
    try {
        const std::string trace = m_object.GetText("Trace");
        if (!trace.empty()) {
            WriteIndented("protocol trace:", trace);
        }
    } catch (const CFailure& failure) {
        std::fprintf(stderr, "(no protocol trace: %s)\n", failure.what());
    }
}

bool CSessionTrace::Recorded(CDispatchObject& object) {
    try {
        return object.Has("Trace") && !object.GetText("Trace").empty();
    } catch (const CFailure&) {
        return false;
    }
}

}  // namespace corvelin::cli
