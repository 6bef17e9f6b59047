// A VARIANT that owns what it holds and frees it when it goes.
#pragma once

#include <string>
#include <string_view>

#include "corvelin/corvelin.h"

namespace corvelin::cli {

class COwnedVariant {
public:
    COwnedVariant() { VariantInit(&m_value); }
    explicit COwnedVariant(std::string_view text);  // VT_BSTR in the thread's code page
    explicit COwnedVariant(LONG number);            // VT_I4
    explicit COwnedVariant(IDispatch* object);      // VT_DISPATCH, AddRef'd
    // VT_BSTR of the characters that utf8 spells, for members that take characters rather than
    // bytes (the IMAP object writes its texts in UTF-8 or modified UTF-7 itself).
    static COwnedVariant FromUtf8(std::string_view utf8);
    ~COwnedVariant() { VariantClear(&m_value); }
    COwnedVariant(const COwnedVariant&) = delete;
    COwnedVariant& operator=(const COwnedVariant&) = delete;
    COwnedVariant(COwnedVariant&& other) noexcept;
    COwnedVariant& operator=(COwnedVariant&&) = delete;

    VARIANT* Get() { return &m_value; }
    // The value as narrow text (empty unless it converts to a string), as a number (0 unless it
    // converts), as an automation date (0 unless it converts).
    std::string Text() const;
    // A VT_BSTR's characters in UTF-8 (empty for anything else).
    std::string Utf8Text() const;
    LONG Number() const;
    DATE Date() const;
    // The object it holds (not AddRef'd), or null.
    IDispatch* Object() const;

private:
    VARIANT m_value{};
};

}  // namespace corvelin::cli
