#include "host/app/HostAllocator.h"

#include <malloc.h>

void KeepFreedMemoryForReuse() {
  // 32 MiB is the largest mapping threshold glibc takes; setting it also stops glibc from moving the threshold
  // and the trim limit by itself.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

void ReturnFreedMemory() {
  malloc_trim(0);
}
