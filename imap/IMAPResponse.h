// One server response of IMAP (RFC 3501 §7, RFC 9051 §7) as the parser gives it: its kind, the
// tag, and either the status with its response code and text, or the data: an optional number
// ("* 3 EXISTS"), the response name and the values that follow it.
//
// Text and values are views into the bytes the response was parsed from (a literal's bytes
// stay where they arrived, so a message body is never copied), except quoted strings with
// escapes, whose unescaped form the response holds itself. The bytes must outlive the response.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct SIMAPValue {
    enum class Kind { Atom, Quoted, Literal, Nil, List };

    Kind kind = Kind::Atom;
    std::string_view text;          // an atom, a string's bytes; empty for NIL and lists
    std::vector<SIMAPValue> items;  // a list's values

    // An atom equal to name, without regard to case (names and flags are case-insensitive).
    bool IsAtom(std::string_view name) const;
    // A string: quoted, a literal, or an atom where an astring may stand (RFC 3501 §9).
    bool IsString() const {
        return kind == Kind::Quoted || kind == Kind::Literal || kind == Kind::Atom;
    }
    // An atom of decimal digits that fits 32 bits (RFC 3501 §9 number, nz-number).
    bool ToNumber(std::uint32_t& number) const;
};

struct SIMAPResponse {
    enum class Kind { Tagged, Untagged, Continuation };

    Kind kind = Kind::Untagged;
    std::string_view tag;  // a tagged response's tag
    // A status response (OK, NO, BAD, BYE, PREAUTH; RFC 3501 §7.1): its status in the server's
    // case, the response code without its brackets ("UIDVALIDITY 3857529045"), and the text.
    // A continuation request has only the text.
    std::string_view status;
    std::string_view code;
    std::string_view text;
    // A data response: "* 3 EXISTS" has number 3 and name "EXISTS"; "* LIST (...) ..." has no
    // number, name "LIST" and the values after it.
    bool hasNumber = false;
    std::uint32_t number = 0;
    std::string_view name;
    std::vector<SIMAPValue> values;
    // The whole response as received, its last CR LF included.
    std::string_view bytes;

    bool IsStatus() const { return !status.empty(); }
    bool HasStatus(std::string_view wanted) const;
    bool HasName(std::string_view wanted) const;

    // Where unescaped quoted strings live (a deque: its elements never move).
    std::deque<std::string> unescaped;
};
