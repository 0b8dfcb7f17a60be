// SPDX-License-Identifier: MIT
// The mapping half of platform.h for a port that maps nothing (Windows, the
// browser): every archive is read, so no page can vanish under a walk.
#include "platform.h"

// No view is ever made; this is only the unit the reader's windows are sized in.
std::size_t mapping_granularity() { return 65536; }

std::size_t large_folio_size() { return mapping_granularity(); }

const unsigned char* map_for_reading(int, std::uint64_t, std::size_t) { return nullptr; }

bool remap_for_reading(const unsigned char*, std::size_t, int, std::uint64_t, std::size_t) { return false; }

void give_back_mapped_pages(const unsigned char*, std::size_t) {}

void unmap(const unsigned char*, std::size_t) {}

std::uint64_t page_faults_so_far() { return 0; }

bool run_until_bus_error(void (*work)(void* context), void* context) {
    work(context);
    return true;
}
