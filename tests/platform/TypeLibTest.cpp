/*
 * Builds type libraries from tab-separated text, reads them back through ITypeLib and ITypeInfo,
 * and registers a library file to find it again through the registry. The first tests read the
 * widget text from the fixture header, while the tests for damage, limits and name lookup assemble
 * their own. References are counted by hand: a test releases the descriptions it is given, and
 * names from GetDocumentation go through a helper that frees them. The registration tests run on a
 * fixture that supplies a private registry and a library file on disk.
 */
#include "platform/TypeLib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ObjectRuntime.h"
#include "platform/Registry.h"
#include "tests/component/fixtures/WidgetInterface.h"
#include "tests/support/PrivateRegistry.h"

namespace {

// Takes ownership: the text is copied and the BSTR freed, so a string may be passed here only
// once. The caller's variable can then be reused for the next out-parameter.
std::string Text(BSTR text) {
    std::string out = corvelin::BstrToNarrow(text);
    SysFreeString(text);
    return out;
}

// A fatal ASSERT needs a function returning void, so a failed load is only recorded here and the
// caller has to cope with the pointer it gets. The caller owns the one reference and must release
// it.
ITypeLib* LoadWidgetLibrary() {
    ITypeLib* lib = nullptr;
    EXPECT_EQ(corvelin::LoadTypeLibFromText(WIDGET_TYPE_LIBRARY, &lib), S_OK);
    return lib;
}

// The name of the type a TYPEDESC refers to, or "vtN" for built-in ones.
std::string TypeName(ITypeInfo* info, const TYPEDESC& type) {
    // hrefType is looked at only for VT_USERDEFINED; a built-in type is fully described by its
    // tag.
    if (type.vt != VT_USERDEFINED) {
        return "vt" + std::to_string(type.vt);
    }
    // The reference is resolved through the description that delivered it. What comes back is a
    // further ITypeInfo with its own reference to give up.
    ITypeInfo* ref = nullptr;
    if (info->GetRefTypeInfo(type.hrefType, &ref) != S_OK) {
        return "?";
    }
    BSTR name = nullptr;
    // MEMBERID_NIL asks for the name of the type itself instead of a member's. The name is a BSTR
    // of the caller's own, so the description can be released before the name is read.
    ref->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    ref->Release();
    return Text(name);
}

// Only reads its argument, unlike Text: the names and help strings inside a FUNCDESC or VARDESC
// are not the test's to free.
std::string Narrow(LPCOLESTR text) {
    return corvelin::ToNarrow(text);
}

TEST(TypeLibText, LibraryAttributesAndTypesInOrder) {
    ITypeLib* lib = LoadWidgetLibrary();
    ASSERT_NE(lib, nullptr);
    TLIBATTR attr{};
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr.guid, LIBID_WidgetLib);
    EXPECT_EQ(attr.wMajorVerNum, 1);
    EXPECT_EQ(attr.wMinorVerNum, 0);
    EXPECT_EQ(attr.lcid, 0u);
    BSTR name = nullptr, help = nullptr, file = nullptr;
    // Index -1 means the library itself; 0 and up mean its types. The help context is not asked
    // for, hence the null.
    ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, &file), S_OK);
    EXPECT_EQ(Text(name), "WidgetLib");
    EXPECT_EQ(Text(help), "Widget Test Library");
    EXPECT_EQ(Text(file), "widget.hlp");

    // A row's position is also the type's index in the library. Other tests count on this order,
    // for example when they fetch the enumeration by index 4.
    const std::pair<const char*, TYPEKIND> expected[] = {{"Widget", TKIND_COCLASS},
                                                         {"Gadget", TKIND_COCLASS},
                                                         {"IWidget", TKIND_INTERFACE},
                                                         {"_IWidgetEvents", TKIND_DISPATCH},
                                                         {"WidgetMood", TKIND_ENUM}};
    ASSERT_EQ(lib->GetTypeInfoCount(), std::size(expected));
    for (UINT i = 0; i < std::size(expected); ++i) {
        TYPEKIND kind{};
        ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
        EXPECT_EQ(kind, expected[i].second) << i;
        ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(Text(name), expected[i].first);
    }
    // Five types occupy indices 0 to 4, so 5 is the first one past the end. info starts out null
    // and must still be null after both failed lookups.
    ITypeInfo* info = nullptr;
    EXPECT_EQ(lib->GetTypeInfo(5, &info), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(lib->GetTypeInfoOfGuid(GUID_NULL, &info), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(info, nullptr);
    lib->Release();
}

TEST(TypeLibText, InterfaceMembersCarryIdsKindsSlotsAndArguments) {
    ITypeLib* lib = LoadWidgetLibrary();
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IWidget, &info), S_OK);
    lib->Release();  // the description keeps its library alive
    TYPEATTR attr{};
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr.typekind, TKIND_INTERFACE);
    // With 15 functions the valid indices are 0 to 14; index 15 is tried further down and must be
    // refused.
    EXPECT_EQ(attr.cFuncs, 15);
    EXPECT_TRUE(attr.wTypeFlags & TYPEFLAG_FDUAL);

    // The descriptor is read in place and not handed back, so it is used only while info is still
    // held.
    const FUNCDESC* func = nullptr;
    ASSERT_EQ(info->GetFuncDesc(7, &func), S_OK);  // put_Mood
    EXPECT_EQ(func->memid, 4);
    EXPECT_EQ(func->invkind, INVOKE_PROPERTYPUT);
    // Slots 0 to 6 belong to IUnknown (three) and IDispatch (four), so the function at index 7
    // sits in slot 7 + 7 = 14, and the one at index 10 in slot 17.
    EXPECT_EQ(func->vtableSlot, 14);
    ASSERT_EQ(func->cParams, 1);
    // The value passed to a property put has an empty name, yet its type must still resolve to the
    // enumeration.
    EXPECT_EQ(Narrow(func->params[0].name), "");
    EXPECT_EQ(TypeName(info, func->params[0].type), "WidgetMood");
    EXPECT_EQ(func->result.vt, VT_VOID);

    ASSERT_EQ(info->GetFuncDesc(10, &func), S_OK);  // Mix
    EXPECT_EQ(Narrow(func->name), "Mix");
    EXPECT_EQ(Narrow(func->helpString), "Mixes argument kinds");
    EXPECT_EQ(func->vtableSlot, 17);
    ASSERT_EQ(func->cParams, 3);
    EXPECT_EQ(Narrow(func->params[1].name), "Factor");
    EXPECT_EQ(func->params[1].type.vt, VT_R8);
    EXPECT_EQ(func->result.vt, VT_BSTR);

    ASSERT_EQ(info->GetFuncDesc(11, &func), S_OK);  // Clone
    EXPECT_EQ(TypeName(info, func->result), "IWidget");
    EXPECT_EQ(info->GetFuncDesc(15, &func), TYPE_E_ELEMENTNOTFOUND);

    BSTR name = nullptr, help = nullptr;
    // GetDocumentation takes a member id, GetFuncDesc an index. The two numbers differ: put_Mood
    // above is at index 7 but has id 4.
    ASSERT_EQ(info->GetDocumentation(5, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), "Describe");
    EXPECT_EQ(Text(help), "Repeats a text");
    // help still holds the address that Text has freed, so the check below passes only if the call
    // itself stores null.
    ASSERT_EQ(info->GetDocumentation(11, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(help, nullptr);  // no help string
    EXPECT_EQ(info->GetDocumentation(99, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
    info->Release();
}

TEST(TypeLibText, ClassesListTheirInterfacesAndEnumerationsTheirConstants) {
    ITypeLib* lib = LoadWidgetLibrary();
    ITypeInfo* widget = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Widget, &widget), S_OK);
    TYPEATTR attr{};
    widget->GetTypeAttr(&attr);
    EXPECT_EQ(attr.cImplTypes, 2);
    EXPECT_TRUE(attr.wTypeFlags & TYPEFLAG_FCANCREATE);
    // Both entries may be marked default because one is the interface the class implements and the
    // other, flagged as source, is the one it calls out on.
    const std::pair<const char*, INT> impls[] = {
        {"IWidget", IMPLTYPEFLAG_FDEFAULT},
        {"_IWidgetEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    for (UINT i = 0; i < 2; ++i) {
        // An entry is reached in two steps, from index to reference and from reference to
        // description. TypeName does the second, so the bare reference is wrapped in a TYPEDESC
        // first.
        HREFTYPE ref = 0;
        INT flags = 0;
        ASSERT_EQ(widget->GetRefTypeOfImplType(i, &ref), S_OK);
        ASSERT_EQ(widget->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(TypeName(widget, TYPEDESC{VT_USERDEFINED, ref}), impls[i].first);
        EXPECT_EQ(flags, impls[i].second);
    }
    widget->Release();

    ITypeInfo* mood = nullptr;
    // The enumeration is the last of the five types. lib is still held here because both halves of
    // the test read from it.
    ASSERT_EQ(lib->GetTypeInfo(4, &mood), S_OK);
    mood->GetTypeAttr(&attr);
    ASSERT_EQ(attr.cVars, 3);
    const VARDESC* var = nullptr;
    ASSERT_EQ(mood->GetVarDesc(2, &var), S_OK);
    EXPECT_EQ(Narrow(var->name), "Grumpy");
    EXPECT_EQ(var->value, 2);
    mood->Release();
    lib->Release();
}

TEST(TypeLibText, DamagedTextsAreRefused) {
    // A valid start made of the magic line and one library record. The magic line with its newline
    // is 7 characters long, so head.substr(7) is the library record alone; rows below use it to
    // leave out the magic or to repeat the library.
    const std::string head =
        "CVTLB1\nlibrary\t{536A3217-1E55-453C-8DA7-24837B2BE768}\tL\t1.0\t0\t\t\n";
    const std::string iface = "interface\t{D2BB6912-875B-44E7-B5F4-257ADD44B90F}\tI\t\tdual\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no magic", head.substr(7)},
        {"no library", "CVTLB1\n" + iface},
        {"two libraries", head + head.substr(7)},
        {"member outside an interface", head + "member\t1\tget\tX\tBSTR\t\n"},
        {"unknown type name", head + iface + "member\t1\tget\tX\tNoSuchType\t\n"},
        {"a class as a type", head + iface + "member\t1\tget\tX\tI\t\n" +
                                  "coclass\t{081B0747-7DB5-4EF4-9962-676E05BDB43F}\tC\t\n" +
                                  "member\t2\tget\tY\tC\t\n"},
        {"bad dispatch id", head + iface + "member\tone\tget\tX\tBSTR\t\n"},
        {"bad kind", head + iface + "member\t1\tlet\tX\tBSTR\t\n"},
        {"void argument", head + iface + "member\t1\tmethod\tX\tvoid\t\ta:void\n"},
        {"argument without type", head + iface + "member\t1\tmethod\tX\tvoid\t\ta\n"},
        {"bad GUID", head + "interface\t{D2BB6912}\tI\t\tdual\n"},
        {"unknown interface flavour", head + "interface\t{D2BB6912-875B-44E7-B5F4-257ADD44B90F}"
                                             "\tI\t\tcustom\n"},
        {"unknown record", head + "typedef\tX\n"},
        {"constant outside an enumeration", head + iface + "constant\tA\t1\n"},
        {"class implementing an enumeration",
         head + "enum\t{00000000-0000-0000-0000-000000000000}\tE\t\n" +
             "coclass\t{081B0747-7DB5-4EF4-9962-676E05BDB43F}\tC\t\nimplements\tE\tdefault\n"},
        {"bad version", "CVTLB1\nlibrary\t{536A3217-1E55-453C-8DA7-24837B2BE768}\tL\t1\t0\t\t\n"},
    };
    for (const auto& c : cases) {
        // Starts from a made-up non-null address, so the null check passes only if the loader
        // clears the pointer when it fails.
        ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
        EXPECT_EQ(corvelin::LoadTypeLibFromText(c.text, &lib), TYPE_E_INVALIDSTATE) << c.what;
        EXPECT_EQ(lib, nullptr) << c.what;
    }
}

// --- What a type description can count ---

// A library of one type of the given kind with `count` entries (members, constants, interfaces
// or arguments of one member).
enum class ELimit { DispatchMembers, DualMembers, Constants, Interfaces, Arguments };

// One row of the limit test: count entries of the kind in what, and whether a library of that size
// still loads. The name becomes part of the test's name.
struct SLimitCase {
    const char* name;
    ELimit what;
    std::size_t count;
    bool loads;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const SLimitCase& c, std::ostream* out) {
    *out << c.name;
}

std::string LimitLibrary(ELimit what, std::size_t count) {
    std::string text =
        "CVTLB1\nlibrary\t{536A3217-1E55-453C-8DA7-24837B2BE768}\tL\t1.0\t0\t\t\n"
        "interface\t{D2BB6912-875B-44E7-B5F4-257ADD44B90F}\tI\t\t";
    // Ends the interface line left open above. Only dual members take vtable slots, so dispatch
    // members can be counted without running into the slot limit.
    text += what == ELimit::DispatchMembers ? "dispatch\n" : "dual\n";
    if (what == ELimit::Constants) {
        text += "enum\t{00000000-0000-0000-0000-000000000000}\tE\t\n";
    } else if (what == ELimit::Interfaces) {
        text += "coclass\t{081B0747-7DB5-4EF4-9962-676E05BDB43F}\tC\t\n";
    }
    if (what == ELimit::Arguments) {
        text += "member\t1\tmethod\tM\tvoid\t";
        // The text so far ends in a tab and each argument brings its own, which leaves one empty
        // field before the first. Two arguments give "a0:LONG" and "a1:LONG", separated by a tab,
        // on a single member line.
        for (std::size_t i = 0; i < count; ++i) {
            text += "\ta" + std::to_string(i) + ":LONG";
        }
        return text + "\n";
    }
    // Entry i has the number i both in its name and as its id or value, so the last entry can be
    // predicted as count - 1. Implemented interfaces repeat the same I, and each repetition counts
    // as an entry.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += what == ELimit::Constants    ? "constant\tK" + n + "\t" + n + "\n"
                : what == ELimit::Interfaces ? std::string("implements\tI\t\n")
                                             : "member\t" + n + "\tmethod\tM" + n + "\tLONG\t\n";
    }
    return text;
}

class TypeLibLimits : public ::testing::TestWithParam<SLimitCase> {};

// The last entry must come out with the right count and, for members, the right vtable slot:
// a 16-bit counter that wrapped would report 0 or 1 entries, a slot that wrapped a negative one.
TEST_P(TypeLibLimits, EntriesUpToTheCountLoadAndOneMoreIsRefused) {
    const SLimitCase& c = GetParam();
    ITypeLib* lib = nullptr;
    const HRESULT hr = corvelin::LoadTypeLibFromText(LimitLibrary(c.what, c.count), &lib);
    // Past the limit the whole load fails; a library cut down to the entries that fit would be
    // wrong.
    if (!c.loads) {
        EXPECT_EQ(hr, TYPE_E_INVALIDSTATE);
        EXPECT_EQ(lib, nullptr);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    ITypeInfo* info = nullptr;
    const UINT index = c.what == ELimit::Constants || c.what == ELimit::Interfaces ? 1 : 0;
    ASSERT_EQ(lib->GetTypeInfo(index, &info), S_OK);
    lib->Release();
    TYPEATTR attr{};
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    const FUNCDESC* func = nullptr;
    switch (c.what) {
        case ELimit::DispatchMembers:
        case ELimit::DualMembers:
            EXPECT_EQ(attr.cFuncs, c.count);
            // The last entry shows a wrapped counter or id most plainly: with 65535 members it has
            // index and id 65534.
            ASSERT_EQ(info->GetFuncDesc(static_cast<UINT>(c.count - 1), &func), S_OK);
            EXPECT_EQ(func->memid, static_cast<MEMBERID>(c.count - 1));
            // Dual slots begin at 7, so the last of count members has slot (count - 1) + 7 = count
            // + 6. For 32761 members that is 32767, the largest SHORT. Pure dispatch members have
            // no slot, reported as -1.
            EXPECT_EQ(func->vtableSlot,
                      c.what == ELimit::DualMembers ? static_cast<SHORT>(c.count + 6) : -1);
            break;
        case ELimit::Constants:
            EXPECT_EQ(attr.cVars, c.count);
            break;
        case ELimit::Interfaces:
            EXPECT_EQ(attr.cImplTypes, c.count);
            break;
        case ELimit::Arguments:
            ASSERT_EQ(info->GetFuncDesc(0, &func), S_OK);
            EXPECT_EQ(static_cast<std::size_t>(func->cParams), c.count);
            // Checks the name as well as the count, so the last argument must really be the last
            // one written.
            EXPECT_EQ(Narrow(func->params[c.count - 1].name), "a" + std::to_string(c.count - 1));
            break;
    }
    info->Release();
}

// The rows lie on both sides of each limit. Members, constants and interfaces stop at 65535, the
// largest unsigned 16-bit count, and arguments at 32767, the largest signed one. Dual members run
// out of slots first: 32762 would need slot 32768. 65537 is there because it would wrap to 1. Row
// names must be unique and free of spaces, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    Counts, TypeLibLimits,
    ::testing::Values(SLimitCase{"DispatchMembers65535", ELimit::DispatchMembers, 65535, true},
                      SLimitCase{"DispatchMembers65536", ELimit::DispatchMembers, 65536, false},
                      SLimitCase{"DispatchMembers65537", ELimit::DispatchMembers, 65537, false},
                      SLimitCase{"DualMembersUpToSlot32767", ELimit::DualMembers, 32761, true},
                      SLimitCase{"DualMembersPastSlot32767", ELimit::DualMembers, 32762, false},
                      SLimitCase{"Constants65535", ELimit::Constants, 65535, true},
                      SLimitCase{"Constants65536", ELimit::Constants, 65536, false},
                      SLimitCase{"Interfaces65535", ELimit::Interfaces, 65535, true},
                      SLimitCase{"Interfaces65536", ELimit::Interfaces, 65536, false},
                      SLimitCase{"Arguments32767", ELimit::Arguments, 32767, true},
                      SLimitCase{"Arguments32768", ELimit::Arguments, 32768, false}),
    [](const ::testing::TestParamInfo<SLimitCase>& row) { return row.param.name; });

// Many types that name one another, forward and backward, each resolved to the right one; where
// two types share a name the first counts.
TEST(TypeLibText, ManyTypesResolveEveryNameToItsType) {
    // The types form a ring: each names its successor and its predecessor, so T0 refers forward to
    // T1 and to T2999. Names therefore cannot be resolved while reading from top to bottom.
    constexpr int TYPES = 3000;
    std::string text = "CVTLB1\nlibrary\t{536A3217-1E55-453C-8DA7-24837B2BE768}\tL\t1.0\t0\t\t\n";
    for (int i = 0; i < TYPES; ++i) {
        // All of them carry the same GUID, which is accepted; the type is found by name alone.
        // TYPES is added before subtracting so that i = 0 gives 2999 and not a negative remainder.
        text += "interface\t{D2BB6912-875B-44E7-B5F4-257ADD44B90F}\tT" + std::to_string(i) +
                "\t\tdual\nmember\t1\tget\tNext\tT" + std::to_string((i + 1) % TYPES) +
                "\t\nmember\t2\tget\tBack\tT" + std::to_string((i + TYPES - 1) % TYPES) + "\t\n";
    }
    // The repeated name must not make the load fail, and the enumeration still counts as a type,
    // hence TYPES + 1 below.
    text += "enum\t{00000000-0000-0000-0000-000000000000}\tT0\t\n";  // a second T0
    ITypeLib* lib = nullptr;
    ASSERT_EQ(corvelin::LoadTypeLibFromText(text, &lib), S_OK);
    ASSERT_EQ(lib->GetTypeInfoCount(), static_cast<UINT>(TYPES + 1));
    // Samples seven types, from 0 in steps of 499 up to 2994. The first one covers the wrap to the
    // end of the ring.
    for (int i = 0; i < TYPES; i += 499) {
        ITypeInfo* info = nullptr;
        ASSERT_EQ(lib->GetTypeInfo(static_cast<UINT>(i), &info), S_OK);
        const FUNCDESC* next = nullptr;
        const FUNCDESC* back = nullptr;
        ASSERT_EQ(info->GetFuncDesc(0, &next), S_OK);
        ASSERT_EQ(info->GetFuncDesc(1, &back), S_OK);
        // hrefType is the index of the named type within the library, so it can be compared
        // without resolving it.
        EXPECT_EQ(next->result.hrefType, static_cast<HREFTYPE>((i + 1) % TYPES)) << i;
        EXPECT_EQ(back->result.hrefType, static_cast<HREFTYPE>((i + TYPES - 1) % TYPES)) << i;
        info->Release();
    }
    lib->Release();
}

// Each test gets its own registry file in a fresh directory.
class TypeLibRegistration : public ::testing::Test {
protected:
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // test opens it.
    void SetUp() override { std::ofstream(m_libraryFile) << WIDGET_TYPE_LIBRARY; }

    // Must stay the first member: m_dir is initialised from it and m_libraryFile from m_dir, and
    // members are initialised in the order of their declaration.
    corvelin::test::CPrivateRegistry m_registry;
    const std::string m_dir = m_registry.Dir();
    const std::string m_libraryFile = m_dir + "/widget.tlb";
    const std::string m_key = "TypeLib\\{536A3217-1E55-453C-8DA7-24837B2BE768}";
};

TEST_F(TypeLibRegistration, RegisterWritesTheKeysThatLoadRegTypeLibFollows) {
    ITypeLib* lib = nullptr;
    // Fails before registration, which shows that the private registry starts without this library
    // and that the later success is due to RegisterTypeLib.
    EXPECT_EQ(LoadRegTypeLib(LIBID_WidgetLib, 1, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
    ASSERT_EQ(LoadTypeLib(corvelin::ToWide(m_libraryFile).c_str(), &lib), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, corvelin::ToWide(m_libraryFile).c_str(), u"/help/dir"), S_OK);
    lib->Release();

    std::string value;
    // An empty value name stands for the default value of the key. The version key holds the
    // library's help string there.
    EXPECT_TRUE(corvelin::registry::QueryValue(m_key + "\\1.0", "", &value));
    EXPECT_EQ(value, "Widget Test Library");
    EXPECT_TRUE(corvelin::registry::QueryValue(m_key + "\\1.0\\FLAGS", "", &value));
    EXPECT_EQ(value, "0");
    EXPECT_TRUE(corvelin::registry::QueryValue(m_key + "\\1.0\\HELPDIR", "", &value));
    EXPECT_EQ(value, "/help/dir");
    // Below the version come the language id, 0 for neutral, and the platform; the value there is
    // the path of the library file.
    EXPECT_TRUE(corvelin::registry::QueryValue(m_key + "\\1.0\\0\\linux64", "", &value));
    EXPECT_EQ(value, m_libraryFile);

    ASSERT_EQ(LoadRegTypeLib(LIBID_WidgetLib, 1, 0, 0, &lib), S_OK);
    EXPECT_EQ(lib->GetTypeInfoCount(), 5u);
    lib->Release();
    // Only version 1.0 was registered, so another major version must not be answered with it.
    EXPECT_EQ(LoadRegTypeLib(LIBID_WidgetLib, 2, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(TypeLibRegistration, UnregisterRemovesOnlyThatVersion) {
    // A second version written by hand, with no file behind it, is enough to show whether removing
    // 1.0 touches its neighbour.
    ASSERT_EQ(corvelin::registry::SetValue(m_key + "\\2.0\\0\\linux64", "", "/other"), S_OK);
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(corvelin::ToWide(m_libraryFile).c_str(), &lib), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, corvelin::ToWide(m_libraryFile).c_str(), nullptr), S_OK);
    lib->Release();

    ASSERT_EQ(UnRegisterTypeLib(LIBID_WidgetLib, 1, 0, 0), S_OK);
    EXPECT_FALSE(corvelin::registry::KeyExists(m_key + "\\1.0"));
    EXPECT_TRUE(corvelin::registry::KeyExists(m_key + "\\2.0"));
    // Removing the last version takes the library's own key along, but the TypeLib key above it is
    // shared by all libraries and has to stay.
    ASSERT_EQ(UnRegisterTypeLib(LIBID_WidgetLib, 2, 0, 0), S_OK);
    EXPECT_FALSE(corvelin::registry::KeyExists(m_key));
    EXPECT_TRUE(corvelin::registry::KeyExists("TypeLib"));
    EXPECT_EQ(UnRegisterTypeLib(LIBID_WidgetLib, 1, 0, 0), S_OK);  // nothing left: still fine
}

TEST_F(TypeLibRegistration, FilesThatCarryNoLibraryCannotBeLoaded) {
    std::ofstream(m_dir + "/garbage") << "not a library";
    // Three ways to have no library: no such file, a file with other contents, and an empty path.
    // They must all end in the same error.
    for (const std::string& path : {m_dir + "/missing", m_dir + "/garbage", std::string()}) {
        ITypeLib* lib = nullptr;
        EXPECT_EQ(LoadTypeLib(corvelin::ToWide(path).c_str(), &lib), TYPE_E_CANTLOADLIBRARY)
            << path;
        EXPECT_EQ(lib, nullptr);
    }
}

}  // namespace
