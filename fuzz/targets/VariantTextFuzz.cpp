// The conversions from text: a text that converts to a type gives a value whose own text
// converts back to the same value (the text of a value is a fixed point), and a text that does
// not convert leaves the destination alone with a conversion error.
#include <cmath>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "platform/Bstr.h"
#include "platform/Variant.h"
#include "platform/VariantText.h"

namespace {

namespace vt = corvelin::varianttext;

std::u16string Units(BSTR text) {
    return text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

constexpr VARTYPE TYPES[] = {VT_I1,  VT_UI1, VT_I2,   VT_UI2, VT_I4, VT_UI4,  VT_I8,
                             VT_UI8, VT_INT, VT_UINT, VT_R4,  VT_R8, VT_DATE, VT_BOOL};

// The text of a value, then that text converted back to the value's type: the same text again.
void CheckTextIsFixedPoint(VARIANT& value, VARTYPE type) {
    VARIANT text;
    VariantInit(&text);
    FUZZ_CHECK(VariantChangeType(&text, &value, 0, VT_BSTR) == S_OK);
    VARIANT again;
    VariantInit(&again);
    FUZZ_CHECK(VariantChangeType(&again, &text, 0, type) == S_OK);
    VARIANT textAgain;
    VariantInit(&textAgain);
    FUZZ_CHECK(VariantChangeType(&textAgain, &again, 0, VT_BSTR) == S_OK);
    FUZZ_CHECK(Units(text.bstrVal) == Units(textAgain.bstrVal));
    VariantClear(&text);
    VariantClear(&again);
    VariantClear(&textAgain);
}

void CheckChangeType(const std::u16string& text, VARTYPE type) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 12345;
    const HRESULT hr = VariantChangeType(&value, &source, 0, type);
    if (hr == S_OK) {
        FUZZ_CHECK(value.vt == type);
        CheckTextIsFixedPoint(value, type);
    } else {
        FUZZ_CHECK(hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW);
        FUZZ_CHECK(value.vt == VT_I4 && value.lVal == 12345);
    }
    VariantClear(&value);
    VariantClear(&source);
}

// The parsers themselves: numbers and dates read back from their own text.
void CheckParsers(const std::u16string& text) {
    vt::CNumber number;
    if (vt::ParseNumber(text, number) == vt::ParseResult::OK) {
        FUZZ_CHECK(std::isfinite(number.real));
        const std::u16string formatted = vt::FormatReal(number.real, 15);
        vt::CNumber again;
        FUZZ_CHECK(vt::ParseNumber(formatted, again) == vt::ParseResult::OK);
        FUZZ_CHECK(vt::FormatReal(again.real, 15) == formatted);
        if (number.isInteger && !number.isNegative) {
            FUZZ_CHECK(vt::ParseNumber(vt::FormatUnsigned(number.magnitude), again) ==
                       vt::ParseResult::OK);
            FUZZ_CHECK(again.isInteger && again.magnitude == number.magnitude);
        }
    }
    DATE date = 0;
    if (vt::ParseDate(text, date) == vt::ParseResult::OK) {
        std::u16string formatted;
        FUZZ_CHECK(vt::FormatDate(date, formatted));
        DATE again = 0;
        FUZZ_CHECK(vt::ParseDate(formatted, again) == vt::ParseResult::OK);
        FUZZ_CHECK(again == date);
    }
}

}  // namespace

// The first byte picks the type and how the rest becomes text (one unit per byte, or two bytes
// per UTF-16 unit).
CORVELIN_FUZZ_TARGET(variant_text) {
    const std::uint8_t choice = corvelin::fuzz::TakeByte(input);
    const std::u16string text = (choice & 0x80) != 0 ? corvelin::fuzz::Utf16Units(input)
                                                     : corvelin::fuzz::WidenBytes(input);
    CheckParsers(text);
    CheckChangeType(text, TYPES[choice % std::size(TYPES)]);
}
