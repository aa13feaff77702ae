#pragma once
// What the calling thread takes from the heap while it counts, through the
// replaced operator new of tests/support/ReplacedNew.h: a test program that
// links HeapCount.cpp has its global operator new replaced.
namespace testsupport {

void BeginHeapCount();
// The blocks taken since BeginHeapCount on this thread; counting stops.
long EndHeapCount();

}  // namespace testsupport
