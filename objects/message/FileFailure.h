// The descriptions with which the Message object reports a file it could not read or write.
#pragma once

#include <string>

// "Corvelin.Message: Error in <member> while <action> "<path>": <reason>." where the reason is
// the thread's last error in words and number ("the folder does not exist (error 3)"). A zero
// byte in path is shown as the two characters "\0".
std::string DescribeFileFailure(const char* member, const char* action, const std::string& path);
