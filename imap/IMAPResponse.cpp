/*
 * Compares names and statuses without regard to case and turns atoms into 32-bit numbers.
 */
#include "imap/IMAPResponse.h"

#include "encoding/AsciiCase.h"
#include "encoding/DecimalNumber.h"

bool SIMAPValue::IsAtom(std::string_view name) const {
    return kind == Kind::Atom && corvelin::EqualsIgnoringCase(text, name);
}

bool SIMAPValue::ToNumber(std::uint32_t& number) const {
    // Ten digits at most, leading zeros counted: a longer atom is no number.
    std::uint64_t value = 0;
    // Ten digits can reach 9999999999, beyond the 4294967295 that 32 bits hold, hence the 64-bit
    // value and the range test before the cast. On failure number keeps its old value.
    if (kind != Kind::Atom || text.size() > 10 || !corvelin::ParseDigits(text, value) ||
        value > 0xFFFFFFFFu) {
        return false;
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

bool SIMAPResponse::HasStatus(std::string_view wanted) const {
    return corvelin::EqualsIgnoringCase(status, wanted);
}

bool SIMAPResponse::HasName(std::string_view wanted) const {
    return corvelin::EqualsIgnoringCase(name, wanted);
}
