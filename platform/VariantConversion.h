// The value conversions behind VariantChangeType.
#pragma once

#include "platform/Types.h"

namespace corvelin::variant {

// Bytes of the value of a scalar tag (VT_I2: 2, VT_BSTR: a pointer, ...); 0 for VT_EMPTY and
// VT_NULL; -1 for a tag we do not know.
int ValueSize(VARTYPE vt);

// A variant holding the value that source holds or refers to (one VT_BYREF | VT_VARIANT level
// is followed). The BSTR or object in plain is borrowed from source, not owned.
// E_INVALIDARG for a null reference, DISP_E_BADVARTYPE for an unknown tag.
HRESULT Dereference(const VARIANT& source, VARIANT& plain);

// out (empty on entry) becomes the value of plain, which holds no reference, converted to vt,
// owning its BSTR or object.
HRESULT Convert(const VARIANT& plain, VARTYPE vt, VARIANT& out);

}  // namespace corvelin::variant
