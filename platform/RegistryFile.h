// The file that holds the per-user registry, and the lock that serialises its updates.
//
// The file is `$CORVELIN_REGISTRY` when that is set and not empty, otherwise
// `$XDG_DATA_HOME/corvelin/registry` (XDG_DATA_HOME defaults to ~/.local/share). Readers take no
// lock: the file is only ever replaced by rename, so a reader sees either the old or the new
// file. Writers hold an exclusive flock on "<file>.lock" across read, change and write, so that
// concurrent updates from several processes or threads are applied one after the other.
#pragma once

#include <string>
#include <string_view>

#include "platform/RegistryCache.h"
#include "platform/RegistryTree.h"
#include "platform/Types.h"

namespace corvelin::registry {

class CRegistryFile {
public:
    // Finds the file's path from the environment now.
    CRegistryFile();
    ~CRegistryFile();
    CRegistryFile(const CRegistryFile&) = delete;
    CRegistryFile& operator=(const CRegistryFile&) = delete;

    // Creates the parent directory when missing and takes the update lock, which is held until
    // the object is destroyed. REGDB_E_WRITEREGDB when either step fails.
    HRESULT Lock();
    // Reads and parses the file into `tree` (expected empty). A missing file is an empty
    // registry (S_OK). REGDB_E_READREGDB when the file cannot be read or is damaged; nothing is
    // then left in `tree` that the caller may use.
    HRESULT Read(CRegistryTree* tree);
    // Replaces the file with the text of `tree` unless that text equals what Read found (or the
    // file is absent and the tree empty), and makes the process's kept parse forget the old
    // version. REGDB_E_WRITEREGDB on failure, the old file intact.
    HRESULT Write(const CRegistryTree& tree);

    const std::string& Path() const { return m_path; }

    // The stamp of the file at `path`: S_OK, S_FALSE when it does not exist, REGDB_E_READREGDB
    // when it cannot be examined or is no regular file.
    static HRESULT StatFile(const std::string& path, SRegistryStamp* stamp);
    // The bytes of the file at `path` and the stamp of the very file read; results as StatFile.
    static HRESULT ReadFile(const std::string& path, std::string* text, SRegistryStamp* stamp);

private:
    static std::string LocatePath();
    static bool CreateDirectories(const std::string& directory);

    std::string m_path;
    std::string m_readText;
    bool m_existed = false;
    int m_lockFd = -1;
};

}  // namespace corvelin::registry
