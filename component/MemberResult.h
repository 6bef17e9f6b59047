// How the objects' members hand back results: no exception leaves a member, a null out
// pointer gives E_POINTER, and text goes out as a new automation string.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Types.h"

namespace corvelin {

// Runs a member's body and turns an escaping exception into its result code.
template <typename Body>
HRESULT Guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

inline HRESULT ReturnText(BSTR* out, std::string_view text) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = ToBstr(text);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Stores a property's new text; running out of memory leaves field as it was.
inline HRESULT PutText(std::string& field, BSTR value) {
    try {
        field = BstrToNarrow(value);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

template <typename T>
HRESULT ReturnValue(T* out, T value) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

}  // namespace corvelin
