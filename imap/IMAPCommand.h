// One IMAP command as it goes on the wire (RFC 3501 §2.2.1, §4): the tag, the command and its
// arguments, split where a literal is sent. A string argument goes as an atom, as a quoted
// string, or as a literal when it holds bytes a quoted string cannot carry (8-bit bytes and
// controls); with LITERAL+ (RFC 7888) its literal is announced "{n+}" and sent without waiting
// for the server's continuation request.
//
// CR, LF and the zero byte have no place in an argument outside a literal: they would end the
// line early and let the rest travel as a command of its own. A command given one is refused
// (Valid false) and must not be sent. The bytes are cleared when the command goes, since an
// argument may be a password.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/LineTransport.h"

class CIMAPCommand {
public:
    // A piece to send: text, then (unless it is the last) the bytes of a literal announced at
    // its end. Secret stretches of the text are hidden from the trace.
    struct SSegment {
        std::string text;
        std::vector<CLineTransport::SHidden> hidden;
        std::string literal;
        bool secretLiteral = false;
        bool hasLiteral = false;
    };

    // tag and command (such as "A0001" and "UID FETCH"), both atoms.
    CIMAPCommand(std::string_view tag, std::string_view command, bool literalPlus = false);
    ~CIMAPCommand();
    CIMAPCommand(const CIMAPCommand&) = delete;
    CIMAPCommand& operator=(const CIMAPCommand&) = delete;

    // Appends a space and text as it stands (a number, a sequence set, a list of items); secret
    // hides it from the trace (an initial SASL response).
    CIMAPCommand& Raw(std::string_view text, bool secret = false);
    // Appends a space and bytes as an astring: an atom when it is one, a quoted string when
    // it fits one, else a literal. secret hides it from the trace.
    CIMAPCommand& String(std::string_view bytes, bool secret = false);
    // Appends a space and bytes as a literal, whatever they hold (a message for APPEND).
    CIMAPCommand& Literal(std::string_view bytes, bool secret = false);
    // Appends a space and the criteria of a SEARCH as they are written, except that a quoted
    // string or a word that holds 8-bit bytes goes as a literal (RFC 3501 §6.4.4).
    CIMAPCommand& SearchCriteria(std::string_view criteria);

    // Whether no argument was refused; Failure says which rule one broke.
    bool Valid() const { return m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }
    const std::string& Tag() const { return m_tag; }
    bool LiteralPlus() const { return m_literalPlus; }
    // The pieces, the last one ending in CR LF. Only for a valid command.
    const std::vector<SSegment>& Segments();

    // Whether bytes hold a byte that is not 7-bit ASCII.
    static bool HasEightBit(std::string_view bytes);

private:
    bool Refuse(std::string_view bytes);
    void StartLiteral(std::string_view bytes, bool secret);
    SSegment& Current() { return m_segments.back(); }

    std::string m_tag;
    bool m_literalPlus = false;
    bool m_finished = false;
    std::string m_failure;
    std::vector<SSegment> m_segments;
};
