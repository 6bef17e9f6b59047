// --verbose's protocol trace: every line of a session on standard error when the operation
// ends, success or failure, through the object's TraceEnabled and Trace members (by name; the
// object hides the secrets in it).
#pragma once

#include <string_view>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/SessionOptions.h"

namespace corvelin::cli {

class CSessionTrace {
public:
    // With settings.verbose, starts a new trace on object; when the object has no TraceEnabled
    // member, says so on standard error (once a run) and does nothing more.
    CSessionTrace(CDispatchObject& object, const SSessionSettings& settings,
                  std::string_view command);
    // Writes the trace (see Write) unless it was written.
    ~CSessionTrace();
    CSessionTrace(const CSessionTrace&) = delete;
    CSessionTrace& operator=(const CSessionTrace&) = delete;

    // Writes what the trace holds, if anything, to standard error, once.
    void Write();

    // Whether object's trace holds lines: then it tells the session better than its last reply.
    static bool Recorded(CDispatchObject& object);

private:
    CDispatchObject& m_object;
    bool m_on = false;
};

}  // namespace corvelin::cli
