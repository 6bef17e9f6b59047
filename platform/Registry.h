// The per-user registry: the classes root as a tree of keys with string values, kept in one
// text file (location and locking in RegistryFile.h, text form in RegistryText.h, key and name
// rules in RegistryTree.h).
//
// Every call sees the file as it is at that moment, so changes made by other processes are seen at
// once; queries share one parse of the file while it stays the same (RegistryCache.h). Each
// changing call is one transaction: the update lock is taken, the file re-read, the change
// applied and the result written atomically. Failures: REGDB_E_READREGDB when the file cannot be
// read or is damaged (it is then never half-read and never overwritten), REGDB_E_WRITEREGDB when
// it cannot be written, E_INVALIDARG for an invalid key path, E_OUTOFMEMORY when memory runs out.
// The query calls answer "absent" (false, an empty list) in all those cases.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryTree.h"
#include "platform/Types.h"

namespace corvelin::registry {

HRESULT CreateKey(std::string_view key);
// Creates missing keys on the way.
HRESULT SetValue(std::string_view key, std::string_view name, std::string_view data);
// True when the key and the value exist; `data` (may be null) receives the value.
bool QueryValue(std::string_view key, std::string_view name, std::string* data);
bool KeyExists(std::string_view key);
std::vector<std::string> SubkeyNames(std::string_view key);
// The key and everything below it; S_OK when it is absent.
HRESULT DeleteTree(std::string_view key);

// Runs `change` on the current tree under the update lock and writes the result when `change`
// succeeds; nothing is written when it fails, and its failure is returned. On success the
// callback's own result (S_OK or another success code) is returned unless the write fails.
// Exceptions thrown by `change` do not escape: std::bad_alloc gives E_OUTOFMEMORY, anything
// else E_FAIL.
HRESULT Edit(const std::function<HRESULT(CRegistryTree&)>& change);

// The current tree, without taking the lock: a consistent snapshot that later changes leave
// alone. S_OK; REGDB_E_READREGDB (a null tree) when the file cannot be read or is damaged;
// E_OUTOFMEMORY.
HRESULT Snapshot(std::shared_ptr<const CRegistryTree>* tree);

}  // namespace corvelin::registry
