#include "message/MessageHandles.h"

#include <mutex>
#include <unordered_map>

namespace {

struct SHandleTable {
    std::mutex lock;
    std::unordered_map<LONG, CMailMessage*> messages;
    LONG last = 0;
};

SHandleTable& Table() {
    static SHandleTable* table = new SHandleTable;  // never destroyed: objects may outlive statics
    return *table;
}

}  // namespace

LONG RegisterMessageHandle(CMailMessage* message) {
    SHandleTable& table = Table();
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
    SHandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.messages.erase(handle);
}

CMailMessage* ResolveMessageHandle(LONG handle) {
    SHandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.messages.find(handle);
    return found == table.messages.end() ? nullptr : found->second;
}
