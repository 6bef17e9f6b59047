// The parsed registry file, kept and shared while the file stays the same.
//
// A lookup compares the file's stamp (device, inode, size, modification and change times) with
// the one the kept parse came from. A stamp alone cannot tell apart two versions written within
// one tick of the file system's clock (which may be as coarse as two seconds), so while the file's
// modification time lies within RACY_WINDOW_SECONDS of the last moment its bytes were known, a
// lookup reads the bytes again and keeps the parse only if they are equal; once a check falls
// later than that, an equal stamp suffices. Equal bytes under a new stamp also keep the parse.
// Writes through CRegistryFile forget the kept parse at once. All members are thread-safe.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/RegistryTree.h"
#include "platform/Types.h"

namespace corvelin::registry {

// What identifies one version of the file.
struct SRegistryStamp {
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    timespec m_modified{};
    timespec m_changed{};

    bool operator==(const SRegistryStamp& other) const;
};

class CRegistryCache {
public:
    // Two seconds is the coarsest stamp in use (FAT); the usual file systems stamp far finer.
    static constexpr time_t RACY_WINDOW_SECONDS = 2;

    // How the cache reaches the file and the clock; the defaults use the file system.
    struct SFileAccess {
        // The stamp of the file at `path` now: S_OK, S_FALSE when there is no file,
        // REGDB_E_READREGDB when it cannot be examined.
        std::function<HRESULT(const std::string& path, SRegistryStamp* stamp)> stat;
        // Its bytes and the stamp of the very file that was read: results as for `stat`.
        std::function<HRESULT(const std::string& path, std::string* text, SRegistryStamp* stamp)>
            read;
        // The wall-clock time, the clock the file system stamps with.
        std::function<timespec()> now;
    };

    explicit CRegistryCache(SFileAccess access);
    // The process's cache over the real file system.
    static CRegistryCache& Instance();

    // The tree of the file at `path` as it is now: S_OK; an empty tree when the file is missing;
    // REGDB_E_READREGDB (and a null tree) when it cannot be read or is damaged. E_OUTOFMEMORY
    // when memory runs out.
    HRESULT Current(const std::string& path, std::shared_ptr<const CRegistryTree>* tree);
    // Drops the kept parse, so the next lookup reads the file.
    void Forget();

private:
    // True when the kept stamp is old enough that any later version must carry another one.
    bool IsSettled() const;
    // Parses `text` and keeps it as the file's current version.
    HRESULT Load(const std::string& path, timespec now, std::string text, SRegistryStamp stamp,
                 std::shared_ptr<const CRegistryTree>* tree);
    void Drop();

    SFileAccess m_access;
    std::mutex m_mutex;
    std::string m_path;
    SRegistryStamp m_stamp;
    std::string m_text;
    std::shared_ptr<const CRegistryTree> m_tree;
    // When the kept bytes were last known to be the file's (taken before that read began).
    timespec m_verified{};
};

}  // namespace corvelin::registry
