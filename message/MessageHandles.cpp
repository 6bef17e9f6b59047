#include "message/MessageHandles.h"

#include <mutex>
#include <unordered_map>

namespace {

// Set when the table is destroyed (the module unloads or the process exits). It is trivially
// destructible, so it can still be read by a message released after that point.
bool g_tableDestroyed = false;

struct SHandleTable {
    std::mutex lock;
    std::unordered_map<LONG, CMailMessage*> messages;
    LONG last = 0;
    ~SHandleTable() { g_tableDestroyed = true; }
};

// The table is destroyed with the module, so unloading the module frees it; a message that dies
// later finds no table and has nothing to unregister.
SHandleTable* Table() {
    static SHandleTable table;
    return g_tableDestroyed ? nullptr : &table;
}

}  // namespace

LONG RegisterMessageHandle(CMailMessage* message) {
    SHandleTable* found = Table();
    if (found == nullptr) {
        return 0;
    }
    SHandleTable& table = *found;
    std::lock_guard<std::mutex> guard(table.lock);
    // 2^31 - 1 registrations would be needed to run out; past that, 0 means "no handle".
    if (table.last == 0x7FFFFFFF) {
        return 0;
    }
    const LONG handle = ++table.last;
    table.messages.emplace(handle, message);
    return handle;
}

void UnregisterMessageHandle(LONG handle) {
    SHandleTable* table = Table();
    if (table == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(table->lock);
    table->messages.erase(handle);
}

CMailMessage* ResolveMessageHandle(LONG handle) {
    SHandleTable* table = Table();
    if (table == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(table->lock);
    const auto found = table->messages.find(handle);
    return found == table->messages.end() ? nullptr : found->second;
}
