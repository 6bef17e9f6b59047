/*
 * Keeps the live sources as a linked stack behind one atomic pointer, which construction pushes
 * onto and destruction pops.
 */
#include "message/BoundarySource.h"

#include "platform/Uuid.h"

#include <atomic>

namespace {

std::atomic<CBoundarySource*> g_innermost{nullptr};

}  // namespace

std::string CBoundarySource::Next() {
    const CBoundarySource* innermost = g_innermost.load(std::memory_order_acquire);
    if (innermost != nullptr && innermost->m_generator) {
        return innermost->m_generator();
    }
    return corvelin::NewUuidText();
}

CBoundarySource::CBoundarySource(Generator generator)
    : m_generator(std::move(generator)), m_outer(g_innermost.load(std::memory_order_acquire)) {
    g_innermost.store(this, std::memory_order_release);
}

CBoundarySource::~CBoundarySource() {
    // Sources must be destroyed in reverse order of construction, or this puts back a pointer to
    // one already gone.
    g_innermost.store(m_outer, std::memory_order_release);
}
