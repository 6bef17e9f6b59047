// Calling an interface member through its vtable slot from a run-time description of its
// arguments, without assembly.
//
// Automation members take, after `this`, only 32-bit integers, doubles and pointers, and return
// an HRESULT. One function template is instantiated for every sequence of those three kinds up to
// MAX_ARGS long (3^0 + ... + 3^4 = 121 shapes); Call picks the instance matching the description at
// run time, so the compiler places every argument where the platform's calling convention wants
// it. The slot's function is called as a plain function whose first argument is the interface
// pointer, which is how the C++ ABI of this platform passes `this` to a virtual member.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/Types.h"

namespace corvelin::vtable {

enum class EArgKind : char { INT32, DOUBLE, POINTER };

union UArg {
    std::int32_t i;
    double d;
    void* p;
};

constexpr size_t MAX_ARGS = 4;

namespace detail {

template <class... Args>
HRESULT CallShape(void* function, void* self, const EArgKind* kinds, const UArg* values,
                  size_t remaining, Args... args) {
    if (remaining == 0) {
        using Function = HRESULT (*)(void*, Args...);
        Function target;
        std::memcpy(&target, &function, sizeof target);
        return target(self, args...);
    }
    if constexpr (sizeof...(Args) < MAX_ARGS) {
        switch (*kinds) {
            case EArgKind::INT32:
                return CallShape(function, self, kinds + 1, values + 1, remaining - 1, args...,
                                 values->i);
            case EArgKind::DOUBLE:
                return CallShape(function, self, kinds + 1, values + 1, remaining - 1, args...,
                                 values->d);
            case EArgKind::POINTER:
                return CallShape(function, self, kinds + 1, values + 1, remaining - 1, args...,
                                 values->p);
        }
    }
    return E_INVALIDARG;
}

}  // namespace detail

// Calls vtable slot `slot` of `instance` with `count` arguments. E_INVALIDARG when count exceeds
// MAX_ARGS or the slot is negative.
inline HRESULT Call(void* instance, int slot, const EArgKind* kinds, const UArg* values,
                    size_t count) {
    if (instance == nullptr || slot < 0 || count > MAX_ARGS) {
        return E_INVALIDARG;
    }
    void* const* table = *static_cast<void* const* const*>(instance);
    return detail::CallShape(table[slot], instance, kinds, values, count);
}

}  // namespace corvelin::vtable
