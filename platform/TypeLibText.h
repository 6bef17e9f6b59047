// The parsed form of a type library text (format in platform/TypeLib.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/TypeInfo.h"

namespace corvelin {

struct SParamData {
    std::u16string name;
    TYPEDESC type{};
};

struct SFuncData {
    MEMBERID memid = 0;
    INVOKEKIND invkind = INVOKE_FUNC;
    SHORT vtableSlot = -1;
    std::u16string name;
    std::u16string help;
    TYPEDESC result{};
    std::vector<SParamData> params;
};

struct SImplData {
    HREFTYPE ref = HREFTYPE_NONE;
    INT flags = 0;
};

struct SConstData {
    std::u16string name;
    LONG value = 0;
};

struct STypeData {
    TYPEKIND kind = TKIND_ENUM;
    GUID guid = GUID_NULL;
    std::u16string name;
    std::u16string help;
    WORD flags = 0;
    std::vector<SFuncData> funcs;
    std::vector<SImplData> impls;
    std::vector<SConstData> consts;
};

struct STypeLibData {
    GUID guid = GUID_NULL;
    std::u16string name;
    std::u16string help;
    std::u16string helpFile;
    WORD major = 0;
    WORD minor = 0;
    LCID lcid = 0;
    std::vector<STypeData> types;
};

// Parses library text in time linear in its size. TYPE_E_INVALIDSTATE for anything malformed: a
// missing or repeated library record, a record outside its type, an unknown type name, a bad
// GUID or number; and for a library beyond what a type description can count: more than 65,535
// members (32,761 for a dual interface, whose last vtable slot is then 32,767), constants or
// implemented interfaces in one type, or more than 32,767 arguments to one member.
HRESULT ParseTypeLibText(std::string_view text, STypeLibData& out);

}  // namespace corvelin
