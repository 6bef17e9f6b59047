// The automation string of a downloaded message, converted in pieces: the thread's ANSI code
// page decodes one run of whole lines at a time straight into the string, so that a message of
// N bytes needs its N bytes and the string's 2N, not a second wide copy on the way. Runs of
// ASCII bytes in a code page that keeps ASCII are only widened.
#pragma once

#include <string_view>

#include "platform/Types.h"

// What corvelin::ToBstr(text) gives, or null when memory runs out.
BSTR BstrFromText(std::string_view text);
