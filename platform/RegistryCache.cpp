#include "platform/RegistryCache.h"

#include <new>

#include "platform/RegistryFile.h"
#include "platform/RegistryText.h"

namespace corvelin::registry {

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

timespec WallClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

bool SRegistryStamp::operator==(const SRegistryStamp& other) const {
    return m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size &&
           SameTime(m_modified, other.m_modified) && SameTime(m_changed, other.m_changed);
}

CRegistryCache::CRegistryCache(SFileAccess access) : m_access(std::move(access)) {}

CRegistryCache& CRegistryCache::Instance() {
    // Never destroyed: lookups from threads that outlive static destruction stay safe.
    static CRegistryCache* const cache =
        new CRegistryCache({&CRegistryFile::StatFile, &CRegistryFile::ReadFile, &WallClock});
    return *cache;
}

HRESULT CRegistryCache::Current(const std::string& path,
                                std::shared_ptr<const CRegistryTree>* tree) {
    tree->reset();
    try {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const timespec now = m_access.now();
        if (m_tree != nullptr && path == m_path && IsSettled()) {
            SRegistryStamp stamp;
            if (m_access.stat(path, &stamp) == S_OK && stamp == m_stamp) {
                *tree = m_tree;
                return S_OK;
            }
        }
        std::string text;
        SRegistryStamp stamp;
        const HRESULT hr = m_access.read(path, &text, &stamp);
        if (hr != S_OK) {
            Drop();
            if (FAILED(hr)) {
                return hr;
            }
            *tree = std::make_shared<const CRegistryTree>();  // no file: an empty registry
            return S_OK;
        }
        if (m_tree != nullptr && path == m_path && text == m_text) {
            // The same bytes under a new or a racy stamp: the kept parse still holds.
            m_stamp = stamp;
            m_verified = now;
            *tree = m_tree;
            return S_OK;
        }
        return Load(path, now, std::move(text), stamp, tree);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void CRegistryCache::Forget() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Drop();
}

bool CRegistryCache::IsSettled() const {
    // A later version of the file gets a stamp no earlier than the moment it is written, which
    // falls after m_verified; whole window lengths guard against coarse file-system clocks.
    const timespec& modified = m_stamp.m_modified;
    const time_t settledAfter = m_verified.tv_sec - RACY_WINDOW_SECONDS;
    return modified.tv_sec < settledAfter ||
           (modified.tv_sec == settledAfter && modified.tv_nsec < m_verified.tv_nsec);
}

HRESULT CRegistryCache::Load(const std::string& path, timespec now, std::string text,
                             SRegistryStamp stamp, std::shared_ptr<const CRegistryTree>* tree) {
    Drop();
    auto parsed = std::make_shared<CRegistryTree>();
    if (!CRegistryText::Parse(text, parsed.get(), nullptr)) {
        return REGDB_E_READREGDB;
    }
    m_path = path;
    m_text = std::move(text);
    m_stamp = stamp;
    m_verified = now;
    m_tree = std::move(parsed);  // last: the entry counts only once it is complete
    *tree = m_tree;
    return S_OK;
}

void CRegistryCache::Drop() {
    m_tree.reset();
    std::string().swap(m_text);
}

}  // namespace corvelin::registry
