#include "platform/memory/LargeHeap.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QUORVEL_TUNE_GLIBC_HEAP 1
#endif

#ifdef QUORVEL_TUNE_GLIBC_HEAP
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>
#endif

namespace quorvel::memory {

#ifdef QUORVEL_TUNE_GLIBC_HEAP

namespace {

// The largest block glibc lets come from the heap rather than from a mapping of its own.
constexpr std::size_t kLargestHeapBlock = std::size_t{32} << 20;
constexpr int kNeverTrim = 1 << 30;  // above any reservation: what is freed stays the heap's
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void prepareLargeHeap(std::size_t reservation) {
    // Blocks up to 32 MiB from the heap, and nothing trimmed off its top: a table freed by one step is
    // the memory the next step fills, without new faults.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock)) == 0 ||
        mallopt(M_TRIM_THRESHOLD, kNeverTrim) == 0) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Grow the heap by the reservation and give it back to the allocator at once: the addresses stay the
    // heap's, untouched and uncommitted.
    std::vector<void*> blocks;
    blocks.reserve(reservation / (kLargestHeapBlock / 2) + 1);
    for (std::size_t grown = 0; grown < reservation; grown += kLargestHeapBlock / 2) {
        void* block = std::malloc(kLargestHeapBlock / 2);
        if (block == nullptr) {
            break;
        }
        blocks.push_back(block);
    }
    for (void* block : blocks) {
        std::free(block);
    }
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (end > from) {
        // Advice only: where the system has no transparent huge pages this fails and changes nothing.
        madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    }
}

#else

void prepareLargeHeap(std::size_t) {}

#endif

}  // namespace quorvel::memory
