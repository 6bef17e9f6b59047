// An in-memory tree of registry keys below the classes root.
//
// Key paths are backslash-separated ("CLSID\\{...}\\InprocServer32"); the empty path is the root.
// Key and value names are compared without regard to ASCII case and keep the spelling they were
// first created with. A value name "" is the key's default value; a key may have no default value
// at all, which is not the same as an empty one. All values are narrow strings (any bytes).
//
// Key names may hold any byte except the backslash and control bytes (0x00-0x1F, 0x7F), so that
// every path has exactly one spelling and the text file can show it unquoted; paths with an empty
// component ("a\\\\b", a leading or trailing backslash) or such a byte are invalid (E_INVALIDARG
// for changes, "absent" for queries), and so are paths of more than MAX_KEY_DEPTH components (which
// also bounds the recursion when a tree is destroyed). The root holds no values and cannot be
// deleted. Members may throw std::bad_alloc; the registry functions turn that into E_OUTOFMEMORY.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace corvelin::registry {

class CRegistryTree {
public:
    static constexpr std::size_t MAX_KEY_DEPTH = 512;

    // Orders names without regard to ASCII case.
    struct CCaseLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    // A key's values by name ("" for the default value).
    using CValueMap = std::map<std::string, std::string, CCaseLess>;

    // Creates the key and any missing keys above it. S_OK also when it exists already.
    HRESULT CreateKey(std::string_view key);
    // Sets a value, creating the key (and its parents) when missing.
    HRESULT SetValue(std::string_view key, std::string_view name, std::string_view data);
    // True when the key and the value exist; `data` (may be null) receives the value.
    bool QueryValue(std::string_view key, std::string_view name, std::string* data) const;
    bool KeyExists(std::string_view key) const;
    // Names of the key's direct subkeys in case-insensitive order; empty when the key is absent.
    std::vector<std::string> SubkeyNames(std::string_view key) const;
    // Names of the key's values in case-insensitive order ("" for the default value, first).
    std::vector<std::string> ValueNames(std::string_view key) const;
    // Deletes the key and everything below it. S_OK when it is absent; E_INVALIDARG for the root.
    HRESULT DeleteTree(std::string_view key);
    // True when the tree holds no key at all.
    bool IsEmpty() const;

    // The values of a key, creating the key and its parents when missing; null for the root or an
    // invalid path. The map stays valid until the key is deleted, so a reader that fills many
    // values of one key walks its path only once.
    CValueMap* Values(std::string_view key);
    // Calls `visit(path, values)` for every key: a key before its subkeys, siblings in
    // case-insensitive order. The whole walk costs time in proportion to the text of the paths and
    // values it hands out, however deep the tree.
    void VisitKeys(
        const std::function<void(const std::string& path, const CValueMap& values)>& visit) const;

    // True when `name` may be used as one component of a key path.
    static bool IsValidKeyName(std::string_view name);

private:
    struct CKey {
        CValueMap m_values;
        std::map<std::string, std::unique_ptr<CKey>, CCaseLess> m_subkeys;
    };

    static bool SplitPath(std::string_view key, std::vector<std::string_view>* parts);
    const CKey* Find(std::string_view key) const;
    CKey* FindOrCreate(std::string_view key);
    static void VisitBelow(
        const CKey& key, std::string* path,
        const std::function<void(const std::string& path, const CValueMap& values)>& visit);

    CKey m_root;
};

}  // namespace corvelin::registry
