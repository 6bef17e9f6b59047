// The texts of a loaded message as a caller whose code page is UTF-8 reads them.
//
// A received message keeps the bytes of its own charsets (the thread's code page 1252 hands each
// byte out as one character, and CharsetDecode converts them). A thread whose code page is UTF-8
// would read those bytes as UTF-8 and replace them for good, so for it the import also keeps
// each header text converted from its encoded words' charsets, and the charset of each body
// text. Either serves only while the member still holds what the import gave it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CReadableTexts {
public:
    enum Field { Sender, Subject, ReplyTo, To, Cc, Bcc, FIELD_COUNT };

    // Forgets everything: a message made anew.
    void Clear();
    // Keeps the UTF-8 form of a header text whose member reads as bytes.
    void KeepField(Field field, std::string bytes, std::string utf8);
    // Keeps the charset of the plain or the HTML text, and which text it was given for.
    void KeepBodyCharset(bool html, std::string charset, std::string_view text);

    // The UTF-8 form of the member's text, when it still reads as bytes; else null.
    const std::string* FieldAsUtf8(Field field, std::string_view bytes) const;
    // The charset to convert the plain or HTML text from, when it is still the loaded text and
    // needs converting (a charset other than UTF-8); else null.
    const std::string* BodyCharset(bool html, std::string_view text) const;

private:
    struct SField {
        std::string bytes;
        std::string utf8;
        bool kept = false;
    };
    // The text is known by its size and hash, so that no copy of a long body is kept.
    struct SBody {
        std::string charset;
        std::size_t size = 0;
        std::size_t hash = 0;
        bool kept = false;
    };

    SField m_fields[FIELD_COUNT];
    SBody m_bodies[2];
};
