// Saving a message to a file with Message.SaveToFile, which itself reports no failure.
#pragma once

#include <string>

#include "tools/corvelin/DispatchObject.h"

namespace corvelin::cli {

// Saves message to path. Throws a usage error when path exists and is no regular file (a
// symbolic link, a FIFO, a device, a folder), a mail failure when the file cannot be written
// (SaveToFile itself then succeeds without writing, so the file is checked before and after).
void SaveMessage(CDispatchObject& message, const std::string& path);

}  // namespace corvelin::cli
