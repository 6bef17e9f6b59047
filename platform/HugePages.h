// Huge pages for large buffers that are written once, fresh: one fault per 2 MiB instead of one
// per 4 KiB page, which for fresh memory costs about as much as writing it.
#pragma once

#include <cstddef>

namespace corvelin {

constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;
// Buffers smaller than this are left as they are.
constexpr std::size_t LARGE_BUFFER = 2 * HUGE_PAGE;

// Asks for huge pages in the whole 2 MiB pages of the size bytes at data, before they are
// written; nothing for a smaller buffer or a system that offers none. The allocator's own
// mapping may be split where the advice begins and ends, which changes nothing but its count
// of mappings.
void AdviseLargeBuffer(void* data, std::size_t size);

}  // namespace corvelin
