// The member reference of a type library in Markdown: for each creatable class its interfaces,
// and for each interface a table of its properties and methods with their types and help
// strings; then the enumerations with their constants. The README's member reference is this
// text (scripts/member-reference writes it there; a test keeps the two in step).
#pragma once

#include <string>

#include "corvelin/corvelin.h"

namespace corvelin::cli {

// The reference of lib, in the order of its types. Texts in UTF-8.
std::string MemberReference(ITypeLib& lib);

}  // namespace corvelin::cli
