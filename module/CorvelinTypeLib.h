// The component's type library: the text carried as resource "TYPELIB" 1 of libcorvelin.so.
#pragma once

#include <string_view>

namespace corvelin {

std::string_view CorvelinTypeLibrary();

}  // namespace corvelin
