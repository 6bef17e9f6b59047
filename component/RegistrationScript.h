// Registration scripts: the registry content of one class, carried as a module resource.
//
// One record per line (LF or CR LF), fields separated by TAB; empty lines and lines starting with
// '#' are skipped. Key paths are below the classes root. "%MODULE%" in any field stands for the
// module's full path.
//
//     key    PATH [DEFAULT]        register: create PATH (with its default value when given)
//                                  unregister: delete PATH and everything below it
//     fresh  PATH [DEFAULT]        as key, but register first deletes PATH with everything below
//     value  PATH NAME DATA        register: set a named value; unregister: nothing (it goes with
//                                  its key)
//
// A key the script only passes through (such as "CLSID" itself) is never deleted.
#pragma once

#include <string_view>

#include "platform/Types.h"

namespace corvelin {

class CRegistrationScript {
public:
    // Runs `script` in one registry transaction. E_INVALIDARG for a malformed record (nothing
    // written), otherwise the registry's failure or S_OK.
    static HRESULT Run(std::string_view script, std::string_view modulePath, bool registering);
};

}  // namespace corvelin
