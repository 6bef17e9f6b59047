// What `corvelin show` and `corvelin pop3 header` print of a message.
#pragma once

#include "tools/corvelin/DispatchObject.h"

namespace corvelin::cli {

// Prints the header fields that are set, one "Name: value" line each (From, To, Cc, Bcc,
// Reply-To, Subject, Date as local "YYYY-MM-DD HH:MM:SS", Priority when not 0).
void PrintFields(CDispatchObject& message);

// PrintFields, then the character set and size, the plain text and the HTML text each after a
// "--- text" or "--- html" line when not empty, and after "--- attachments" one line
// "<name> (<size> bytes)" per attachment.
void PrintMessage(CDispatchObject& message);

}  // namespace corvelin::cli
