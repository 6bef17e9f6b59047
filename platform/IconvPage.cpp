#include "platform/IconvPage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace corvelin::iconvpage {

namespace {

struct CodePageName {
    UINT codePage;
    const char* name;
};

constexpr CodePageName CODE_PAGES[] = {
    {437, "CP437"},
    {850, "CP850"},
    {852, "CP852"},
    {855, "CP855"},
    {857, "CP857"},
    {860, "CP860"},
    {861, "CP861"},
    {862, "CP862"},
    {863, "CP863"},
    {865, "CP865"},
    {866, "CP866"},
    {869, "CP869"},
    {874, "CP874"},
    {932, "CP932"},
    {936, "CP936"},
    {949, "CP949"},
    {950, "CP950"},
    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {20105, "ISO_646.IRV:1991"},
    {10000, "MACINTOSH"},
    {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},
    {20127, "US-ASCII"},
    {20866, "KOI8-R"},
    {20936, "GB2312"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28600, "ISO-8859-10"},
    {28601, "ISO-8859-11"},
    {28603, "ISO-8859-13"},
    {28604, "ISO-8859-14"},
    {28605, "ISO-8859-15"},
    {28606, "ISO-8859-16"},
    {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},
    {51932, "EUC-JP"},
    {51936, "GB2312"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {65000, "UTF-7"},
};

// The wide side is the host's own UTF-16, read and written as bytes.
const char* const WIDE = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t NO_DESCRIPTOR = reinterpret_cast<iconv_t>(-1);

// iconv descriptors carry shift state and are not safe to share between threads, so each thread
// keeps its own, opened on first use and closed when the thread ends.
class CDescriptorCache {
public:
    CDescriptorCache() = default;
    CDescriptorCache(const CDescriptorCache&) = delete;
    CDescriptorCache& operator=(const CDescriptorCache&) = delete;
    ~CDescriptorCache() {
        for (const Entry& entry : m_entries) {
            if (entry.descriptor != NO_DESCRIPTOR) {
                iconv_close(entry.descriptor);
            }
        }
    }

    // The descriptor for one direction, reset to its initial state; NO_DESCRIPTOR if none.
    iconv_t Get(UINT codePage, bool toWide) {
        for (const Entry& entry : m_entries) {
            if (entry.codePage == codePage && entry.toWide == toWide) {
                return Reset(entry.descriptor);
            }
        }
        // Room for the entry first: once the descriptor is open, nothing may throw before the
        // cache holds it, or it would never be closed.
        if (m_entries.size() == m_entries.capacity()) {
            m_entries.reserve(m_entries.empty() ? 8 : 2 * m_entries.size());
        }
        const char* name = CharsetOfCodePage(codePage);
        iconv_t descriptor = NO_DESCRIPTOR;
        if (name != nullptr) {
            descriptor = toWide ? iconv_open(WIDE, name) : iconv_open(name, WIDE);
        }
        m_entries.push_back({codePage, toWide, descriptor});
        return Reset(descriptor);
    }

private:
    struct Entry {
        UINT codePage;
        bool toWide;
        iconv_t descriptor;
    };

    static iconv_t Reset(iconv_t descriptor) {
        if (descriptor != NO_DESCRIPTOR) {
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        }
        return descriptor;
    }

    std::vector<Entry> m_entries;
};

thread_local CDescriptorCache t_descriptors;

constexpr std::size_t CHUNK = 4096;

void AppendUnits(const char* bytes, std::size_t count, std::u16string& out) {
    const std::size_t start = out.size();
    out.resize(start + count / sizeof(char16_t));
    std::memcpy(out.data() + start, bytes, count - count % sizeof(char16_t));
}

}  // namespace

const char* CharsetOfCodePage(UINT codePage) {
    for (const CodePageName& entry : CODE_PAGES) {
        if (entry.codePage == codePage) {
            return entry.name;
        }
    }
    return nullptr;
}

bool IsAvailable(UINT codePage) {
    return t_descriptors.Get(codePage, true) != NO_DESCRIPTOR &&
           t_descriptors.Get(codePage, false) != NO_DESCRIPTOR;
}

bool Decode(UINT codePage, std::string_view bytes, std::u16string& out, bool& invalid) {
    iconv_t descriptor = t_descriptors.Get(codePage, true);
    if (descriptor == NO_DESCRIPTOR) {
        return false;
    }
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool cutOff = false;
    alignas(char16_t) char buffer[CHUNK];
    for (;;) {
        char* outPos = buffer;
        std::size_t outLeft = sizeof(buffer);
        // Once the input is used up, the call without input gives what the page still holds:
        // 1255 and 1258 keep a base letter back in case a combining mark follows it.
        const bool flushing = inLeft == 0;
        const std::size_t result =
            iconv(descriptor, flushing ? nullptr : &in, &inLeft, &outPos, &outLeft);
        const int err = errno;
        AppendUnits(buffer, static_cast<std::size_t>(outPos - buffer), out);
        if (flushing && (result != static_cast<std::size_t>(-1) || err != E2BIG)) {
            if (cutOff) {
                out.push_back(0xFFFD);
            }
            return true;
        }
        if (result != static_cast<std::size_t>(-1) || err == E2BIG) {
            continue;
        }
        invalid = true;
        if (err != EILSEQ) {
            cutOff = true;  // EINVAL: a sequence cut off at the end of the input
            inLeft = 0;
            continue;
        }
        out.push_back(0xFFFD);
        ++in;
        --inLeft;
    }
}

namespace {

// Units of text at position that make one character iconv refused: a surrogate pair counts as
// one character.
std::size_t RefusedUnits(std::u16string_view text, std::size_t position) {
    const char16_t unit = text[position];
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && position + 1 < text.size() &&
                      text[position + 1] >= 0xDC00 && text[position + 1] <= 0xDFFF;
    return pair ? 2 : 1;
}

// Writes the default character in the initial shift state, so a stateful page (ISO-2022-JP)
// reads it as the ASCII character it is.
void AppendDefault(iconv_t descriptor, char defaultChar, std::string& out) {
    char buffer[64];
    char* outPos = buffer;
    std::size_t outLeft = sizeof(buffer);
    iconv(descriptor, nullptr, nullptr, &outPos, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPos - buffer));
    out.push_back(defaultChar);
}

}  // namespace

bool Encode(UINT codePage, std::u16string_view text, std::string& out, char defaultChar,
            bool& usedDefault) {
    iconv_t descriptor = t_descriptors.Get(codePage, false);
    if (descriptor == NO_DESCRIPTOR) {
        return false;
    }
    std::size_t position = 0;  // in units of text
    char buffer[CHUNK];
    for (;;) {
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data() + position));
        std::size_t inLeft = (text.size() - position) * sizeof(char16_t);
        char* outPos = buffer;
        std::size_t outLeft = sizeof(buffer);
        // With the input used up, the call without input returns to the initial shift state.
        const std::size_t result =
            iconv(descriptor, inLeft > 0 ? &in : nullptr, &inLeft, &outPos, &outLeft);
        const int err = errno;
        out.append(buffer, static_cast<std::size_t>(outPos - buffer));
        const bool finished = position == text.size();
        position = text.size() - inLeft / sizeof(char16_t);
        if (finished) {
            return true;
        }
        if (result != static_cast<std::size_t>(-1) || err == E2BIG) {
            continue;
        }
        AppendDefault(descriptor, defaultChar, out);
        usedDefault = true;
        position += RefusedUnits(text, position);  // EINVAL: a high surrogate at the end
    }
}

}  // namespace corvelin::iconvpage
