#pragma once
// A division of 100,000 students touches about 100 MB of tables, lists and cells, most of it in blocks
// of several megabytes that are made and dropped step after step. On Linux each fresh 4 KiB page then
// costs a page fault, and on a virtual machine tens of thousands of them cost more than the work
// itself. Called first thing in main: the heap keeps what is freed for the next step instead of
// handing it back, and a reserved stretch of it is marked for transparent huge pages, so a fault maps
// 2 MiB at a time. Nothing is committed by the reservation: memory is only taken as it is touched.
//
// Elsewhere (Windows, other C libraries, sanitizer builds, which bring their own allocator) it does
// nothing.

#include <cstddef>

namespace quorvel::memory {

inline constexpr std::size_t kDefaultHeapReservation = std::size_t{256} << 20;

void prepareLargeHeap(std::size_t reservation = kDefaultHeapReservation);

}  // namespace quorvel::memory
