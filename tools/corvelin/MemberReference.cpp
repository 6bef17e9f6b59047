/*
 * Walks the types of a library once and builds the Markdown as two strings, one for classes and
 * one for enumerations, which are joined at the end. For a class that can be created it makes a
 * live object and offers it each interface of the library; those it answers are written as tables.
 * The writers append to a string passed down to them. CTypeRef releases the type descriptions it
 * holds, and the strings a description returns are freed as soon as they are converted. A type
 * whose description cannot be read is skipped.
 */
#include "tools/corvelin/MemberReference.h"

#include <map>
#include <vector>

namespace corvelin::cli {

namespace {

// A description held for as long as it is used.
class CTypeRef {
public:
    explicit CTypeRef(ITypeInfo* info = nullptr) : m_info(info) {}
    ~CTypeRef() {
        if (m_info != nullptr) {
            m_info->Release();
        }
    }
    CTypeRef(const CTypeRef&) = delete;
    CTypeRef& operator=(const CTypeRef&) = delete;
    ITypeInfo* operator->() const { return m_info; }
    // Only for an empty holder: a pointer already held would be overwritten without a Release.
    ITypeInfo** Out() { return &m_info; }
    bool Empty() const { return m_info == nullptr; }

private:
    ITypeInfo* m_info = nullptr;
};

// Takes over the string and frees it, so the caller must not use it again.
std::string Text(BSTR text) {
    std::string narrow = corvelin::BstrToNarrow(text);
    SysFreeString(text);
    return narrow;
}

// The type's name and help string.
std::pair<std::string, std::string> Documentation(ITypeInfo& info, MEMBERID id = MEMBERID_NIL) {
    BSTR name = nullptr;
    BSTR help = nullptr;
    info.GetDocumentation(id, &name, &help, nullptr, nullptr);
    return {Text(name), Text(help)};
}

// A table cell: no line breaks, and a "|" that does not end the cell.
std::string Cell(const std::string& text) {
    std::string cell;
    for (const char c : text) {
        // For instance "a|b" becomes "a\|b". CR LF becomes two spaces, one for each character.
        cell += c == '|'                 ? std::string("\\|")
                : c == '\n' || c == '\r' ? std::string(" ")
                                         : std::string(1, c);
    }
    return cell;
}

std::string TypeName(ITypeInfo& owner, const TYPEDESC& type) {
    switch (type.vt) {
        case VT_BSTR:
            return "text";
        case VT_I2:
        case VT_I4:
            return "number";
        case VT_R8:
            return "double";
        case VT_DATE:
            return "date";
        case VT_BOOL:
            return "bool";
        case VT_DISPATCH:
            return "object";
        case VT_UNKNOWN:
            return "IUnknown";
        case VT_VARIANT:
            return "variant";
        case VT_VOID:
            return "";
        case VT_USERDEFINED: {
            CTypeRef named;
            // hrefType has meaning only in the type description it came from, so owner must be the
            // one whose member is being described.
            if (SUCCEEDED(owner.GetRefTypeInfo(type.hrefType, named.Out()))) {
                return Documentation(*named.operator->()).first;
            }
            return "?";
        }
        default:
            return "?";
    }
}

// One row per property (its get and put together) or method, in vtable order.
void WriteInterface(ITypeInfo& info, std::string& out) {
    TYPEATTR attr{};
    info.GetTypeAttr(&attr);
    const auto [name, help] = Documentation(info);
    out += "#### `" + name + "`" + (help.empty() ? "" : ": " + help) + "\n\n";
    out += "| member | kind | type | what it is |\n| --- | --- | --- | --- |\n";
    // Holds an index and not a pointer, because push_back can move the rows.
    std::map<std::string, std::size_t> rows;  // property name -> index in lines
    std::vector<std::vector<std::string>> lines;
    for (UINT index = 0; index < attr.cFuncs; ++index) {
        const FUNCDESC* desc = nullptr;
        if (FAILED(info.GetFuncDesc(index, &desc))) {
            continue;
        }
        const std::string member = corvelin::ToNarrow(desc->name);
        const std::string memberHelp = corvelin::ToNarrow(desc->helpString);
        if (desc->invkind == INVOKE_FUNC) {
            std::string call = member + "(";
            for (SHORT arg = 0; arg < desc->cParams; ++arg) {
                call += std::string(arg == 0 ? "" : ", ") +
                        corvelin::ToNarrow(desc->params[arg].name) + ": " +
                        TypeName(info, desc->params[arg].type);
            }
            lines.push_back(
                {"`" + call + ")`", "method", TypeName(info, desc->result), memberHelp});
            continue;
        }
        const bool get = desc->invkind == INVOKE_PROPERTYGET;
        // A get gives its type as its result. A put has the new value as its last parameter, after
        // any index parameters, and its type is taken from there.
        const std::string type = get ? TypeName(info, desc->result)
                                 : desc->cParams > 0
                                     ? TypeName(info, desc->params[desc->cParams - 1].type)
                                     : "";
        // The second accessor of a property only changes the kind: a get and then a put turns
        // "read-only" into "property", while type and help stay those of the first one found.
        if (const auto found = rows.find(member); found != rows.end()) {
            lines[found->second][1] = "property";
            continue;
        }
        rows[member] = lines.size();
        lines.push_back({"`" + member + "`", get ? "read-only" : "write-only", type, memberHelp});
    }
    for (const auto& line : lines) {
        out += "| " + line[0] + " | " + line[1] + " | " + Cell(line[2]) + " | " + Cell(line[3]) +
               " |\n";
    }
    out += "\n";
}

// Every interface of the library that an object of the class answers (QueryInterface), in the
// library's order: later interfaces are reached that way, not through the class's own list.
void WriteClass(ITypeLib& lib, ITypeInfo& info, std::string& out) {
    TYPEATTR attr{};
    info.GetTypeAttr(&attr);
    out += "### " + Documentation(info).first + "\n\n";
    IUnknown* object = nullptr;
    // A class that cannot be created still keeps its heading, followed by a note in place of the
    // tables.
    if (FAILED(CoCreateInstance(attr.guid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&object)))) {
        out += "(the class cannot be created)\n\n";
        return;
    }
    for (UINT index = 0; index < lib.GetTypeInfoCount(); ++index) {
        CTypeRef candidate;
        TYPEATTR candidateAttr{};
        if (FAILED(lib.GetTypeInfo(index, candidate.Out())) ||
            FAILED(candidate->GetTypeAttr(&candidateAttr)) ||
            (candidateAttr.typekind != TKIND_INTERFACE &&
             candidateAttr.typekind != TKIND_DISPATCH)) {
            continue;
        }
        IUnknown* answered = nullptr;
        if (SUCCEEDED(
                object->QueryInterface(candidateAttr.guid, reinterpret_cast<void**>(&answered)))) {
            // Only the answer counts, so the reference is given back at once.
            answered->Release();
            WriteInterface(*candidate.operator->(), out);
        }
    }
    object->Release();
}

void WriteEnumeration(ITypeInfo& info, std::string& out) {
    TYPEATTR attr{};
    info.GetTypeAttr(&attr);
    out += "- `" + Documentation(info).first + "`:";
    for (UINT index = 0; index < attr.cVars; ++index) {
        const VARDESC* desc = nullptr;
        if (SUCCEEDED(info.GetVarDesc(index, &desc))) {
            // Two constants A and B with the values 0 and 1 come out on one line, as A = 0, B = 1,
            // with each name set as code.
            out += std::string(index == 0 ? " " : ", ") + "`" + corvelin::ToNarrow(desc->name) +
                   "` = " + std::to_string(desc->value);
        }
    }
    out += "\n";
}

}  // namespace

std::string MemberReference(ITypeLib& lib) {
    std::string classes;
    // Kept apart while the types are walked, so the enumerations follow the classes wherever the
    // library lists them.
    std::string enumerations;
    for (UINT index = 0; index < lib.GetTypeInfoCount(); ++index) {
        CTypeRef info;
        TYPEATTR attr{};
        if (FAILED(lib.GetTypeInfo(index, info.Out())) || FAILED(info->GetTypeAttr(&attr))) {
            continue;
        }
        // Interfaces get no branch of their own here: they appear under the classes that answer
        // them, and so more than once when several classes answer the same one.
        if (attr.typekind == TKIND_COCLASS && (attr.wTypeFlags & TYPEFLAG_FCANCREATE) != 0) {
            WriteClass(lib, *info.operator->(), classes);
        } else if (attr.typekind == TKIND_ENUM) {
            WriteEnumeration(*info.operator->(), enumerations);
        }
    }
    return classes + "### Enumerations\n\n" + enumerations;
}

}  // namespace corvelin::cli
