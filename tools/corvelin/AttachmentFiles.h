// Saving a message's attachments into a folder under names the sender cannot abuse.
#pragma once

#include <string>
#include <string_view>

#include "tools/corvelin/DispatchObject.h"

namespace corvelin::cli {

// The file name to use for an attachment named name (the index-th, counted from 1, for the
// fallback): only the part after the last "/" or "\", without control characters, a leading
// "." turned into "_"; "attachment-<index>" when nothing usable is left. A name from a received
// message can therefore never reach outside the folder it is saved into.
std::string SafeFileName(std::string_view name, long index);

// Saves every attachment of message into directory (made when missing) and prints one line
// "saved <path> (<size> bytes)" per attachment on standard output. An existing file is never
// replaced: the name gets "-2", "-3", ... before its extension instead. Throws a mail failure
// when the directory cannot be made or the component cannot save an attachment.
void SaveAttachments(CDispatchObject& message, const std::string& directory);

}  // namespace corvelin::cli
