/*
 * Tests the registry through its public functions on a real file, and its tree and text form
 * directly in memory. A change reads the file, edits a tree and writes the text back as one
 * transaction; a lookup works on a parsed tree that is shared until the file changes. The tests
 * cover the exact text written, damaged input, rejected paths, rollback, and writers and readers
 * in other processes and threads. Several of them compare the file's bytes before and after a
 * call, since a refused change must leave the file alone.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/RegistryText.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/support/TestText.h"

namespace reg = corvelin::registry;

namespace {

using corvelin::test::ReadFile;

// Replaces the whole content. The temporary stream is destroyed at the end of the statement, which
// flushes and closes it, so the text is in the file on return. The parent directory must already
// exist.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every test gets its own registry file in a fresh directory; the file sits one directory deeper
// so that the first write must create its parent.
class RegistryTest : public ::testing::Test {
protected:
    // Declared first because the two paths below are initialised from it.
    corvelin::test::CPrivateRegistry m_registry{"data/registry"};
    const std::string m_dir = m_registry.Dir();
    const std::string m_path = m_registry.File();
};

// --- Persistence, names and the text form ---

TEST_F(RegistryTest, ValuesPersistInReadableTextAndNamesIgnoreCase) {
    const std::string clsid = "CLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}";
    ASSERT_EQ(reg::SetValue(clsid, "", "Message Class"), S_OK);
    ASSERT_EQ(reg::SetValue(clsid + "\\InprocServer32", "", "/opt/lib/libcorvelin.so"), S_OK);
    ASSERT_EQ(reg::SetValue(clsid + "\\InprocServer32", "ThreadingModel", "Apartment"), S_OK);
    // A second spelling reaches the same key and value; the first spelling is kept.
    ASSERT_EQ(reg::SetValue("clsid\\{0ec21841-9356-450b-a259-5fca09d733a1}\\INPROCSERVER32",
                            "threadingmodel", "Both"),
              S_OK);
    ASSERT_EQ(reg::CreateKey(clsid + "\\Programmable"), S_OK);

    std::string data;
    // substr(6) cuts off "CLSID\", which is six characters long, so the same key is reached
    // through a differently spelled first part.
    EXPECT_TRUE(
        reg::QueryValue("Clsid\\" + clsid.substr(6) + "\\inprocserver32", "THREADINGMODEL", &data));
    EXPECT_EQ(data, "Both");
    EXPECT_EQ(reg::SubkeyNames("clsid"),
              std::vector<std::string>{"{0EC21841-9356-450B-A259-5FCA09D733A1}"});
    EXPECT_EQ(reg::SubkeyNames(clsid),
              (std::vector<std::string>{"InprocServer32", "Programmable"}));

    const std::string text = ReadFile(m_path);
    // Skips whatever stands before the first section, so the comparison does not depend on the
    // opening lines. The pattern begins with the line break, so the blank line ahead of [CLSID] is
    // still part of what is compared.
    const std::string body = text.substr(text.find("\n["));
    // CLSID was never set on its own but gets a section as the parent of another key. Parents come
    // before their subkeys, and @ stands for the default value, whose name is empty in the calls.
    EXPECT_EQ(body,
              "\n[CLSID]\n"
              "\n[CLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}]\n"
              "@ = \"Message Class\"\n"
              "\n[CLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}\\InprocServer32]\n"
              "@ = \"/opt/lib/libcorvelin.so\"\n"
              "\"ThreadingModel\" = \"Both\"\n"
              "\n[CLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}\\Programmable]\n");
}

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistry) {
    EXPECT_FALSE(reg::KeyExists("CLSID"));
    // A null output is allowed and asks only whether the value exists.
    EXPECT_FALSE(reg::QueryValue("CLSID", "", nullptr));
    EXPECT_TRUE(reg::SubkeyNames("").empty());
    EXPECT_EQ(reg::DeleteTree("CLSID"), S_OK);
    // Deleting from a registry without a file succeeds and must not create one.
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(RegistryTest, KeyWithoutDefaultValueDiffersFromEmptyDefault) {
    ASSERT_EQ(reg::CreateKey("A\\Programmable"), S_OK);
    ASSERT_EQ(reg::SetValue("A\\Empty", "", ""), S_OK);
    EXPECT_TRUE(reg::KeyExists("a\\programmable"));
    EXPECT_FALSE(reg::QueryValue("A\\Programmable", "", nullptr));
    // The start value shows that an empty default is really written to the output and not merely
    // reported as found.
    std::string data = "unchanged";
    EXPECT_TRUE(reg::QueryValue("A\\Empty", "", &data));
    EXPECT_EQ(data, "");
}

TEST_F(RegistryTest, AwkwardValuesAndNamesRoundTripThroughTheFile) {
    // The string with a zero byte needs its length of 10 spelled out, or it would end after "nul".
    // The text beginning with \x41 holds a real backslash: it must be escaped on writing, or
    // reading would turn it into the letter A.
    const std::vector<std::string> texts = {
        "say \"hi\"",
        "C:\\dir\\file \\\\ end\\",
        "two\nlines\r\nand\ttab",
        std::string("nul\0inside", 10),
        "\x01\x1f\x7f",
        "caf\xc3\xa9 \xff\xfe\x80",
        "\\x41 stays literal",
        "  padded  ",
        "=@[]#;",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each text is used as name and as data, so both sides of the equals sign go through the
        // escaping.
        ASSERT_EQ(reg::SetValue("Values", texts[i], texts[i]), S_OK) << i;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string data;
        EXPECT_TRUE(reg::QueryValue("Values", texts[i], &data)) << i;
        EXPECT_EQ(data, texts[i]) << i;
    }
    const std::string text = ReadFile(m_path);
    // The file must stay plain text: a zero byte in a value may appear only in escaped form, and
    // line breaks inside a value must not split its line.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.find("\"two\\nlines\\r\\nand\\ttab\""), std::string::npos);
}

TEST(RegistryTextTest, RandomValuesRoundTrip) {
    // The fixed seed makes each run use the same values, so a failure can be repeated.
    std::mt19937 random(20240611);
    reg::CRegistryTree tree;
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 39 and bytes from 0 to 255, so empty data, control characters and
        // invalid UTF-8 can all occur.
        std::string data(random() % 40, '\0');
        for (char& c : data) {
            c = static_cast<char>(random() % 256);
        }
        const std::string name = "v" + std::to_string(i) + data.substr(0, 5);
        ASSERT_EQ(tree.SetValue("K\\Sub" + std::to_string(i % 7), name, data), S_OK);
        values.emplace_back(name, data);
    }
    reg::CRegistryTree parsed;
    ASSERT_TRUE(reg::CRegistryText::Parse(reg::CRegistryText::Format(tree), &parsed, nullptr));
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string data;
        EXPECT_TRUE(parsed.QueryValue("K\\Sub" + std::to_string(i % 7), values[i].first, &data));
        EXPECT_EQ(data, values[i].second) << i;
    }
    // Compares the trees as a whole: a key or value too many in the parsed tree would pass the
    // single lookups above but change this text.
    EXPECT_EQ(reg::CRegistryText::Format(parsed), reg::CRegistryText::Format(tree));
}

TEST(RegistryTextTest, AcceptsHandEditedLayout) {
    reg::CRegistryTree tree;
    // Space around a heading or an equals sign is ignored, but space inside the brackets belongs
    // to the key name, so the lookups need the trailing blank. \x41\x62 reads as "Ab". The last
    // line has no line break and still counts.
    ASSERT_TRUE(
        reg::CRegistryText::Parse("; comment\r\n\r\n  [Key\\With Space ]  \r\n"
                                  "\t\"Name\"\t=\t\"\\x41\\x62\"  \r\n@=\"d\"",
                                  &tree, nullptr));
    std::string data;
    EXPECT_TRUE(tree.QueryValue("key\\with space ", "name", &data));
    EXPECT_EQ(data, "Ab");
    EXPECT_TRUE(tree.QueryValue("Key\\With Space ", "", &data));
    EXPECT_EQ(data, "d");
}

// A key at the deepest allowed path with long names and many values, beside many ordinary keys.
TEST(RegistryTextTest, LargeDeepAndWideRegistryRoundTrips) {
    reg::CRegistryTree tree;
    std::string deep = "Deep";
    // Starts at 1 because "Deep" is already the first level, so the path ends with exactly
    // MAX_KEY_DEPTH parts, the longest that is accepted.
    for (std::size_t level = 1; level < reg::CRegistryTree::MAX_KEY_DEPTH; ++level) {
        deep += "\\" + std::string(20, static_cast<char>('a' + level % 26));
    }
    // Fills the key's value map directly, without going through SetValue and its path for each of
    // the 20000 entries.
    reg::CRegistryTree::CValueMap* values = tree.Values(deep);
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 20000; ++i) {
        values->emplace("v" + std::to_string(i), "data " + std::to_string(i * 7));
    }
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(tree.SetValue("CLSID\\{" + std::to_string(i) + "}\\InprocServer32", "",
                                "/lib/server" + std::to_string(i) + ".so"),
                  S_OK);
    }
    const std::string text = reg::CRegistryText::Format(tree);
    reg::CRegistryTree parsed;
    ASSERT_TRUE(reg::CRegistryText::Parse(text, &parsed, nullptr));
    EXPECT_EQ(reg::CRegistryText::Format(parsed), text);
    std::string data;
    // The capital V checks that names ignore case in a parsed tree too. The expected data is 19999
    // * 7 = 139993.
    EXPECT_TRUE(parsed.QueryValue(deep, "V19999", &data));
    EXPECT_EQ(data, "data 139993");
    EXPECT_TRUE(parsed.QueryValue("clsid\\{1999}\\inprocserver32", "", &data));
    EXPECT_EQ(data, "/lib/server1999.so");
    EXPECT_EQ(parsed.SubkeyNames("CLSID").size(), 2000u);
}

// --- Damage and invalid paths ---

TEST_F(RegistryTest, DamagedFileIsReportedAndLeftUntouched) {
    // An empty quoted name is refused because @ is the one spelling of the default value. The last
    // row gives its length because it contains zero bytes, and its literal is split because the E
    // would otherwise be read as a further hex digit of \x7f.
    const std::vector<std::string> damaged = {
        "@ = \"value before any section\"\n",
        "[K]\n\"unterminated = \"x\"\n",
        "[K]\n@ = \"bad escape \\q\"\n",
        "[K]\n@ = \"short hex \\x4\"\n",
        "[K]\n@ = \"raw\x01control\"\n",
        "[K]\n@ = \"x\" trailing\n",
        "[K]\n@ = \"once\"\n@ = \"twice\"\n",
        "[K]\n\"\" = \"second spelling of the default\"\n",
        "[K]\nthis is not a registry line\n",
        "[]\n",
        "[A\\\\B]\n",
        "[\\A]\n",
        "[K\n",
        std::string("\x7f"
                    "ELF\x02\x01\x01\0\0",
                    9),
    };
    std::filesystem::create_directories(m_dir + "/data");
    for (const std::string& text : damaged) {
        WriteFile(m_path, text);
        SCOPED_TRACE(text);
        // Changes must fail here: treating the damaged file as empty would replace its whole text
        // with the one new key.
        EXPECT_EQ(reg::SetValue("Other", "", "x"), REGDB_E_READREGDB);
        EXPECT_EQ(reg::CreateKey("Other"), REGDB_E_READREGDB);
        EXPECT_EQ(reg::DeleteTree("K"), REGDB_E_READREGDB);
        // The yes-or-no lookups cannot tell damage from absence and simply answer false. Snapshot
        // is the call that gives a reader the reason.
        EXPECT_FALSE(reg::KeyExists("K"));
        EXPECT_FALSE(reg::QueryValue("K", "", nullptr));
        std::shared_ptr<const reg::CRegistryTree> tree;
        EXPECT_EQ(reg::Snapshot(&tree), REGDB_E_READREGDB);
        EXPECT_EQ(tree, nullptr);
        EXPECT_EQ(ReadFile(m_path), text);
    }
}

TEST(RegistryTextTest, ReportsTheFirstDamagedLine) {
    reg::CRegistryTree tree;
    std::size_t line = 0;
    EXPECT_FALSE(
        reg::CRegistryText::Parse("# ok\n[A]\n@ = \"ok\"\n\n@ = oops\n[B]\n", &tree, &line));
    EXPECT_EQ(line, 5u);
}

TEST_F(RegistryTest, InvalidKeyPathsAreRejected) {
    // Empty parts at the start, end or middle of a path are refused, and so are control
    // characters. The name with a zero byte needs its explicit length of 4 to keep that byte.
    const std::vector<std::string> paths = {
        "", "\\Lead", "Trail\\", "Dou\\\\ble", std::string("Nul\0", 4), "Tab\there", "Del\x7f",
    };
    // Gives the file some content first, so that the comparison at the end can show that no
    // rejected call rewrote it.
    ASSERT_EQ(reg::SetValue("Keep", "", "x"), S_OK);
    const std::string before = ReadFile(m_path);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(reg::SetValue(path, "", "x"), E_INVALIDARG);
        EXPECT_EQ(reg::DeleteTree(path), E_INVALIDARG);
        EXPECT_FALSE(reg::QueryValue(path, "", nullptr));
        // The empty path is refused for setting a value and for deleting; CreateKey and KeyExists
        // are not checked with it.
        if (!path.empty()) {
            EXPECT_EQ(reg::CreateKey(path), E_INVALIDARG);
            EXPECT_FALSE(reg::KeyExists(path));
        }
    }
    const std::string tooDeep = [] {
        std::string path = "K";
        // One K is there already and the loop adds MAX_KEY_DEPTH more, so the path is one level
        // too deep.
        for (std::size_t i = 1; i <= reg::CRegistryTree::MAX_KEY_DEPTH; ++i) {
            path += "\\K";
        }
        return path;
    }();
    EXPECT_EQ(reg::CreateKey(tooDeep), E_INVALIDARG);
    EXPECT_EQ(ReadFile(m_path), before);
}

// --- Deletion and transactions ---

TEST_F(RegistryTest, DeleteTreeRemovesTheKeyAndEverythingBelowOnly) {
    ASSERT_EQ(reg::SetValue("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Apartment"), S_OK);
    ASSERT_EQ(reg::CreateKey("CLSID\\{A}\\Programmable"), S_OK);
    ASSERT_EQ(reg::SetValue("CLSID\\{B}", "", "other class"), S_OK);
    ASSERT_EQ(reg::SetValue("CLSID\\{AB}", "", "prefix sibling"), S_OK);

    EXPECT_EQ(reg::DeleteTree("clsid\\{a}"), S_OK);
    EXPECT_FALSE(reg::KeyExists("CLSID\\{A}"));
    EXPECT_FALSE(reg::KeyExists("CLSID\\{A}\\InprocServer32"));
    // Names come back sorted, not in order of creation: {B} was made before {AB}. Both siblings
    // survive the deletion of {A}.
    EXPECT_EQ(reg::SubkeyNames("CLSID"), (std::vector<std::string>{"{AB}", "{B}"}));
    // Deleting is repeatable: a key that is already gone, or one below a missing parent, counts as
    // success.
    EXPECT_EQ(reg::DeleteTree("CLSID\\{A}"), S_OK);
    EXPECT_EQ(reg::DeleteTree("CLSID\\{A}\\Deeper"), S_OK);

    // Re-creating after deletion starts empty.
    ASSERT_EQ(reg::CreateKey("CLSID\\{A}"), S_OK);
    EXPECT_TRUE(reg::SubkeyNames("CLSID\\{A}").empty());
}

TEST_F(RegistryTest, EditAppliesAllChangesOrNone) {
    // S_FALSE is a success code, so the transaction is saved. A callback that returns a failure or
    // throws discards its changes instead.
    ASSERT_EQ(reg::Edit([](reg::CRegistryTree& tree) {
                  EXPECT_EQ(tree.SetValue("P.1", "", "Class"), S_OK);
                  EXPECT_EQ(tree.SetValue("P.1\\CLSID", "", "{A}"), S_OK);
                  return S_FALSE;  // the callback's own success code comes back
              }),
              S_FALSE);
    const std::string before = ReadFile(m_path);
    EXPECT_TRUE(reg::QueryValue("P.1\\CLSID", "", nullptr));

    EXPECT_EQ(reg::Edit([](reg::CRegistryTree& tree) {
                  EXPECT_EQ(tree.DeleteTree("P.1"), S_OK);
                  return E_ACCESSDENIED;
              }),
              E_ACCESSDENIED);
    // Exceptions do not pass through Edit: bad_alloc becomes E_OUTOFMEMORY, and the runtime_error
    // here becomes E_FAIL. The return type is written out because a body that only throws would
    // otherwise give a lambda returning void.
    EXPECT_EQ(reg::Edit([](reg::CRegistryTree& tree) -> HRESULT {
                  tree.DeleteTree("P.1");
                  throw std::runtime_error("callback failed");
              }),
              E_FAIL);
    EXPECT_EQ(reg::Edit([](reg::CRegistryTree& tree) -> HRESULT {
                  tree.DeleteTree("P.1");
                  throw std::bad_alloc();
              }),
              E_OUTOFMEMORY);
    EXPECT_EQ(ReadFile(m_path), before);
    // Checks the lookup as well as the file: the callbacks did delete P.1 in their working tree,
    // and that tree must not become visible to readers.
    EXPECT_TRUE(reg::KeyExists("P.1"));
}

TEST_F(RegistryTest, UnwritableLocationGivesWriteError) {
    // A plain file where the registry's directory should be.
    WriteFile(m_dir + "/data", "not a directory");
    EXPECT_EQ(reg::SetValue("K", "", "x"), REGDB_E_WRITEREGDB);
    // A change that could not be saved must not show up in later lookups either.
    EXPECT_FALSE(reg::KeyExists("K"));
}

// Several processes registering at once: each adds its own keys, one transaction per key, and
// every key must be there at the end.
TEST_F(RegistryTest, ConcurrentProcessesLoseNoUpdate) {
    constexpr int CHILDREN = 6;
    constexpr int KEYS = 15;
    std::vector<pid_t> children;
    for (int child = 0; child < CHILDREN; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child reports through its exit status, because a failed expectation would be
        // recorded only in its own copy of the test state. _exit skips the destructors and exit
        // handlers inherited from the parent, including the fixture's.
        if (pid == 0) {
            int failures = 0;
            for (int key = 0; key < KEYS; ++key) {
                const std::string path =
                    "Child" + std::to_string(child) + "\\Key" + std::to_string(key);
                failures += FAILED(reg::SetValue(path, "", std::to_string(key))) ? 1 : 0;
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // One deadline for all children together, not 120 seconds for each. WNOHANG makes waitpid
    // return 0 while a child is still running, so the loop can watch the clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (const pid_t pid : children) {
        // -1 does not read as a normal exit, so a child still running at the deadline is told
        // apart from one that ended with status 0.
        int status = -1;
        while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!WIFEXITED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "child " << pid << " did not finish in time";
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    std::shared_ptr<const reg::CRegistryTree> tree;
    // One snapshot serves all 6 * 15 = 90 lookups, so they are checked against a single version of
    // the file.
    ASSERT_EQ(reg::Snapshot(&tree), S_OK);
    for (int child = 0; child < CHILDREN; ++child) {
        for (int key = 0; key < KEYS; ++key) {
            std::string data;
            EXPECT_TRUE(tree->QueryValue(
                "Child" + std::to_string(child) + "\\Key" + std::to_string(key), "", &data));
            EXPECT_EQ(data, std::to_string(key));
        }
    }
}

// --- The kept parse ---

// Sets the file's modification time an hour back, so that only its stamp vouches for a parse.
void Backdate(const std::string& path) {
    // The cache does not rely on a stamp close to the time of reading: its own tests read again
    // after a gap of 1.9 seconds and trust the stamp after 3. An hour is well beyond that.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(path, old);
}

TEST_F(RegistryTest, UnchangedFileSharesOneParse) {
    ASSERT_EQ(reg::SetValue("K", "", "one"), S_OK);
    Backdate(m_path);
    std::shared_ptr<const reg::CRegistryTree> first;
    std::shared_ptr<const reg::CRegistryTree> second;
    ASSERT_EQ(reg::Snapshot(&first), S_OK);
    ASSERT_EQ(reg::Snapshot(&second), S_OK);
    // Compares the pointers, not the contents: both snapshots must be the same tree object.
    EXPECT_EQ(first, second);
}

// Another writer rewrites the file in place with bytes of the same size and puts its
// modification time back: the change time still tells the versions apart.
TEST_F(RegistryTest, InPlaceRewriteWithRestoredTimeIsSeen) {
    ASSERT_EQ(reg::SetValue("K", "", "one"), S_OK);
    Backdate(m_path);
    const auto modified = std::filesystem::last_write_time(m_path);
    std::string data;
    // This lookup makes the cache keep a parse of the old bytes; without it the later one would
    // have nothing outdated to reuse.
    ASSERT_TRUE(reg::QueryValue("K", "", &data));
    ASSERT_EQ(data, "one");

    std::string text = ReadFile(m_path);
    // Replaces five characters, quotes included, with five others, so the size in the stamp stays
    // the same.
    text.replace(text.find("\"one\""), 5, "\"two\"");
    // Opening for both reading and writing keeps the file and overwrites it from the start. The
    // temporary stream closes at the end of the statement; a later flush would move the
    // modification time again after it is put back.
    std::fstream(m_path, std::ios::in | std::ios::out | std::ios::binary) << text;
    std::filesystem::last_write_time(m_path, modified);
    ASSERT_TRUE(reg::QueryValue("K", "", &data));
    EXPECT_EQ(data, "two");
}

// Readers on several threads while another thread changes two values in each transaction:
// every snapshot shows one whole version, and the last one is seen at the end.
TEST_F(RegistryTest, ReadersOnManyThreadsSeeWholeVersions) {
    constexpr int VERSIONS = 40;
    // Version 0 has no Copy value, so the readers compare the two values only when Copy exists.
    ASSERT_EQ(reg::SetValue("K", "", "0"), S_OK);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                std::shared_ptr<const reg::CRegistryTree> tree;
                std::string a;
                std::string b;
                // Counts a failed snapshot, a missing default value and a mixed version alike. A
                // default of 17 beside a Copy of 16 would be a transaction seen half done.
                if (reg::Snapshot(&tree) != S_OK || !tree->QueryValue("K", "", &a) ||
                    (tree->QueryValue("K", "Copy", &b) && a != b)) {
                    ++torn;
                }
            }
        });
    }
    for (int version = 1; version <= VERSIONS; ++version) {
        const std::string value = std::to_string(version);
        // Not a fatal check: returning here would destroy reader threads that have not been
        // joined, which ends the whole process.
        EXPECT_EQ(reg::Edit([&](reg::CRegistryTree& tree) {
                      const HRESULT hr = tree.SetValue("K", "", value);
                      // If the first change fails, its code is returned, so Edit drops the
                      // transaction and the check outside reports it.
                      return SUCCEEDED(hr) ? tree.SetValue("K", "Copy", value) : hr;
                  }),
                  S_OK);
    }
    done = true;
    // The readers use done and torn by reference, so they must have ended before the count is read
    // and the test returns.
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(torn, 0);
    std::string data;
    EXPECT_TRUE(reg::QueryValue("K", "Copy", &data));
    EXPECT_EQ(data, std::to_string(VERSIONS));
}

// --- Location ---

TEST_F(RegistryTest, LocationFollowsTheEnvironment) {
    const char* savedHome = getenv("HOME");
    // Copies the text because a later setenv may invalidate what getenv returned. Afterwards the
    // old pointer only tells whether the variable was set.
    const std::string home = savedHome != nullptr ? savedHome : "";
    const char* savedXdg = getenv("XDG_DATA_HOME");
    const std::string xdg = savedXdg != nullptr ? savedXdg : "";
    // Removed so that XDG_DATA_HOME and HOME decide the location. HOME is pointed into the test's
    // directory, which keeps the user's own registry out of it.
    unsetenv("CORVELIN_REGISTRY");
    setenv("HOME", (m_dir + "/home").c_str(), 1);

    struct Case {
        std::optional<std::string> xdgDataHome;  // nullopt: unset
        std::string expected;
    };
    // An absolute XDG_DATA_HOME wins. A relative one is ignored just like an unset one, and both
    // fall back to .local/share below HOME.
    const std::vector<Case> cases = {
        {m_dir + "/xdg", m_dir + "/xdg/corvelin/registry"},
        {"relative/ignored", m_dir + "/home/.local/share/corvelin/registry"},
        {std::nullopt, m_dir + "/home/.local/share/corvelin/registry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.xdgDataHome) {
            setenv("XDG_DATA_HOME", c.xdgDataHome->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        ASSERT_EQ(reg::SetValue("Where", "", "here"), S_OK);
        EXPECT_TRUE(std::filesystem::exists(c.expected));
        // The last two rows expect the same file, so one left behind by the second would let the
        // third pass without writing anything.
        std::filesystem::remove(c.expected);
    }

    // A variable that was unset before is removed again and not left as an empty string, so later
    // tests in this process find the environment they expect.
    savedHome != nullptr ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
    savedXdg != nullptr ? setenv("XDG_DATA_HOME", xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

}  // namespace
