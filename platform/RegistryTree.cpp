/*
 * Holds the registry in memory as nested keys, each owning its subkeys and values, under a
 * nameless root. Paths go through SplitPath, which enforces the name and depth rules; Find then
 * walks down without changing anything, while FindOrCreate adds what is missing. The root carries
 * no values: SetValue and Values refuse the empty path, and both IsEmpty and VisitKeys rely on
 * that. There is no locking here, so a tree being changed must not be used by other threads.
 */
#include "platform/RegistryTree.h"

namespace corvelin::registry {

namespace {

// Folds ASCII letters only. Bytes of UTF-8 sequences stay as they are, so accented letters that
// differ in case remain different names.
unsigned char FoldAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

// Two names are the same when neither sorts before the other, as with "CLSID" and "clsid". A
// prefix comes first: "ab" before "abc". Folding gives unsigned bytes, so those from 0x80 up sort
// after ASCII whatever the sign of char.
bool CRegistryTree::CCaseLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = FoldAscii(a[i]);
        const unsigned char y = FoldAscii(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

// The backslash separates path parts, and control bytes would break the unquoted, single-line
// section headers of the text form.
bool CRegistryTree::IsValidKeyName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (c == '\\' || IsControlByte(c)) {
            return false;
        }
    }
    return true;
}

// The parts are views into `key` and live no longer than its characters. An empty key gives no
// parts and means the root. A leading, trailing or doubled backslash yields an empty part and is
// refused: "a\" splits into "a" and "". On failure `parts` may hold the parts before the bad one.
bool CRegistryTree::SplitPath(std::string_view key, std::vector<std::string_view>* parts) {
    parts->clear();
    if (key.empty()) {
        return true;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = key.find('\\', start);
        // For the last part `end` is npos, and substr cuts the oversized length to what is left.
        const std::string_view part = key.substr(start, end - start);
        if (!IsValidKeyName(part)) {
            return false;
        }
        if (parts->size() == MAX_KEY_DEPTH) {
            return false;
        }
        parts->push_back(part);
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

const CRegistryTree::CKey* CRegistryTree::Find(std::string_view key) const {
    std::vector<std::string_view> parts;
    if (!SplitPath(key, &parts)) {
        return nullptr;
    }
    const CKey* node = &m_root;
    for (const std::string_view part : parts) {
        const auto found = node->m_subkeys.find(part);
        if (found == node->m_subkeys.end()) {
            return nullptr;
        }
        node = found->second.get();
    }
    return node;
}

// The whole path is checked before the first key is added, so an invalid path leaves the tree
// unchanged. A key that is found keeps the spelling it was created with.
CRegistryTree::CKey* CRegistryTree::FindOrCreate(std::string_view key) {
    std::vector<std::string_view> parts;
    if (!SplitPath(key, &parts)) {
        return nullptr;
    }
    CKey* node = &m_root;
    for (const std::string_view part : parts) {
        auto found = node->m_subkeys.find(part);
        if (found == node->m_subkeys.end()) {
            found = node->m_subkeys.emplace(std::string(part), std::make_unique<CKey>()).first;
        }
        node = found->second.get();
    }
    return node;
}

// The empty path succeeds without adding anything, since the root is already there.
HRESULT CRegistryTree::CreateKey(std::string_view key) {
    return FindOrCreate(key) != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT CRegistryTree::SetValue(std::string_view key, std::string_view name,
                                std::string_view data) {
    if (key.empty()) {
        return E_INVALIDARG;
    }
    CKey* node = FindOrCreate(key);
    if (node == nullptr) {
        return E_INVALIDARG;
    }
    // Only the data of a value that is found is replaced; its name keeps the earlier spelling.
    // Names need no check, because the text form quotes and escapes them.
    const auto found = node->m_values.find(name);
    if (found != node->m_values.end()) {
        found->second.assign(data);
    } else {
        node->m_values.emplace(std::string(name), std::string(data));
    }
    return S_OK;
}

bool CRegistryTree::QueryValue(std::string_view key, std::string_view name,
                               std::string* data) const {
    const CKey* node = Find(key);
    if (node == nullptr) {
        return false;
    }
    const auto found = node->m_values.find(name);
    if (found == node->m_values.end()) {
        return false;
    }
    if (data != nullptr) {
        *data = found->second;
    }
    return true;
}

bool CRegistryTree::KeyExists(std::string_view key) const {
    return Find(key) != nullptr;
}

// Direct children only, by name and not by full path. An unknown or invalid key gives the same
// empty list as a key without subkeys.
std::vector<std::string> CRegistryTree::SubkeyNames(std::string_view key) const {
    std::vector<std::string> names;
    if (const CKey* node = Find(key)) {
        for (const auto& [name, child] : node->m_subkeys) {
            names.push_back(name);
        }
    }
    return names;
}

// The default value, when set, appears as an empty string.
std::vector<std::string> CRegistryTree::ValueNames(std::string_view key) const {
    std::vector<std::string> names;
    if (const CKey* node = Find(key)) {
        for (const auto& [name, data] : node->m_values) {
            names.push_back(name);
        }
    }
    return names;
}

// Walks to the parent and erases the last part there: for "a\b\c" it steps through a and b, then
// removes c. Erasing the entry destroys the key with all its descendants, which also ends any
// pointer that Values gave out for them. A missing ancestor means there is nothing to delete.
HRESULT CRegistryTree::DeleteTree(std::string_view key) {
    std::vector<std::string_view> parts;
    if (key.empty() || !SplitPath(key, &parts)) {
        return E_INVALIDARG;
    }
    CKey* parent = &m_root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto found = parent->m_subkeys.find(parts[i]);
        if (found == parent->m_subkeys.end()) {
            return S_OK;
        }
        parent = found->second.get();
    }
    const auto found = parent->m_subkeys.find(parts.back());
    if (found != parent->m_subkeys.end()) {
        parent->m_subkeys.erase(found);
    }
    return S_OK;
}

// A key without any values still makes the tree non-empty.
bool CRegistryTree::IsEmpty() const {
    return m_root.m_subkeys.empty();
}

// Creates the key when missing, even if no value is then added. The pointer stays valid while
// other keys come and go, as each key is its own allocation, and ends with the key itself.
CRegistryTree::CValueMap* CRegistryTree::Values(std::string_view key) {
    CKey* node = key.empty() ? nullptr : FindOrCreate(key);
    return node != nullptr ? &node->m_values : nullptr;
}

// A parent is visited before its subkeys; the root is not visited. The path passed to `visit` is a
// shared buffer, so a callback that wants to keep it must copy it.
void CRegistryTree::VisitKeys(
    const std::function<void(const std::string& path, const CValueMap& values)>& visit) const {
    std::string path;
    VisitBelow(m_root, &path, visit);
}

void CRegistryTree::VisitBelow(
    const CKey& key, std::string* path,
    const std::function<void(const std::string& path, const CValueMap& values)>& visit) {
    // One path buffer grows and shrinks with the walk, so no key's path is built twice; the
    // recursion is bounded by MAX_KEY_DEPTH.
    const std::size_t length = path->size();
    for (const auto& [name, child] : key.m_subkeys) {
        if (length != 0) {
            path->push_back('\\');
        }
        path->append(name);
        visit(*path, child->m_values);
        VisitBelow(*child, path, visit);
        // Cuts back to the parent's path before the next sibling: from "a\b" to "a", so that the
        // next one becomes "a\c".
        path->resize(length);
    }
}

}  // namespace corvelin::registry
