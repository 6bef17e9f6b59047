#include "objects/message/FileFailure.h"

#include "dialogue/FormatText.h"
#include "platform/LastError.h"

// A zero byte in the path would end the description there.
std::string DescribeFileFailure(const char* member, const char* action, const std::string& path) {
    return std::string("Corvelin.Message: Error in ") + member + " while " + action + " \"" +
           ShowZeroBytes(path) + "\": " + corvelin::DescribeSystemError(GetLastError()) + ".";
}
