/*
 * Offers registry access in two ways: changes go through Edit, which reads the whole tree, alters
 * it and writes it back under a lock, and queries run on a read-only tree from the cache. The
 * functions for single operations wrap one CRegistryTree method in either path. Changes that
 * belong together should share one Edit call, since separate calls are separate writes.
 */
#include "platform/Registry.h"

#include <new>

#include "platform/RegistryCache.h"
#include "platform/RegistryFile.h"

namespace corvelin::registry {

namespace {

// Answers a query from a fresh snapshot; `absent` when the file is unreadable or memory runs out.
template <typename Result, typename Query>
Result ReadOnly(Result absent, const Query& query) {
    try {
        std::shared_ptr<const CRegistryTree> tree;
        // A failed read looks like a missing key here; code that must tell them apart calls
        // Snapshot itself, as LookUp does.
        if (FAILED(Snapshot(&tree))) {
            return absent;
        }
        return query(*tree);
    } catch (const std::bad_alloc&) {
        return absent;
    }
}

}  // namespace

HRESULT Edit(const std::function<HRESULT(CRegistryTree&)>& change) {
    try {
        CRegistryFile file;
        // The lock comes before the read so that another locking writer cannot change the file
        // between the read and the write.
        HRESULT hr = file.Lock();
        CRegistryTree tree;
        if (SUCCEEDED(hr)) {
            hr = file.Read(&tree);
        }
        if (SUCCEEDED(hr)) {
            // When change fails, the write is skipped, so a half-altered tree is dropped and the
            // file stays as it was.
            hr = change(tree);
        }
        if (SUCCEEDED(hr)) {
            const HRESULT written = file.Write(tree);
            // A success code other than S_OK from change survives a good write.
            hr = FAILED(written) ? written : hr;
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT Snapshot(std::shared_ptr<const CRegistryTree>* tree) {
    // Cleared first, so that running out of memory below cannot leave the caller with an older
    // tree.
    tree->reset();
    try {
        const CRegistryFile file;
        return CRegistryCache::Instance().Current(file.Path(), tree);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CreateKey(std::string_view key) {
    return Edit([key](CRegistryTree& tree) { return tree.CreateKey(key); });
}

HRESULT SetValue(std::string_view key, std::string_view name, std::string_view data) {
    return Edit([&](CRegistryTree& tree) { return tree.SetValue(key, name, data); });
}

HRESULT DeleteTree(std::string_view key) {
    return Edit([key](CRegistryTree& tree) { return tree.DeleteTree(key); });
}

bool QueryValue(std::string_view key, std::string_view name, std::string* data) {
    return ReadOnly(false,
                    [&](const CRegistryTree& tree) { return tree.QueryValue(key, name, data); });
}

bool KeyExists(std::string_view key) {
    return ReadOnly(false, [&](const CRegistryTree& tree) { return tree.KeyExists(key); });
}

std::vector<std::string> SubkeyNames(std::string_view key) {
    return ReadOnly(std::vector<std::string>(),
                    [&](const CRegistryTree& tree) { return tree.SubkeyNames(key); });
}

}  // namespace corvelin::registry
