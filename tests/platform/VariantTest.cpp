/*
 * Exercises conversion, copying and clearing of VARIANT values: numbers, booleans, text, dates,
 * references and objects. Most conversions are rows of a table that one helper runs through
 * VariantChangeType, checking the result code and then the value. The rows are made by small
 * functions that return a self-clearing variant, so a table owns its strings. Plain VARIANTs
 * appear where a test sets up a reference or an unknown tag, which own nothing. Objects are
 * represented by a fake whose reference count the test can read.
 */
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/Bstr.h"
#include "platform/Unknown.h"

namespace {

// A variant that clears itself; copies are deep.
struct CVar : VARIANT {
    CVar() { VariantInit(this); }
    // Begins as an empty variant because VariantCopy replaces what its destination holds and so
    // needs a valid tag there. A constructor cannot use a fatal ASSERT, so a failed copy is only
    // recorded.
    CVar(const CVar& other) : CVar() { EXPECT_EQ(VariantCopy(this, &other), S_OK); }
    // The built-in assignment would copy the members as they are and leave two variants freeing
    // the same string.
    CVar& operator=(const CVar&) = delete;
    ~CVar() { VariantClear(this); }
};

// Starts from an initialised variant, sets the tag and lets the setter fill in the value. The
// setter must write the union member that belongs to vt, because clearing and comparing go by the
// tag.
template <typename Setter>
CVar Make(VARTYPE vt, Setter set) {
    CVar v;
    v.vt = vt;
    set(v);
    return v;
}
CVar Empty() {
    return CVar();
}
CVar Null() {
    return Make(VT_NULL, [](CVar&) {});
}
CVar I2(SHORT x) {
    return Make(VT_I2, [x](CVar& v) { v.iVal = x; });
}
CVar I4(LONG x) {
    return Make(VT_I4, [x](CVar& v) { v.lVal = x; });
}
CVar Int(INT x) {
    return Make(VT_INT, [x](CVar& v) { v.intVal = x; });
}
CVar UInt(UINT x) {
    return Make(VT_UINT, [x](CVar& v) { v.uintVal = x; });
}
CVar UI1(BYTE x) {
    return Make(VT_UI1, [x](CVar& v) { v.bVal = x; });
}
CVar UI4(ULONG x) {
    return Make(VT_UI4, [x](CVar& v) { v.ulVal = x; });
}
CVar I8(LONGLONG x) {
    return Make(VT_I8, [x](CVar& v) { v.llVal = x; });
}
CVar UI8(ULONGLONG x) {
    return Make(VT_UI8, [x](CVar& v) { v.ullVal = x; });
}
CVar R4(float x) {
    return Make(VT_R4, [x](CVar& v) { v.fltVal = x; });
}
CVar R8(double x) {
    return Make(VT_R8, [x](CVar& v) { v.dblVal = x; });
}
CVar Date(double x) {
    return Make(VT_DATE, [x](CVar& v) { v.date = x; });
}
CVar Bool(bool x) {
    // VARIANT_TRUE is -1, with all 16 bits set; storing a plain 1 would not compare equal to it.
    return Make(VT_BOOL, [x](CVar& v) { v.boolVal = x ? VARIANT_TRUE : 0; });
}
CVar Str(const std::u16string& x) {
    // The length is passed along, so zeros inside the text survive. Capturing x by reference is
    // fine because Make calls the setter before it returns.
    return Make(VT_BSTR, [&x](CVar& v) {
        v.bstrVal = SysAllocStringLen(x.data(), static_cast<UINT>(x.size()));
    });
}

// Same tag and same value; reals compare exactly, strings by their whole length.
::testing::AssertionResult SameValue(const VARIANT& actual, const VARIANT& expected) {
    // Tags are compared first, since the tag decides which member of the union may be read from
    // both sides.
    if (actual.vt != expected.vt) {
        return ::testing::AssertionFailure() << "vt " << actual.vt << " != " << expected.vt;
    }
    bool same = true;
    switch (actual.vt) {
        case VT_BSTR:
            same = std::u16string(actual.bstrVal, SysStringLen(actual.bstrVal)) ==
                   std::u16string(expected.bstrVal, SysStringLen(expected.bstrVal));
            break;
        case VT_R4:
            same = actual.fltVal == expected.fltVal;
            break;
        // A DATE is stored as a double, so both tags can be read through dblVal.
        case VT_R8:
        case VT_DATE:
            same = actual.dblVal == expected.dblVal;
            break;
        // Neither tag carries a value, so equal tags are enough.
        case VT_EMPTY:
        case VT_NULL:
            break;
        default:
            // Compares all 64 bits of the union, also for narrow types. A VT_I2 result therefore
            // matches only if the bytes beyond its 16 bits agree with those of the expected
            // variant.
            same = actual.llVal == expected.llVal;
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    std::string text = "value differs";
    if (actual.vt == VT_BSTR) {
        text += ": got \"";
        for (UINT i = 0; i < SysStringLen(actual.bstrVal); ++i) {
            // Cuts each UTF-16 unit down to one char, which is readable for ASCII and affects only
            // the failure message, not the comparison.
            text.push_back(static_cast<char>(actual.bstrVal[i]));
        }
        text += "\"";
    } else if (actual.vt == VT_R8 || actual.vt == VT_DATE) {
        text += ": got " + std::to_string(actual.dblVal);
    } else {
        text += ": got " + std::to_string(actual.llVal);
    }
    return ::testing::AssertionFailure() << text;
}

// One conversion to try. expected counts only when hr is S_OK; failing rows leave it empty with
// {}.
struct CConversionCase {
    const char* name;
    CVar source;
    VARTYPE target;
    HRESULT hr;
    CVar expected;
};

// A failing row does not stop the table; its name in the message tells which one it was. Each row
// gets a fresh result, so nothing carries over from the row before.
void RunCases(const std::vector<CConversionCase>& cases) {
    for (const CConversionCase& c : cases) {
        CVar result;
        EXPECT_EQ(VariantChangeType(&result, &c.source, 0, c.target), c.hr) << c.name;
        if (c.hr == S_OK) {
            EXPECT_TRUE(SameValue(result, c.expected)) << c.name;
        } else {
            // The result was empty before the call, so it must still be empty after a conversion
            // that failed.
            EXPECT_EQ(result.vt, VT_EMPTY) << c.name;
        }
    }
}

constexpr HRESULT MISMATCH = DISP_E_TYPEMISMATCH;
// The trailing underscore keeps clear of the OVERFLOW macro that some versions of math.h define.
constexpr HRESULT OVERFLOW_ = DISP_E_OVERFLOW;

// Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is checked after
// rounding: 2147483647.4 becomes 2147483647 and fits an I4, while 2147483647.5 is a tie that goes
// to 2147483648 and overflows. NaN counts as overflow too. Empty converts as zero, but null has no
// value to convert and is a mismatch.
TEST(VariantTest, NumbersConvertWithRangeChecksAndEvenRounding) {
    RunCases({
        {"I4 to I2", I4(-32768), VT_I2, S_OK, I2(-32768)},
        {"I4 beyond I2", I4(70000), VT_I2, OVERFLOW_, {}},
        {"negative to UI4", I2(-1), VT_UI4, OVERFLOW_, {}},
        {"UI4 max to I4", UI4(0xFFFFFFFFu), VT_I4, OVERFLOW_, {}},
        {"UI4 max to I8", UI4(0xFFFFFFFFu), VT_I8, S_OK, I8(4294967295LL)},
        {"UI8 max to I8", UI8(~0ull), VT_I8, OVERFLOW_, {}},
        {"I8 min to R8", I8(std::numeric_limits<LONGLONG>::min()), VT_R8, S_OK,
         R8(-9223372036854775808.0)},
        {"UI1 to I4", UI1(255), VT_I4, S_OK, I4(255)},
        {"INT to UINT", Int(5), VT_UINT, S_OK, UInt(5)},
        {"2.5 rounds to even", R8(2.5), VT_I4, S_OK, I4(2)},
        {"3.5 rounds to even", R8(3.5), VT_I4, S_OK, I4(4)},
        {"-2.5 rounds to even", R8(-2.5), VT_I4, S_OK, I4(-2)},
        {"rounds into range", R8(2147483647.4), VT_I4, S_OK, I4(2147483647)},
        {"rounds out of range", R8(2147483647.5), VT_I4, OVERFLOW_, {}},
        {"NaN to integer", R8(std::nan("")), VT_I4, OVERFLOW_, {}},
        {"R8 beyond R4", R8(1e39), VT_R4, OVERFLOW_, {}},
        {"R8 to R4", R8(0.1), VT_R4, S_OK, R4(0.1f)},
        {"R8 to DATE", I4(37798), VT_DATE, S_OK, Date(37798.0)},
        {"beyond the date range", R8(3e6), VT_DATE, OVERFLOW_, {}},
        {"DATE to R8", Date(-1.25), VT_R8, S_OK, R8(-1.25)},
        {"empty to I4", Empty(), VT_I4, S_OK, I4(0)},
        {"null to I4", Null(), VT_I4, MISMATCH, {}},
    });
}

// True is -1 as a number. For UI1 that becomes 255, the low byte of -1, and not the overflow that
// an I2 of -1 gives for an unsigned target. Text is accepted as true or false in any of the tested
// spellings, with spaces around it ignored, or as a number, where anything but zero is true; "yes"
// is neither.
TEST(VariantTest, BooleansAreMinusOneAndZeroOrTrueAndFalse) {
    RunCases({
        {"true to I2", Bool(true), VT_I2, S_OK, I2(-1)},
        {"true to UI1", Bool(true), VT_UI1, S_OK, UI1(255)},
        {"true to R8", Bool(true), VT_R8, S_OK, R8(-1.0)},
        {"false to I4", Bool(false), VT_I4, S_OK, I4(0)},
        {"true to BSTR", Bool(true), VT_BSTR, S_OK, Str(u"True")},
        {"false to BSTR", Bool(false), VT_BSTR, S_OK, Str(u"False")},
        {"number to BOOL", I4(2), VT_BOOL, S_OK, Bool(true)},
        {"zero to BOOL", R8(0.0), VT_BOOL, S_OK, Bool(false)},
        {"\"true\"", Str(u"true"), VT_BOOL, S_OK, Bool(true)},
        {"\" FALSE \"", Str(u" FALSE "), VT_BOOL, S_OK, Bool(false)},
        {"\"0\"", Str(u"0"), VT_BOOL, S_OK, Bool(false)},
        {"\"-1\"", Str(u"-1"), VT_BOOL, S_OK, Bool(true)},
        {"\"yes\"", Str(u"yes"), VT_BOOL, MISMATCH, {}},
        {"empty to BOOL", Empty(), VT_BOOL, S_OK, Bool(false)},
    });
}

// The two exact rows need all 64 bits: a detour through a double, with its 53-bit mantissa, would
// round 18446744073709551615. A well-formed number that is too large overflows, one too small for
// a double becomes 0, and text that is not wholly a number is a mismatch. That includes "inf" and
// digits outside ASCII.
TEST(VariantTest, StringsParseAsNumbersInTheCLocale) {
    RunCases({
        {"spaces", Str(u" 42 "), VT_I4, S_OK, I4(42)},
        {"minus", Str(u"-7"), VT_I2, S_OK, I2(-7)},
        {"plus", Str(u"+3"), VT_UI1, S_OK, UI1(3)},
        {"exponent", Str(u"1.5e2"), VT_I4, S_OK, I4(150)},
        {"fraction rounds", Str(u"2.5"), VT_I4, S_OK, I4(2)},
        {"fraction to R8", Str(u"0.125"), VT_R8, S_OK, R8(0.125)},
        {"UI8 max exact", Str(u"18446744073709551615"), VT_UI8, S_OK, UI8(~0ull)},
        {"I8 min exact", Str(u"-9223372036854775808"), VT_I8, S_OK,
         I8(std::numeric_limits<LONGLONG>::min())},
        {"beyond I8", Str(u"99999999999999999999"), VT_I8, OVERFLOW_, {}},
        {"beyond I4", Str(u"2147483648"), VT_I4, OVERFLOW_, {}},
        {"beyond R8", Str(u"1e999"), VT_R8, OVERFLOW_, {}},
        {"below R8", Str(u"1e-999"), VT_R8, S_OK, R8(0.0)},
        {"decimal comma", Str(u"3,5"), VT_R8, MISMATCH, {}},
        {"trailing letters", Str(u"12abc"), VT_I4, MISMATCH, {}},
        {"sign alone", Str(u"-"), VT_I4, MISMATCH, {}},
        {"empty text", Str(u""), VT_I4, MISMATCH, {}},
        {"infinity", Str(u"inf"), VT_R8, MISMATCH, {}},
        {"non-ASCII digit", Str(u"\u0661"), VT_I4, MISMATCH, {}},
    });
}

TEST(VariantTest, ExponentsBeyondAnIntAreWeighedAgainstLongMantissas) {
    // Over a million leading zeros after the point: the exponent still makes the value huge.
    const std::u16string zeros(1500000, u'0');
    // The first two exponents do not even fit in 64 bits. The third is the largest signed 64-bit
    // value, and adding the 1500000 further digits before the exponent would push a plain 64-bit
    // sum past its end. In "tiny" the digits make the number larger, but nowhere near enough to
    // outweigh the exponent.
    RunCases({
        {"huge", Str(u"0." + zeros + u"1e99999999999999999999"), VT_R8, OVERFLOW_, {}},
        {"tiny", Str(u"1" + zeros + u"e-99999999999999999999"), VT_R8, S_OK, R8(0.0)},
        {"near the 64-bit limit",
         Str(u"9" + zeros + u"e9223372036854775807"),
         VT_R8,
         OVERFLOW_,
         {}},
    });
}

// Doubles are written with up to 15 significant digits, so one third ends after 15 threes. An R4
// gets fewer: 0.1f must read "0.1", not the digits that appear when it is widened to a double. In
// a negative date the whole part counts days back from 1899-12-30 while the fraction still runs
// forward from midnight: -1.25 is one day back, at 06:00.
TEST(VariantTest, NumbersAndDatesFormatAsText) {
    RunCases({
        {"I4", I4(-5), VT_BSTR, S_OK, Str(u"-5")},
        {"I8 min", I8(std::numeric_limits<LONGLONG>::min()), VT_BSTR, S_OK,
         Str(u"-9223372036854775808")},
        {"UI8 max", UI8(~0ull), VT_BSTR, S_OK, Str(u"18446744073709551615")},
        {"R8 tenth", R8(0.1), VT_BSTR, S_OK, Str(u"0.1")},
        {"R8 third", R8(1.0 / 3), VT_BSTR, S_OK, Str(u"0.333333333333333")},
        {"R8 large", R8(1e20), VT_BSTR, S_OK, Str(u"1E+20")},
        {"R8 negative zero", R8(-0.0), VT_BSTR, S_OK, Str(u"0")},
        {"R4 tenth", R4(0.1f), VT_BSTR, S_OK, Str(u"0.1")},
        {"empty", Empty(), VT_BSTR, S_OK, Str(u"")},
        {"null", Null(), VT_BSTR, MISMATCH, {}},
        {"date", Date(37798.5), VT_BSTR, S_OK, Str(u"2003-06-26 12:00:00")},
        {"negative date", Date(-1.25), VT_BSTR, S_OK, Str(u"1899-12-29 06:00:00")},
        {"date out of range", Date(3e6), VT_BSTR, OVERFLOW_, {}},
    });
}

// The same day numbers as in the formatting test, read the other way: 06:00 is a quarter of a day,
// so 37798.25. A time without a date falls on day 0. An impossible day is refused and not carried
// over into March.
TEST(VariantTest, IsoTextConvertsToDates) {
    RunCases({
        {"date and time", Str(u"2003-06-26 12:00:00"), VT_DATE, S_OK, Date(37798.5)},
        {"date only", Str(u"2003-06-26"), VT_DATE, S_OK, Date(37798.0)},
        {"T and no seconds", Str(u"2003-06-26T06:00"), VT_DATE, S_OK, Date(37798.25)},
        {"time only", Str(u"12:00:00"), VT_DATE, S_OK, Date(0.5)},
        {"before 1899", Str(u"1899-12-29 06:00:00"), VT_DATE, S_OK, Date(-1.25)},
        {"impossible day", Str(u"2003-02-30"), VT_DATE, MISMATCH, {}},
        {"other layout", Str(u"26/06/2003"), VT_DATE, MISMATCH, {}},
        {"trailing text", Str(u"2003-06-26 12:00:00 x"), VT_DATE, MISMATCH, {}},
    });
}

TEST(VariantTest, TagsWithoutConversionFail) {
    // Converting to VT_EMPTY succeeds and drops the value. A known tag that the value cannot be
    // converted to is a mismatch, while a tag that is not known at all gets its own error code.
    RunCases({
        {"to EMPTY", I4(5), VT_EMPTY, S_OK, {}},
        {"null to null", Null(), VT_NULL, S_OK, Null()},
        {"I4 to null", I4(5), VT_NULL, MISMATCH, {}},
        {"I4 to DISPATCH", I4(5), VT_DISPATCH, MISMATCH, {}},
        {"to CY", I4(5), VT_CY, MISMATCH, {}},
        {"unknown target", I4(5), 0x7F, DISP_E_BADVARTYPE, {}},
    });
    CVar result;
    const CVar source = I4(1);
    // A reference is accepted as a source but not as a target, since a conversion has no storage
    // for it to refer to.
    EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(nullptr, &source, 0, VT_I4), E_INVALIDARG);
    // Only the tag is set, so it has to be refused before the value is read. A CVar would also try
    // to clear this tag in its destructor.
    VARIANT unknown;
    unknown.vt = 0x7F;
    EXPECT_EQ(VariantChangeType(&result, &unknown, 0, VT_I4), DISP_E_BADVARTYPE);
}

TEST(VariantTest, ByReferenceSourcesAreReadThroughTheirReference) {
    LONG number = 7;
    BSTR text = SysAllocString(u"12");
    CVar inner = I2(-3);
    CVar holder = Str(u"40");

    // Plain variants that borrow what they point at. The referents belong to the locals above,
    // which must outlive the conversions.
    VARIANT refs[4];
    refs[0].vt = VT_BYREF | VT_I4;
    refs[0].plVal = &number;
    refs[1].vt = VT_BYREF | VT_BSTR;
    refs[1].pbstrVal = &text;
    refs[2].vt = VT_BYREF | VT_VARIANT;
    refs[2].pvarVal = &holder;
    // The longest chain that is accepted: refs[3] points at a variant that is itself a reference,
    // and that one points at the number -3.
    VARIANT innerRef;
    innerRef.vt = VT_BYREF | VT_I2;
    innerRef.piVal = &inner.iVal;
    refs[3].vt = VT_BYREF | VT_VARIANT;
    refs[3].pvarVal = &innerRef;
    const LONG expected[] = {7, 12, 40, -3};
    for (int i = 0; i < 4; ++i) {
        CVar result;
        ASSERT_EQ(VariantChangeType(&result, &refs[i], 0, VT_I4), S_OK) << i;
        EXPECT_EQ(result.lVal, expected[i]) << i;
        // Clearing a reference leaves the referent alone.
        EXPECT_EQ(VariantClear(&refs[i]), S_OK);
        EXPECT_EQ(refs[i].vt, VT_EMPTY);
    }
    EXPECT_EQ(std::u16string(text), u"12");
    EXPECT_EQ(std::u16string(holder.bstrVal), u"40");

    VARIANT nested;
    nested.vt = VT_BYREF | VT_VARIANT;
    nested.pvarVal = &refs[2];
    // The loop has cleared refs[2], so it is set up again. nested now leads to a second VT_BYREF |
    // VT_VARIANT before it reaches holder. A variant reference may lead to a reference to a plain
    // value, as refs[3] did, but not to another variant reference.
    refs[2].vt = VT_BYREF | VT_VARIANT;
    refs[2].pvarVal = &holder;
    CVar result;
    EXPECT_EQ(VariantChangeType(&result, &nested, 0, VT_I4), E_INVALIDARG);

    SysFreeString(text);
}

TEST(VariantTest, NullReferencesAreRefusedAtEitherLevel) {
    VARIANT nullI4;
    nullI4.vt = VT_BYREF | VT_I4;
    nullI4.plVal = nullptr;
    VARIANT toNullI4;
    toNullI4.vt = VT_BYREF | VT_VARIANT;
    toNullI4.pvarVal = &nullI4;
    VARIANT nullBstr;
    nullBstr.vt = VT_BYREF | VT_BSTR;
    nullBstr.pbstrVal = nullptr;
    VARIANT toNullBstr;
    toNullBstr.vt = VT_BYREF | VT_VARIANT;
    toNullBstr.pvarVal = &nullBstr;
    // The last two sources hide the null one step further down, where a check of the outer pointer
    // alone would miss it.
    for (const VARIANT* source : {&nullI4, &toNullI4, &toNullBstr}) {
        // Starts with a value so that the checks below can show that both calls leave the tag and
        // the number alone when they fail.
        CVar result = I4(5);
        EXPECT_EQ(VariantChangeType(&result, source, 0, VT_I4), E_INVALIDARG);
        EXPECT_EQ(VariantCopyInd(&result, source), E_INVALIDARG);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, 5);
    }
}

TEST(VariantTest, DestinationMayBeTheSource) {
    CVar v = Str(u"42");
    // The string has to be read before the destination is cleared, because here they are the same
    // variant. The later calls repeat this with a number as the source and with a tag that does
    // not change.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_TRUE(SameValue(v, I4(42)));
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(SameValue(v, Str(u"42")));
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(SameValue(v, Str(u"42")));

    // The destination may also be what a by-reference source points at.
    VARIANT ref;
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &v;
    // ref is not the destination itself but leads to it, so comparing the two addresses is not
    // enough to notice the overlap.
    ASSERT_EQ(VariantChangeType(&v, &ref, 0, VT_R8), S_OK);
    EXPECT_TRUE(SameValue(v, R8(42.0)));
}

TEST(VariantTest, FailedConversionLeavesTheDestination) {
    CVar destination = Str(u"keep");
    const CVar source = Str(u"abc");
    // The old string may be given up only once the conversion has succeeded.
    EXPECT_EQ(VariantChangeType(&destination, &source, 0, VT_I4), MISMATCH);
    EXPECT_TRUE(SameValue(destination, Str(u"keep")));
}

TEST(VariantTest, CopyIsDeepAndKeepsTheByteLength) {
    CVar source;
    source.vt = VT_BSTR;
    // Five bytes, with a zero as the second, make two and a half UTF-16 units. A copy that went by
    // SysStringLen would keep only 4 bytes, and one that stopped at a zero could lose more.
    source.bstrVal = SysAllocStringByteLen("a\0bcd", 5);
    CVar copy = I4(1);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 5u);
    EXPECT_EQ(std::memcmp(copy.bstrVal, "a\0bcd", 5), 0);
    // Copying a variant onto itself must succeed; clearing the destination first would destroy the
    // source.
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);

    LONG number = 9;
    VARIANT ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &number;
    // VariantCopy duplicates the reference, so both variants point at number. VariantCopyInd below
    // follows it and stores the 9 itself.
    ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_BYREF | VT_I4);
    EXPECT_EQ(copy.plVal, &number);
    ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
    EXPECT_TRUE(SameValue(copy, I4(9)));

    VARIANT bad;
    bad.vt = 0x7F;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    // The unknown tag must be noticed before the destination is cleared: copy still holds the 9
    // from the step above.
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
    EXPECT_TRUE(SameValue(copy, I4(9)));
}

// --- Objects

// A counted object that answers IDispatch only when asked to.
class CFakeObject : public IDispatch {
public:
    explicit CFakeObject(bool dispatch) : m_dispatch(dispatch) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        // Refusing IDispatch here, although the class implements it, lets one class play both
        // kinds of object.
        if (riid == IID_IUnknown || (m_dispatch && riid == IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Does not delete at zero, since the tests keep these objects on the stack and only read the
    // count.
    ULONG Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // Starts at 1 for the test's own reference, so that is the value to expect once all variants
    // are gone.
    ULONG m_refs = 1;

private:
    bool m_dispatch = false;
};

TEST(VariantTest, ObjectsConvertThroughQueryInterfaceAndAreCounted) {
    CFakeObject object(true);
    {
        CVar unknown;
        unknown.vt = VT_UNKNOWN;
        unknown.punkVal = &object;
        // The pointer was stored directly, without a call that counts it, while the destructor of
        // the variant will release it.
        object.AddRef();
        CVar dispatch;
        ASSERT_EQ(VariantChangeType(&dispatch, &unknown, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(dispatch.pdispVal, static_cast<IDispatch*>(&object));
        CVar copy;
        ASSERT_EQ(VariantCopy(&copy, &dispatch), S_OK);
        CVar back;
        ASSERT_EQ(VariantChangeType(&back, &copy, 0, VT_UNKNOWN), S_OK);
        // One reference for the test and one for each of unknown, dispatch, copy and back. Leaving
        // the block must bring the count back to 1.
        EXPECT_EQ(object.m_refs, 5u);
        CVar text;
        EXPECT_EQ(VariantChangeType(&text, &copy, 0, VT_BSTR), MISMATCH);
    }
    EXPECT_EQ(object.m_refs, 1u);

    // Declared before the variants, which are destroyed first and release their references while
    // the object still exists.
    CFakeObject plain(false);
    CVar unknown;
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = &plain;
    plain.AddRef();
    CVar dispatch;
    EXPECT_EQ(VariantChangeType(&dispatch, &unknown, 0, VT_DISPATCH), MISMATCH);
    // The test's own reference and the one held by unknown; the refused query must not leave a
    // third.
    EXPECT_EQ(plain.m_refs, 2u);

    CVar nothing;
    nothing.vt = VT_DISPATCH;
    nothing.pdispVal = nullptr;
    // A null object pointer has nothing to query, so the conversion succeeds and just changes the
    // tag.
    ASSERT_EQ(VariantChangeType(&dispatch, &nothing, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(dispatch.vt, VT_UNKNOWN);
    EXPECT_EQ(dispatch.punkVal, nullptr);
}

}  // namespace
