// The table of a module's creatable classes.
#pragma once

#include "platform/Types.h"
#include "platform/Unknown.h"

namespace corvelin {

using CreateInstanceFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

// One creatable class. The module's table ends with an entry whose classId is null. `factory` is
// the cached class factory, created on the first request and released when the module stops.
struct SObjectMapEntry {
    const CLSID* classId = nullptr;
    UINT registryScript = 0;  // REGISTRY resource holding the class's registration script
    CreateInstanceFunction createInstance = nullptr;
    IClassFactory* factory = nullptr;
};

// The entry for a class built on CDualObject: ObjectEntry<CMessage>(IDR_MESSAGE).
template <class T>
constexpr SObjectMapEntry ObjectEntry(UINT registryScript) {
    return SObjectMapEntry{&T::CLASS_ID, registryScript, &T::CreateInstance, nullptr};
}

}  // namespace corvelin
