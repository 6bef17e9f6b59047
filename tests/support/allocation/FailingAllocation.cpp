#include "tests/support/allocation/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

thread_local int t_failing = 0;

void* Allocate(std::size_t size) {
    if (t_failing > 0) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    void* memory = Allocate(size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

namespace corvelin::test {

CFailingAllocations::CFailingAllocations() {
    ++t_failing;
}

CFailingAllocations::~CFailingAllocations() {
    --t_failing;
}

}  // namespace corvelin::test

// Every form that a sanitizer's run-time library replaces as well, so that memory never comes
// from one allocator and goes back to another. The aligned forms are left to the library: they
// pair among themselves.
void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
