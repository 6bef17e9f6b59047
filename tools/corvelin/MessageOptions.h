// The options of `corvelin send` that compose the message: its header fields, its texts (from
// the options, files or standard input) and its attachments.
#pragma once

#include <string>
#include <vector>

#include "tools/corvelin/Arguments.h"
#include "tools/corvelin/DispatchObject.h"

namespace corvelin::cli {

// One --attach value: "FILE[;type=TYPE][;name=NAME]".
struct SAttachmentOption {
    std::string path;
    std::string type;
    std::string name;
};

// Throws a usage error for an empty file name or a parameter other than type= and name=.
SAttachmentOption ParseAttachmentOption(const std::string& value);

// The values of a repeatable address option, one list ("a; b; c").
std::string JoinedAddresses(const CArguments& arguments, const char* option);

// Whether list names at least one address (anything but separators and blanks).
bool NamesAnAddress(const std::string& list);

// Whether the plain text comes from standard input: it is not a terminal and no option gives a
// text of the message.
bool BodyFromStandardInput(const CArguments& arguments);

// Checks what can be checked before anything is made: the inputs exist and are files, the
// attachment options parse. Throws usage errors.
void CheckMessageOptions(const CArguments& arguments);

// Sets message from the options, sender given by from (the account's when not on the command
// line). Throws usage errors for inputs that cannot be read, mail failures naming the option
// for what the component refuses.
void ComposeMessage(CDispatchObject& message, const CArguments& arguments, const std::string& from);

}  // namespace corvelin::cli
