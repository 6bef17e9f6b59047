/*
 * Keeps a per-thread chain of generators: construction pushes, destruction restores m_outer, so
 * sources must be destroyed in reverse order on the thread that created them.
 */
#include "message/BoundarySource.h"

#include "platform/Uuid.h"

namespace {

thread_local CBoundarySource* t_innermost = nullptr;

}  // namespace

std::string CBoundarySource::Next() {
    if (t_innermost != nullptr && t_innermost->m_generator) {
        return t_innermost->m_generator();
    }
    return corvelin::NewUuidText();
}

CBoundarySource::CBoundarySource(Generator generator)
    : m_generator(std::move(generator)), m_outer(t_innermost) {
    t_innermost = this;
}

CBoundarySource::~CBoundarySource() {
    t_innermost = m_outer;
}
