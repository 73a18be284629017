/*
 * Checks that CritSectLock guards nest on one thread and that the critical section stays closed to
 * other threads until the outermost guard is destroyed.
 */
#include "core/util/CritSectLock.h"

#include <gtest/gtest.h>

#include <future>

namespace {

bool FreeForAnotherThread(CRITICAL_SECTION* cs) {
  // Probes from a new thread, because TryEnterCriticalSection succeeds again on the owning thread.
  return std::async(std::launch::async,
                    [cs] {
                      if (!TryEnterCriticalSection(cs)) return false;
                      // Releases what the probe took, so it does not hold the section afterwards.
                      LeaveCriticalSection(cs);
                      return true;
                    })
      .get();
}

TEST(CritSectLock, ReentersOnItsThreadAndExcludesOthersUntilTheOuterGuardEnds) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  {
    CritSectLock outer(&cs);
    {
      CritSectLock inner(&cs);
      EXPECT_FALSE(FreeForAnotherThread(&cs));
    }
    EXPECT_FALSE(FreeForAnotherThread(&cs)) << "the outer guard still holds it";
  }
  EXPECT_TRUE(FreeForAnotherThread(&cs));
  DeleteCriticalSection(&cs);
}

}  // namespace
