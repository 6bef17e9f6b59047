/*
 * Turns library text into an STypeLibData tree, with one pass over the lines and a second over the
 * names left open. ParseTypeLibText feeds each line to CParser::Line, which checks the magic first
 * and later hands the split record to the handler for its first field. Handlers append to the
 * output, and member, implements and constant records attach to the last type added. Type names
 * are queued with indexes as they are read, so Finish must run after the last line to turn them
 * into references. The first false ends the parse and leaves the output partly filled.
 */
#include "platform/TypeLibText.h"

#include <charconv>
#include <limits>
#include <optional>
#include <unordered_map>

#include "platform/ObjectRuntime.h"

namespace corvelin {
namespace {

constexpr std::string_view MAGIC = "CVTLB1";
// IUnknown's three and IDispatch's four functions precede a dual interface's own members.
constexpr SHORT FIRST_DUAL_SLOT = 7;
// TYPEATTR counts a type's members, constants and interfaces in 16 bits; FUNCDESC holds a
// member's argument count and vtable slot in signed 16 bits. A library that needs more cannot be
// described, and would otherwise be described wrongly (counts that wrap, slots that go negative
// or land on QueryInterface).
constexpr size_t MAX_TYPE_ENTRIES = std::numeric_limits<WORD>::max();
constexpr size_t MAX_ARGUMENTS = static_cast<size_t>(std::numeric_limits<SHORT>::max());
// Both end slots count, hence the + 1: slots 7 to 32,767 make 32,761 members.
constexpr size_t MAX_DUAL_MEMBERS =
    static_cast<size_t>(std::numeric_limits<SHORT>::max() - FIRST_DUAL_SLOT) + 1;

// Empty fields are kept, so a position means the same whether or not the fields before it are
// filled: "a", TAB, TAB, "b" gives three fields. At least one field comes back even for an empty
// line, which lets callers read f[0] unchecked. The views point into the line and must not outlive
// its text.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The text is UTF-8; names and help strings are ASCII in practice.
std::u16string Widen(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = byte;
        // The lead byte decides the sequence length. A stray continuation byte (0x80 to 0xBF) gets
        // length 1 and so ends in the replacement branch below.
        size_t length = byte < 0x80    ? 1
                        : byte >= 0xF0 ? 4
                        : byte >= 0xE0 ? 3
                        : byte >= 0xC0 ? 2
                                       : 1;
        if (length > 1 && i + length <= text.size()) {
            // The mask drops the length bits of the lead byte, and each further byte adds six
            // bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            code = byte & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        } else if (byte >= 0x80) {
            // A stray byte, or a sequence cut off by the end of the text, becomes U+FFFD. Only one
            // byte is consumed, so the next one is looked at afresh.
            code = 0xFFFD;
            length = 1;
        }
        if (code >= 0x10000) {
            // Codes above 16 bits need a surrogate pair: 0x1F600 leaves 0xF600, which splits into
            // 0xD83D and 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// Succeeds only when the whole field is a decimal number that fits T. from_chars takes neither
// leading spaces nor a plus sign, reports overflow as an error, and would stop quietly at trailing
// text, which is why the end is compared: "12x" fails.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Splits at the first dot, so "1.2.3" fails because "2.3" is no whole number. Each part must fit
// 16 bits.
bool ParseVersion(std::string_view text, WORD& major, WORD& minor) {
    size_t dot = text.find('.');
    return dot != std::string_view::npos && ParseNumber(text.substr(0, dot), major) &&
           ParseNumber(text.substr(dot + 1), minor);
}

// A type written in the text; names of the library's own types are resolved afterwards.
// `param` is the argument's index, or -1 for the member's result.
struct SPendingType {
    // Indexes are kept instead of pointers because the vectors they lead into still grow, and may
    // move their elements, while later records are read.
    size_t type;
    size_t func;
    int param;
    std::string name;
};

// Exact, case-sensitive match. No value means that the name has to be looked up among the
// library's own types.
std::optional<VARTYPE> BuiltInType(std::string_view name) {
    struct SBuiltIn {
        std::string_view name;
        VARTYPE vt;
    };
    static constexpr SBuiltIn TYPES[] = {
        {"BSTR", VT_BSTR},        {"LONG", VT_I4},   {"DOUBLE", VT_R8},
        {"DATE", VT_DATE},        {"BOOL", VT_BOOL}, {"IDispatch", VT_DISPATCH},
        {"IUnknown", VT_UNKNOWN}, {"void", VT_VOID},
    };
    for (const SBuiltIn& type : TYPES) {
        if (type.name == name) {
            return type.vt;
        }
    }
    return std::nullopt;
}

class CParser {
public:
    explicit CParser(STypeLibData& out) : m_out(out) {}

    bool Line(std::string_view line);
    bool Finish();

private:
    bool Library(const std::vector<std::string_view>& f);
    bool Type(const std::vector<std::string_view>& f, TYPEKIND kind);
    bool Member(const std::vector<std::string_view>& f);
    bool Implements(const std::vector<std::string_view>& f);
    bool Constant(const std::vector<std::string_view>& f);
    // Refers to the last function of the last type, so the member must already be in funcs when
    // this is called.
    void Defer(int param, std::string_view name) {
        m_pending.push_back({m_out.types.size() - 1, m_out.types.back().funcs.size() - 1, param,
                             std::string(name)});
    }
    // Finds the slot that a queued name fills in: the result for -1, otherwise the argument with
    // that index.
    TYPEDESC& Target(const SPendingType& pending) {
        SFuncData& func = m_out.types[pending.type].funcs[pending.func];
        return pending.param < 0 ? func.result
                                 : func.params[static_cast<size_t>(pending.param)].type;
    }
    // The last type if it is of either kind, otherwise null; this is how a record outside its type
    // is refused. The pointer holds only until another type is added.
    STypeData* Current(TYPEKIND kind, TYPEKIND other) {
        if (m_out.types.empty()) {
            return nullptr;
        }
        STypeData& type = m_out.types.back();
        return type.kind == kind || type.kind == other ? &type : nullptr;
    }

    STypeLibData& m_out;
    bool m_sawMagic = false;
    bool m_sawLibrary = false;
    std::vector<SPendingType> m_pending;
    struct SPendingImpl {
        size_t type;
        size_t impl;
        std::string name;
    };
    std::vector<SPendingImpl> m_pendingImpls;
};

bool CParser::Line(std::string_view line) {
    // Lines ending in CR LF are accepted too. Left in place, the CR would stick to the last field
    // and keep the magic from matching.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (!m_sawMagic) {
        // The magic has to be the very first line: blank and '#' lines are skipped only after it.
        m_sawMagic = true;
        return line == MAGIC;
    }
    if (line.empty() || line.front() == '#') {
        return true;
    }
    std::vector<std::string_view> f = SplitFields(line);
    if (f[0] == "library") {
        return Library(f);
    }
    if (!m_sawLibrary) {
        return false;
    }
    if (f[0] == "coclass") {
        return Type(f, TKIND_COCLASS);
    }
    if (f[0] == "interface") {
        // Anything but "dispatch" passes as a dual interface here; Type then refuses it unless the
        // field really reads "dual" and the count is right.
        return Type(f, f.size() == 5 && f[4] == "dispatch" ? TKIND_DISPATCH : TKIND_INTERFACE);
    }
    if (f[0] == "enum") {
        return Type(f, TKIND_ENUM);
    }
    if (f[0] == "member") {
        return Member(f);
    }
    if (f[0] == "implements") {
        return Implements(f);
    }
    if (f[0] == "constant") {
        return Constant(f);
    }
    return false;
}

bool CParser::Library(const std::vector<std::string_view>& f) {
    // Help string and help file may be empty, but their tabs must be there to make seven fields.
    if (m_sawLibrary || f.size() != 7 || !GuidFromString(f[1], &m_out.guid) ||
        !ParseVersion(f[3], m_out.major, m_out.minor) || !ParseNumber(f[4], m_out.lcid)) {
        return false;
    }
    m_sawLibrary = true;
    m_out.name = Widen(f[2]);
    m_out.help = Widen(f[5]);
    m_out.helpFile = Widen(f[6]);
    return true;
}

bool CParser::Type(const std::vector<std::string_view>& f, TYPEKIND kind) {
    bool isInterface = kind == TKIND_INTERFACE || kind == TKIND_DISPATCH;
    // Interfaces carry a fifth field for dual or dispatch; coclasses and enumerations have four.
    // The size is tested first, so the later indexes exist.
    if (f.size() != (isInterface ? 5u : 4u) || f[2].empty() ||
        (kind == TKIND_INTERFACE && f[4] != "dual")) {
        return false;
    }
    STypeData type;
    type.kind = kind;
    if (!GuidFromString(f[1], &type.guid)) {
        return false;
    }
    type.name = Widen(f[2]);
    type.help = Widen(f[3]);
    if (kind == TKIND_COCLASS) {
        type.flags = TYPEFLAG_FCANCREATE;
    } else if (kind == TKIND_INTERFACE) {
        type.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    } else if (kind == TKIND_DISPATCH) {
        type.flags = TYPEFLAG_FDISPATCHABLE;
    }
    m_out.types.push_back(std::move(type));
    return true;
}

bool CParser::Member(const std::vector<std::string_view>& f) {
    STypeData* type = Current(TKIND_INTERFACE, TKIND_DISPATCH);
    // The size test comes before f.size() - 6, which is unsigned and would wrap on a short record.
    if (type == nullptr || f.size() < 6 || f[3].empty() || f.size() - 6 > MAX_ARGUMENTS ||
        type->funcs.size() >=
            (type->kind == TKIND_INTERFACE ? MAX_DUAL_MEMBERS : MAX_TYPE_ENTRIES)) {
        return false;
    }
    SFuncData func;
    if (!ParseNumber(f[1], func.memid)) {
        return false;
    }
    if (f[2] == "get") {
        func.invkind = INVOKE_PROPERTYGET;
    } else if (f[2] == "put") {
        func.invkind = INVOKE_PROPERTYPUT;
    } else if (f[2] != "method") {
        return false;
    }
    func.name = Widen(f[3]);
    func.help = Widen(f[5]);
    if (type->kind == TKIND_INTERFACE) {
        // Taken before the member is appended, so the first one gets slot 7 and the third slot 9.
        // Members of a dispatch interface keep -1.
        func.vtableSlot = static_cast<SHORT>(FIRST_DUAL_SLOT + type->funcs.size());
    }
    for (size_t i = 6; i < f.size(); ++i) {
        // The last colon separates name and type, so an argument name may itself contain colons.
        // "void" is refused here because it is valid only as a result.
        size_t colon = f[i].rfind(':');
        if (colon == std::string_view::npos || f[i].substr(colon + 1) == "void") {
            return false;
        }
        func.params.push_back({Widen(f[i].substr(0, colon)), {}});
    }
    // Appended before the Defer calls, which address the member by its place at the end of funcs.
    type->funcs.push_back(std::move(func));
    Defer(-1, f[4]);
    for (size_t i = 6; i < f.size(); ++i) {
        Defer(static_cast<int>(i - 6), f[i].substr(f[i].rfind(':') + 1));
    }
    return true;
}

bool CParser::Implements(const std::vector<std::string_view>& f) {
    STypeData* type = Current(TKIND_COCLASS, TKIND_COCLASS);
    if (type == nullptr || f.size() != 3 || type->impls.size() >= MAX_TYPE_ENTRIES) {
        return false;
    }
    SImplData impl;
    // Takes one flag per round: "default,source" sets the first bit, then the second. An empty
    // field sets none, and an unknown word fails the record.
    for (std::string_view flags = f[2]; !flags.empty();) {
        size_t comma = flags.find(',');
        std::string_view flag = flags.substr(0, comma);
        if (flag == "default") {
            impl.flags |= IMPLTYPEFLAG_FDEFAULT;
        } else if (flag == "source") {
            impl.flags |= IMPLTYPEFLAG_FSOURCE;
        } else {
            return false;
        }
        flags = comma == std::string_view::npos ? std::string_view() : flags.substr(comma + 1);
    }
    type->impls.push_back(impl);
    m_pendingImpls.push_back({m_out.types.size() - 1, type->impls.size() - 1, std::string(f[1])});
    return true;
}

bool CParser::Constant(const std::vector<std::string_view>& f) {
    STypeData* type = Current(TKIND_ENUM, TKIND_ENUM);
    SConstData constant;
    if (type == nullptr || f.size() != 3 || f[1].empty() ||
        type->consts.size() >= MAX_TYPE_ENTRIES || !ParseNumber(f[2], constant.value)) {
        return false;
    }
    constant.name = Widen(f[1]);
    type->consts.push_back(std::move(constant));
    return true;
}

bool CParser::Finish() {
    // Type names may refer forward, so they are resolved once every type is known; where two
    // types share a name, the first one counts.
    std::unordered_map<std::u16string, HREFTYPE> byName;
    for (size_t i = 0; i < m_out.types.size(); ++i) {
        byName.emplace(m_out.types[i].name, static_cast<HREFTYPE>(i));
    }
    auto find = [&byName](std::string_view name) -> HREFTYPE {
        const auto found = byName.find(Widen(name));
        return found != byName.end() ? found->second : HREFTYPE_NONE;
    };
    for (SPendingType& pending : m_pending) {
        // Built-in names come first, so a library type named "LONG" can't be reached from a
        // member.
        if (std::optional<VARTYPE> vt = BuiltInType(pending.name)) {
            Target(pending) = {*vt, HREFTYPE_NONE};
            continue;
        }
        HREFTYPE ref = find(pending.name);
        // Members may use interfaces and enumerations, but not a coclass.
        if (ref == HREFTYPE_NONE || m_out.types[ref].kind == TKIND_COCLASS) {
            return false;
        }
        Target(pending) = {VT_USERDEFINED, ref};
    }
    for (const SPendingImpl& pending : m_pendingImpls) {
        HREFTYPE ref = find(pending.name);
        // Built-in names aren't consulted here: a coclass that implements "IDispatch" needs an
        // interface of that name in this library.
        if (ref == HREFTYPE_NONE || m_out.types[ref].kind == TKIND_COCLASS ||
            m_out.types[ref].kind == TKIND_ENUM) {
            return false;
        }
        m_out.types[pending.type].impls[pending.impl].ref = ref;
    }
    // False for empty text, or text with nothing but the magic, since no library record was seen.
    return m_sawLibrary;
}

}  // namespace

HRESULT ParseTypeLibText(std::string_view text, STypeLibData& out) {
    // Clears what the caller's object held before, as the handlers only append to its lists.
    out = STypeLibData();
    CParser parser(out);
    try {
        while (!text.empty()) {
            // A last line without LF is parsed like the others, while a final LF adds no extra
            // empty line.
            size_t end = text.find('\n');
            if (!parser.Line(text.substr(0, end))) {
                return TYPE_E_INVALIDSTATE;
            }
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
        return parser.Finish() ? S_OK : TYPE_E_INVALIDSTATE;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace corvelin
