/*
 * Drives the COM-style runtime from the outside: class-id text conversion, ProgID and class
 * lookups, object creation, and the loading and unloading of a real server library. The fixture
 * writes the entries a server would register into a private registry, so lookups go from ProgID to
 * class id to library path, and creation then opens the library and asks it for a factory. Loaded
 * libraries are state of the whole process, which is why the fixture frees unused ones before and
 * after a test. A test has to release its objects and factories before it can expect the library
 * to go away.
 */
#include "platform/ObjectRuntime.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "InprocTestServer.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "tests/support/PrivateRegistry.h"

namespace reg = corvelin::registry;

namespace {

// The fixture does not register this class id, so it serves as a plain text sample and as the
// unregistered class in failure cases. SAMPLE_TEXT has to spell the same value in upper case with
// braces, the form GuidToString writes.
constexpr GUID SAMPLE = {
    0x0EC21841, 0x9356, 0x450B, {0xA2, 0x59, 0x5F, 0xCA, 0x09, 0xD7, 0x33, 0xA1}};
constexpr const char* SAMPLE_TEXT = "{0EC21841-9356-450B-A259-5FCA09D733A1}";

// Asks the dynamic loader itself, not the runtime under test. RTLD_NOLOAD opens nothing new: it
// gives a handle only if the library is already in the process. Without the dlclose, asking the
// question would itself keep the library loaded and the unloading tests would fail.
bool ServerLoaded() {
    void* handle = dlopen(INPROC_TEST_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);  // RTLD_NOLOAD still took a reference
    }
    // Only the pointer's value is compared here; the handle is not used again after dlclose.
    return handle != nullptr;
}

std::u16string Wide(const std::string& text) {
    return corvelin::ToWide(text);
}

// --- Class-id texts ---

TEST(GuidTextTest, FormatsAndParsesTheRegistryForm) {
    EXPECT_EQ(corvelin::GuidToString(SAMPLE), SAMPLE_TEXT);
    EXPECT_EQ(corvelin::GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");

    struct Case {
        const char* text;
        bool valid;
    };
    // Braces must come as a pair or not at all, and hex digits may have either case. The row with
    // A2595-FCA keeps the right length of 38 and only moves a dash, so a length check alone would
    // accept it.
    const Case cases[] = {
        {"{0EC21841-9356-450B-A259-5FCA09D733A1}", true},
        {"{0ec21841-9356-450b-a259-5fca09d733a1}", true},
        {"0EC21841-9356-450B-A259-5FCA09D733A1", true},
        {"{0EC21841-9356-450B-A259-5FCA09D733A1", false},
        {"0EC21841-9356-450B-A259-5FCA09D733A1}", false},
        {"{0EC21841-9356-450B-A2595-FCA09D733A1}", false},
        {"{0EC21841-9356-450B-A259-5FCA09D733AG}", false},
        {"{0EC21841+9356-450B-A259-5FCA09D733A1}", false},
        {"{0EC21841-9356-450B-A259-5FCA09D733A1 }", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a recognisable value so that a refused text can be seen to leave the output
        // as it was. CLSIDFromProgID differs: on an unknown name it writes GUID_NULL.
        GUID parsed = IID_IDispatch;
        EXPECT_EQ(corvelin::GuidFromString(c.text, &parsed), c.valid);
        EXPECT_EQ(parsed, c.valid ? SAMPLE : IID_IDispatch);
    }
}

// The braced text has 38 characters: 32 digits, 4 dashes and 2 braces. With the closing zero it
// needs 39, so a room of 38 gives 0 and a room of 39 gives 39, the count including the zero.
TEST(GuidTextTest, StringFromGuid2NeedsRoomForTheZero) {
    OLECHAR buffer[40];
    EXPECT_EQ(StringFromGUID2(SAMPLE, buffer, 38), 0);
    EXPECT_EQ(StringFromGUID2(SAMPLE, nullptr, 40), 0);
    // Fatal on failure, because the lines below read the buffer, which is uninitialised until this
    // call succeeds.
    ASSERT_EQ(StringFromGUID2(SAMPLE, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), Wide(SAMPLE_TEXT));

    CLSID parsed{};
    EXPECT_EQ(CLSIDFromString(buffer, &parsed), S_OK);
    EXPECT_EQ(parsed, SAMPLE);
}

// --- Lookups and creation through a private registry ---

class ObjectRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT inside Register returns from Register only, so the next line still runs;
        // the test body is then skipped by googletest.
        Register(INPROC_TEST_SERVER_PATH);
        CoFreeUnusedLibraries();  // nothing from an earlier test stays loaded
    }
    // Runs before the members are destroyed, so a library still loaded at the end of a test goes
    // while the private registry exists.
    void TearDown() override { CoFreeUnusedLibraries(); }

    // The registry content a server writes for itself, pointing at `library`.
    static void Register(const std::string& library) {
        const std::string key = "CLSID\\" + corvelin::GuidToString(CLSID_InprocTestObject);
        ASSERT_EQ(reg::SetValue(key + "\\InprocServer32", "", library), S_OK);
        ASSERT_EQ(reg::SetValue(key + "\\ProgID", "", TEST_PROGID), S_OK);
        ASSERT_EQ(reg::SetValue(std::string(TEST_PROGID) + "\\CLSID", "",
                                corvelin::GuidToString(CLSID_InprocTestObject)),
                  S_OK);
        ASSERT_EQ(reg::SetValue(std::string(TEST_PROGID_INDEPENDENT) + "\\CLSID", "",
                                corvelin::GuidToString(CLSID_InprocTestObject)),
                  S_OK);
        ASSERT_EQ(reg::SetValue(std::string(TEST_PROGID_INDEPENDENT) + "\\CurVer", "", TEST_PROGID),
                  S_OK);
    }

    // Hands the caller one reference to release. A failure is recorded but does not stop the test,
    // and the result is then null, so callers check it before use.
    static ITestObject* Create(REFCLSID clsid) {
        ITestObject* object = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITestObject,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        return object;
    }

    // Must stay declared before m_dir, whose initialiser calls it: members are initialised in
    // order of declaration.
    corvelin::test::CPrivateRegistry m_registry;
    const std::string m_dir = m_registry.Dir();
};

TEST_F(ObjectRuntimeTest, ProgIdsResolveToTheirClass) {
    // This name has no CLSID key of its own and can be resolved only by following CurVer to
    // TEST_PROGID.
    ASSERT_EQ(reg::SetValue("Only.CurVer\\CurVer", "", TEST_PROGID), S_OK);
    ASSERT_EQ(reg::CreateKey("No.Clsid"), S_OK);
    ASSERT_EQ(reg::SetValue("Bad.Clsid\\CLSID", "", "{not a class id}"), S_OK);
    // Loop.A and Loop.B name each other as current version. Following CurVer without a limit would
    // never return, so the lookup has to give up with an error.
    ASSERT_EQ(reg::SetValue("Loop.A\\CurVer", "", "Loop.B"), S_OK);
    ASSERT_EQ(reg::SetValue("Loop.B\\CurVer", "", "Loop.A"), S_OK);

    struct Case {
        std::string progId;
        HRESULT expected;
    };
    // Two kinds of failure are told apart. CO_E_CLASSSTRING means the text is no known ProgID,
    // even when it is the path of an existing key such as CLSID\{...}. REGDB_E_CLASSNOTREG means
    // the name's key exists but leads to no valid class id.
    const Case cases[] = {
        {TEST_PROGID, S_OK},
        {TEST_PROGID_INDEPENDENT, S_OK},
        {"corveLINtest.OBJECT", S_OK},
        {"Only.CurVer", S_OK},
        {"Unknown.Thing", CO_E_CLASSSTRING},
        {"CLSID\\" + corvelin::GuidToString(CLSID_InprocTestObject), CO_E_CLASSSTRING},
        {"", CO_E_CLASSSTRING},
        {"No.Clsid", REGDB_E_CLASSNOTREG},
        {"Bad.Clsid", REGDB_E_CLASSNOTREG},
        {"Loop.A", REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        // A non-null start value shows that a failed lookup really writes GUID_NULL.
        CLSID clsid = IID_IDispatch;
        EXPECT_EQ(CLSIDFromProgID(Wide(c.progId).c_str(), &clsid), c.expected);
        EXPECT_EQ(clsid, c.expected == S_OK ? CLSID_InprocTestObject : GUID_NULL);
    }
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
}

TEST_F(ObjectRuntimeTest, ProgIdAndStringLookups) {
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_InprocTestObject, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), Wide(TEST_PROGID));
    // The returned string belongs to the caller and comes from the COM task allocator, so it is
    // given back there and not with free or delete.
    CoTaskMemFree(progId);
    // A marker that is never dereferenced: the null check below proves that the failing call
    // cleared the output.
    progId = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(ProgIDFromCLSID(SAMPLE, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);

    CLSID clsid{};
    // CLSIDFromString takes a ProgID as well as a braced class id. The shortened id further down
    // is neither, so it ends in the same error as an unknown name.
    EXPECT_EQ(CLSIDFromString(Wide(TEST_PROGID_INDEPENDENT).c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_InprocTestObject);
    EXPECT_EQ(CLSIDFromString(u"{0EC21841-9356-450B-A259-5FCA09D7}", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(u"Unknown.Thing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
}

TEST_F(ObjectRuntimeTest, DamagedRegistryIsReportedAsSuch) {
    std::filesystem::remove(m_dir + "/registry");
    {
        FILE* file = std::fopen((m_dir + "/registry").c_str(), "w");
        ASSERT_NE(file, nullptr);
        // The section heading lacks its closing bracket, so the file cannot be parsed. Lookups
        // must then report the read error and not claim that the class is unregistered.
        std::fputs("[CLSID\n", file);
        std::fclose(file);
    }
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(Wide(TEST_PROGID).c_str(), &clsid), REGDB_E_READREGDB);
    void* object = nullptr;
    EXPECT_EQ(
        CoGetClassObject(CLSID_InprocTestObject, CLSCTX_ALL, nullptr, IID_IClassFactory, &object),
        REGDB_E_READREGDB);
}

TEST_F(ObjectRuntimeTest, CreatesObjectsByEitherProgIdAndByClassId) {
    for (const char* progId : {TEST_PROGID, TEST_PROGID_INDEPENDENT}) {
        SCOPED_TRACE(progId);
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(Wide(progId).c_str(), &clsid), S_OK);
        ITestObject* object = Create(clsid);
        ASSERT_NE(object, nullptr);
        LONG answer = 0;
        EXPECT_EQ(object->GetAnswer(&answer), S_OK);
        // The number comes from the object's own code, so a match shows that the library was
        // loaded and the interface pointer works.
        EXPECT_EQ(answer, TEST_ANSWER);
        object->Release();
    }
}

TEST_F(ObjectRuntimeTest, CreationFailuresLeaveTheResultNull) {
    const std::string key = "CLSID\\" + corvelin::GuidToString(SAMPLE) + "\\InprocServer32";
    struct Case {
        const char* what;
        std::string library;  // InprocServer32 of SAMPLE; empty: SAMPLE not registered
        CLSID clsid;
        DWORD context;
        IID iid;
        bool withOuter;
        HRESULT expected;
    };
    IUnknown* outer = reinterpret_cast<IUnknown*>(16);  // never called: refused before use
    // An empty library leaves SAMPLE unregistered. The last three rows use the class the fixture
    // registered, so their failures come from the context, the interface or the outer object. The
    // "not a library" row points at the registry file itself, which exists but cannot be loaded.
    const Case cases[] = {
        {"unregistered class", "", SAMPLE, CLSCTX_ALL, IID_IUnknown, false, REGDB_E_CLASSNOTREG},
        {"missing library", m_dir + "/nowhere.so", SAMPLE, CLSCTX_ALL, IID_IUnknown, false,
         CO_E_DLLNOTFOUND},
        {"not a library", m_dir + "/registry", SAMPLE, CLSCTX_ALL, IID_IUnknown, false,
         CO_E_DLLNOTFOUND},
        {"no DllGetClassObject", NO_ENTRY_SERVER_PATH, SAMPLE, CLSCTX_ALL, IID_IUnknown, false,
         CO_E_ERRORINDLL},
        {"class the server lacks", INPROC_TEST_SERVER_PATH, SAMPLE, CLSCTX_ALL, IID_IUnknown, false,
         CLASS_E_CLASSNOTAVAILABLE},
        {"out-of-process context", "", CLSID_InprocTestObject, CLSCTX_LOCAL_SERVER, IID_IUnknown,
         false, REGDB_E_CLASSNOTREG},
        {"interface the object lacks", "", CLSID_InprocTestObject, CLSCTX_INPROC_SERVER,
         IID_IDispatch, false, E_NOINTERFACE},
        {"aggregation refused", "", CLSID_InprocTestObject, CLSCTX_ALL, IID_IUnknown, true,
         CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous row registered. Deleting a key that does not exist also gives
        // S_OK, so the first row passes here too.
        ASSERT_EQ(reg::DeleteTree(key), S_OK);
        if (!c.library.empty()) {
            ASSERT_EQ(reg::SetValue(key, "", c.library), S_OK);
        }
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(
            CoCreateInstance(c.clsid, c.withOuter ? outer : nullptr, c.context, c.iid, &object),
            c.expected);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(CoCreateInstance(CLSID_InprocTestObject, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
              E_INVALIDARG);
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        CoGetClassObject(CLSID_InprocTestObject, CLSCTX_ALL, nullptr, IID_IDispatch, &factory),
        E_NOINTERFACE);
    EXPECT_EQ(factory, nullptr);
}

// --- Loading and unloading ---

TEST_F(ObjectRuntimeTest, LibraryIsLoadedOnceAndUnloadedAfterTheLastRelease) {
    // The counting below means something only if the library starts out unloaded.
    ASSERT_FALSE(ServerLoaded());
    ITestObject* first = Create(CLSID_InprocTestObject);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_InprocTestObject, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    ITestObject* second = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestObject, reinterpret_cast<void**>(&second)),
              S_OK);
    // With the factory gone, the two objects alone hold the library, one made by CoCreateInstance
    // and one by the factory.
    factory->Release();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(ServerLoaded());

    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());  // two objects alive
    first->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());  // one still alive
    second->Release();
    EXPECT_TRUE(ServerLoaded());  // nothing unloads on its own
    // One call suffices: the library was opened once however often it was asked for.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());

    // And it comes back when asked again.
    ITestObject* again = Create(CLSID_InprocTestObject);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(ServerLoaded());
    again->Release();
}

// A server lock must hold the library by itself, with no object alive and the factory reference
// given back. Once the lock is undone, the next CoFreeUnusedLibraries unloads it.
TEST_F(ObjectRuntimeTest, LockedFactoryKeepsTheLibrary) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_InprocTestObject, CLSCTX_ALL, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

// Creation on several threads races with unloading on another: a library must never go away
// between being found and handing out its object. Objects are released on this thread once the
// others have finished, since no unloader can tell when a thread has left a server's last Release.
TEST_F(ObjectRuntimeTest, UnloadingNeverRacesAheadOfCreation) {
    constexpr int CYCLES = 20;
    constexpr int CREATORS = 3;
    constexpr int OBJECTS_EACH = 2;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        // Sized before the threads start and not resized while they run, so that each thread can
        // write its own slots without a lock. Thread 2 with i = 1 writes slot 2 * 2 + 1 = 5, the
        // last of six. A failed creation shows up later as a null slot.
        std::vector<ITestObject*> objects(CREATORS * OBJECTS_EACH, nullptr);
        std::atomic<int> creatorsLeft{CREATORS};
        std::vector<std::thread> threads;
        for (int t = 0; t < CREATORS; ++t) {
            threads.emplace_back([&objects, &creatorsLeft, t] {
                for (int i = 0; i < OBJECTS_EACH; ++i) {
                    CoCreateInstance(CLSID_InprocTestObject, nullptr, CLSCTX_ALL, IID_ITestObject,
                                     reinterpret_cast<void**>(
                                         &objects[static_cast<std::size_t>(t * OBJECTS_EACH + i)]));
                }
                // Counted down after the thread's last creation, so the unloader keeps running
                // until all creators are finished.
                --creatorsLeft;
            });
        }
        // Unloads for as long as creation goes on (bounded all the same).
        std::thread unloader([&creatorsLeft] {
            for (int round = 0; round < 10000000 && creatorsLeft.load() > 0; ++round) {
                CoFreeUnusedLibraries();
            }
        });
        for (std::thread& thread : threads) {
            thread.join();
        }
        unloader.join();
        for (ITestObject* object : objects) {
            ASSERT_NE(object, nullptr) << "cycle " << cycle;
            LONG answer = 0;
            EXPECT_EQ(object->GetAnswer(&answer), S_OK);
            EXPECT_EQ(answer, TEST_ANSWER);
            object->Release();
        }
        CoFreeUnusedLibraries();
        // Also sets up the next cycle, whose creators must again race to load the library from
        // nothing.
        ASSERT_FALSE(ServerLoaded()) << "cycle " << cycle;
    }
}

}  // namespace
