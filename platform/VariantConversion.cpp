/*
 * Converts a variant's value to a requested type. Dereference first turns the source into a plain
 * variant without a by-reference tag, and Convert then picks a To function by the target type.
 * Most of these have a Source function read the value into a common form (sign and magnitude,
 * double or text), check it against the target, and only then write out, so a failure leaves out
 * as it was. The plain variant merely borrows its string or object, whereas a string or object
 * placed in out is a new copy or reference that the caller must clear.
 */
#include "platform/VariantConversion.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/Bstr.h"
#include "platform/Unknown.h"
#include "platform/VariantText.h"

namespace corvelin::variant {

namespace {

using varianttext::ParseResult;

// The first and last day the automation date range holds (1 January 100, 31 December 9999).
constexpr double FIRST_DATE_DAY = -657434.0;
constexpr double LAST_DATE_DAY = 2958465.0;

// An integer as sign and magnitude, so that every 64-bit signed and unsigned value fits.
struct CInteger {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// Limits are magnitudes because the two sides differ by one for signed types. A maxNegative of 0
// also marks a type as unsigned, which SourceInteger relies on when it converts True.
struct CIntegerRange {
    VARTYPE vt;
    std::uint64_t maxNegative;  // magnitude of the minimum
    std::uint64_t maxPositive;
};

// Membership in this table is what makes a tag an integer, both as source and as target. A new
// entry also needs matching cases in ValueSize and, if signed, in IsSigned. VT_BOOL and VT_ERROR
// are absent, so neither is read as an ordinary integer.
constexpr CIntegerRange INTEGER_RANGES[] = {
    {VT_I1, 128, 127},
    {VT_UI1, 0, 0xFF},
    {VT_I2, 32768, 32767},
    {VT_UI2, 0, 0xFFFF},
    {VT_I4, 0x80000000u, 0x7FFFFFFF},
    {VT_INT, 0x80000000u, 0x7FFFFFFF},
    {VT_UI4, 0, 0xFFFFFFFFu},
    {VT_UINT, 0, 0xFFFFFFFFu},
    {VT_I8, 0x8000000000000000u, 0x7FFFFFFFFFFFFFFFu},
    {VT_UI8, 0, 0xFFFFFFFFFFFFFFFFu},
};

const CIntegerRange* IntegerRange(VARTYPE vt) {
    for (const CIntegerRange& range : INTEGER_RANGES) {
        if (range.vt == vt) {
            return &range;
        }
    }
    return nullptr;
}

bool IsSigned(VARTYPE vt) {
    return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_INT || vt == VT_I8;
}

// The value of an integer-typed plain variant.
CInteger ReadInteger(const VARIANT& plain) {
    std::uint64_t bits = 0;
    // Only the bytes the type occupies are copied, since the rest of the union may hold leftovers.
    // They land in the low end of bits on a little-endian machine.
    std::memcpy(&bits, &plain.llVal, static_cast<std::size_t>(ValueSize(plain.vt)));
    if (!IsSigned(plain.vt)) {
        return {false, bits};
    }
    const int width = ValueSize(plain.vt) * 8;
    // Moves the sign bit to the top and shifts back arithmetically to extend it. A VT_I1 byte 0xFF
    // becomes 0xFF00000000000000 and then -1, giving negative with magnitude 1.
    const std::int64_t value =
        width == 64 ? static_cast<std::int64_t>(bits)
                    : static_cast<std::int64_t>(bits << (64 - width)) >> (64 - width);
    // Negating in unsigned arithmetic keeps the 64-bit minimum defined: its magnitude comes out as
    // 0x8000000000000000, which a signed negation could not represent.
    return value < 0 ? CInteger{true, 0 - static_cast<std::uint64_t>(value)}
                     : CInteger{false, static_cast<std::uint64_t>(value)};
}

double ToDouble(const CInteger& value) {
    // A double has 53 bits of precision, so larger magnitudes may round: the VT_UI8 maximum
    // becomes exactly 2 to the 64th.
    const auto magnitude = static_cast<double>(value.magnitude);
    return value.negative ? -magnitude : magnitude;
}

// Rounds half to even, as automation does ("2.5" gives 2, "3.5" gives 4).
HRESULT RealToInteger(double real, CInteger& out) {
    constexpr double TWO_TO_64 = 18446744073709551616.0;
    constexpr double TWO_TO_63 = 9223372036854775808.0;
    // Rounding precedes the range checks, so 127.4 fits a VT_I1 as 127 while 127.5 becomes 128 and
    // overflows in ToInteger. The half-to-even result depends on the default floating-point
    // rounding mode being in force.
    const double rounded = std::nearbyint(real);
    // These bounds cover signed and unsigned 64-bit targets together, and ToInteger applies the
    // narrower limit afterwards. The upper bound is exclusive because 2 to the 64th itself would
    // not fit the cast below.
    if (!(rounded >= -TWO_TO_63 && rounded < TWO_TO_64)) {  // NaN fails here too
        return DISP_E_OVERFLOW;
    }
    out.negative = rounded < 0;
    out.magnitude = static_cast<std::uint64_t>(std::fabs(rounded));
    return S_OK;
}

HRESULT StringToInteger(BSTR text, CInteger& out) {
    varianttext::CNumber number;
    const ParseResult result =
        varianttext::ParseNumber(std::u16string_view(text, SysStringLen(text)), number);
    if (result != ParseResult::OK) {
        return result == ParseResult::OUT_OF_RANGE ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
    if (number.isInteger) {
        // Integer text bypasses double, so large 64-bit values keep all their digits. The sign is
        // dropped for zero so that "-0" is plain zero.
        out = {number.isNegative && number.magnitude != 0, number.magnitude};
        return S_OK;
    }
    return RealToInteger(number.real, out);
}

// Any source as an integer, before the range check of the target.
HRESULT SourceInteger(const VARIANT& plain, const CIntegerRange& target, CInteger& out) {
    switch (plain.vt) {
        case VT_EMPTY:
            out = {};
            return S_OK;
        case VT_BOOL:
            // True is -1; unsigned targets take its bit pattern (all ones), as automation does.
            out = plain.boolVal == 0        ? CInteger{}
                  : target.maxNegative != 0 ? CInteger{true, 1}
                                            : CInteger{false, target.maxPositive};
            return S_OK;
        case VT_R4:
            return RealToInteger(plain.fltVal, out);
        case VT_R8:
        case VT_DATE:
            return RealToInteger(plain.dblVal, out);
        case VT_BSTR:
            return StringToInteger(plain.bstrVal, out);
        default:
            if (IntegerRange(plain.vt) != nullptr) {
                out = ReadInteger(plain);
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToInteger(const VARIANT& plain, const CIntegerRange& target, VARIANT& out) {
    CInteger value;
    const HRESULT hr = SourceInteger(plain, target, value);
    if (FAILED(hr)) {
        return hr;
    }
    // The limit follows the sign: -128 fits VT_I1 but 128 does not, and -1 fails for an unsigned
    // type because 1 exceeds 0.
    if (value.magnitude > (value.negative ? target.maxNegative : target.maxPositive)) {
        return DISP_E_OVERFLOW;
    }
    // Two's complement by unsigned negation: -128 becomes 0xFFFFFFFFFFFFFF80, and a VT_I1 target
    // keeps the low byte 0x80. Clearing llVal first leaves the unused bytes zero.
    const std::uint64_t bits = value.negative ? 0 - value.magnitude : value.magnitude;
    out.vt = target.vt;
    out.llVal = 0;
    std::memcpy(&out.llVal, &bits, static_cast<std::size_t>(ValueSize(target.vt)));
    return S_OK;
}

// The target decides how text is read: as a date for VT_DATE, otherwise as a number. Since out can
// be written even when parsing fails, callers pass a local and discard it on error.
HRESULT StringToReal(BSTR text, VARTYPE target, double& out) {
    const std::u16string_view view(text, SysStringLen(text));
    ParseResult result = ParseResult::MISMATCH;
    if (target == VT_DATE) {
        result = varianttext::ParseDate(view, out);
    } else {
        varianttext::CNumber number;
        result = varianttext::ParseNumber(view, number);
        out = number.real;
    }
    if (result != ParseResult::OK) {
        return result == ParseResult::OUT_OF_RANGE ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// Gives the source as a double before any limit of the target is applied. The target matters only
// for strings. A date passes through as its day number, so date to real and back needs no
// arithmetic.
HRESULT SourceReal(const VARIANT& plain, VARTYPE target, double& out) {
    switch (plain.vt) {
        case VT_EMPTY:
            out = 0;
            return S_OK;
        case VT_BOOL:
            out = plain.boolVal != 0 ? -1.0 : 0.0;
            return S_OK;
        case VT_R4:
            out = plain.fltVal;
            return S_OK;
        case VT_R8:
        case VT_DATE:
            out = plain.dblVal;
            return S_OK;
        case VT_BSTR:
            return StringToReal(plain.bstrVal, target, out);
        default:
            if (IntegerRange(plain.vt) != nullptr) {
                out = ToDouble(ReadInteger(plain));
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToReal(const VARIANT& plain, VARTYPE target, VARIANT& out) {
    double value = 0;
    const HRESULT hr = SourceReal(plain, target, value);
    if (FAILED(hr)) {
        return hr;
    }
    if (target == VT_R4) {
        // Only finite values can overflow: 1e39 is refused, while infinity and NaN have float
        // forms and pass through.
        if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
            return DISP_E_OVERFLOW;
        }
        out.vt = VT_R4;
        out.llVal = 0;
        out.fltVal = static_cast<float>(value);
        return S_OK;
    }
    // A date must name a day of the automation range; -657434.5 is still 1 January 100.
    if (target == VT_DATE && !(value > FIRST_DATE_DAY - 1 && value < LAST_DATE_DAY + 1)) {
        return DISP_E_OVERFLOW;
    }
    out.vt = target;
    out.dblVal = value;
    return S_OK;
}

HRESULT ToBool(const VARIANT& plain, VARIANT& out) {
    bool value = false;
    if (plain.vt == VT_BSTR) {
        const std::u16string_view text(plain.bstrVal, SysStringLen(plain.bstrVal));
        // The boolean words are tried first, and text that ParseBool rejects gets a second chance
        // as a number. If that fails too, the error returned is the numeric one, so it may be an
        // overflow as well as a mismatch.
        if (varianttext::ParseBool(text, value) != ParseResult::OK) {
            double number = 0;
            const HRESULT hr = StringToReal(plain.bstrVal, VT_R8, number);
            if (FAILED(hr)) {
                return hr;
            }
            value = number != 0;
        }
    } else {
        double number = 0;
        // Reads through double and not through an integer, so 0.4 is True; rounding first would
        // have made it False.
        const HRESULT hr = SourceReal(plain, VT_R8, number);
        if (FAILED(hr)) {
            return hr;
        }
        value = number != 0;  // NaN counts as true, being non-zero
    }
    out.vt = VT_BOOL;
    out.llVal = 0;
    out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Expects text to arrive empty, because VT_EMPTY leaves it untouched to produce the empty string.
// Strings do not come here: ToString copies them directly.
HRESULT SourceText(const VARIANT& plain, std::u16string& text) {
    switch (plain.vt) {
        case VT_EMPTY:
            return S_OK;
        case VT_BOOL:
            text = plain.boolVal != 0 ? u"True" : u"False";
            return S_OK;
        case VT_R4:
            text = varianttext::FormatReal(plain.fltVal, 7);
            return S_OK;
        case VT_R8:
            text = varianttext::FormatReal(plain.dblVal, 15);
            return S_OK;
        case VT_DATE:
            return varianttext::FormatDate(plain.date, text) ? S_OK : DISP_E_OVERFLOW;
        default:
            if (IntegerRange(plain.vt) != nullptr) {
                const CInteger value = ReadInteger(plain);
                text = value.negative ? u"-" + varianttext::FormatUnsigned(value.magnitude)
                                      : varianttext::FormatUnsigned(value.magnitude);
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToString(const VARIANT& plain, VARIANT& out) {
    BSTR result = nullptr;
    if (plain.vt == VT_BSTR) {
        // Byte length kept, so embedded zeros and an odd byte count survive.
        result = SysAllocStringByteLen(reinterpret_cast<const char*>(plain.bstrVal),
                                       SysStringByteLen(plain.bstrVal));
    } else {
        std::u16string text;
        const HRESULT hr = SourceText(plain, text);
        if (FAILED(hr)) {
            return hr;
        }
        result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    // The allocation is checked before out is tagged, so out cannot become a VT_BSTR that holds a
    // failed result.
    if (result == nullptr) {
        return E_OUTOFMEMORY;
    }
    out.vt = VT_BSTR;
    out.bstrVal = result;
    return S_OK;
}

// Leaves out owning exactly one reference. A null object converts to a null of the target tag
// without any call.
HRESULT ToObject(const VARIANT& plain, VARTYPE target, VARIANT& out) {
    if (plain.vt != VT_DISPATCH && plain.vt != VT_UNKNOWN) {
        return DISP_E_TYPEMISMATCH;
    }
    IUnknown* object = plain.punkVal;
    void* result = nullptr;
    if (object != nullptr && plain.vt == target) {
        // The same tag needs no query, only a reference of its own for out. In the other branch
        // QueryInterface has already added one, so a second AddRef there would leak the object.
        object->AddRef();
        result = object;
    } else if (object != nullptr) {
        const IID& iid = target == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
        if (FAILED(object->QueryInterface(iid, &result)) || result == nullptr) {
            return DISP_E_TYPEMISMATCH;
        }
    }
    out.vt = target;
    out.byref = result;
    return S_OK;
}

// Copies the value of a by-reference variant of a scalar type into a plain one.
HRESULT ReadReference(const VARIANT& source, VARTYPE base, VARIANT& plain) {
    const int size = ValueSize(base);
    if (size <= 0) {
        return size < 0 ? DISP_E_BADVARTYPE : E_INVALIDARG;  // no references to EMPTY or NULL
    }
    // Zeroing first matters for narrow types: a referenced VT_I2 fills two bytes and the rest of
    // the value stays zero.
    plain = VARIANT{};
    plain.vt = base;
    std::memcpy(&plain.llVal, source.byref, static_cast<std::size_t>(size));
    return S_OK;
}

}  // namespace

// Also serves as the test for known tags: -1 means unknown, while 0 means known but without a
// value. A tag that still carries VT_BYREF matches no case and gives -1, so callers strip the flag
// first.
int ValueSize(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
            return 0;
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
        case VT_CY:
            return 8;
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return static_cast<int>(sizeof(void*));
        default:
            return -1;
    }
}

// The result is a shallow copy, valid only while the source and what it refers to stay unchanged.
// Whoever wants to keep it must copy the string or add a reference.
HRESULT Dereference(const VARIANT& source, VARIANT& plain) {
    if ((source.vt & VT_BYREF) == 0) {
        if (ValueSize(source.vt) < 0) {
            return DISP_E_BADVARTYPE;
        }
        plain = source;
        return S_OK;
    }
    const auto base = static_cast<VARTYPE>(source.vt & ~VT_BYREF);
    if (source.byref == nullptr) {
        return E_INVALIDARG;
    }
    if (base != VT_VARIANT) {
        return ReadReference(source, base, plain);
    }
    const VARIANT& inner = *source.pvarVal;
    // Only one level of variant reference is followed, so a cycle cannot loop.
    if (inner.vt == (VT_BYREF | VT_VARIANT)) {
        return E_INVALIDARG;
    }
    // The inner variant may itself be a reference; it gets the same null check as the outer one.
    return Dereference(inner, plain);
}

// Needs out to arrive initialised as empty: a VT_EMPTY target writes nothing, VT_NULL sets only
// the tag, and whatever out held before is not freed.
HRESULT Convert(const VARIANT& plain, VARTYPE vt, VARIANT& out) {
    if (const CIntegerRange* range = IntegerRange(vt)) {
        return ToInteger(plain, *range, out);
    }
    switch (vt) {
        case VT_EMPTY:
            return S_OK;
        case VT_NULL:
            if (plain.vt != VT_NULL) {
                return DISP_E_TYPEMISMATCH;
            }
            out.vt = VT_NULL;
            return S_OK;
        case VT_R4:
        case VT_R8:
        case VT_DATE:
            return ToReal(plain, vt, out);
        case VT_BOOL:
            return ToBool(plain, out);
        case VT_BSTR:
            return ToString(plain, out);
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return ToObject(plain, vt, out);
        default:
            // Separates a tag this code does not know from one it knows but has no conversion to,
            // such as VT_ERROR or VT_CY.
            return ValueSize(vt) < 0 ? DISP_E_BADVARTYPE : DISP_E_TYPEMISMATCH;
    }
}

}  // namespace corvelin::variant
