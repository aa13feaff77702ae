/*
 * Counts, per thread, the allocations reported by the replaced operator new, but only between
 * BeginHeapCount and EndHeapCount.
 */
#include "tests/app/HeapCount.h"

#include "tests/support/ReplacedNew.h"

namespace {
thread_local bool tCounting = false;
thread_local long tCount = 0;
}  // namespace

void OnTestAllocation(std::size_t) {
    if (tCounting) ++tCount;
}

namespace testsupport {

void BeginHeapCount() {
    tCount = 0;
    tCounting = true;
}

long EndHeapCount() {
    tCounting = false;
    return tCount;
}

}  // namespace testsupport
