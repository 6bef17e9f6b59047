// Variants: the self-describing values that cross IDispatch::Invoke.
//
// A variant owns what it holds: a BSTR is freed and an object released by VariantClear. A
// by-reference variant (VT_BYREF | type) only points at a value owned elsewhere; clearing it
// leaves the referent alone. Arrays, records, currency and decimals are not supported: their
// tags give DISP_E_BADVARTYPE or DISP_E_TYPEMISMATCH.
#pragma once

#include "platform/Types.h"

// VariantChangeType flags. They are accepted and ignored: objects are never asked for a value
// property, and booleans always convert to "True" and "False".
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

extern "C" {
// Makes *v an empty variant without looking at what it held.
void VariantInit(VARIANTARG* v);

// Frees a BSTR, releases an object, then makes *v empty. E_INVALIDARG for null,
// DISP_E_BADVARTYPE (v unchanged) for a tag we do not know.
HRESULT VariantClear(VARIANTARG* v);

// Clears *dst, then makes it a deep copy of *src: a new BSTR of the same byte length, an object
// AddRef'd. A by-reference src is copied as the same reference. dst == src does nothing.
// E_INVALIDARG, DISP_E_BADVARTYPE, E_OUTOFMEMORY on failure, with *dst unchanged.
HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src);

// As VariantCopy, but a by-reference src is read through its reference, so *dst holds a value.
HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src);

// Converts *src (read through its reference when by-reference) to type vt and stores the result
// in *dst, which is cleared first; dst may equal src. Numbers convert between all integer and
// real types (reals round half to even), strings parse as numbers in the C locale whatever the
// process locale, booleans are -1 and 0 as numbers and "True" and "False" as text, dates convert
// to and from the text "YYYY-MM-DD HH:MM:SS", VT_EMPTY reads as 0, "" or False, and
// VT_DISPATCH and VT_UNKNOWN convert into each other through QueryInterface.
// DISP_E_TYPEMISMATCH when no conversion exists, DISP_E_OVERFLOW when the value does not fit the
// type, DISP_E_BADVARTYPE for an unknown tag, E_INVALIDARG for null pointers; *dst is unchanged
// on failure.
HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt);
}
