#pragma once
// CritSectLock: the scoped guard through which the plug-in takes every one of its locks. It enters the critical
// section when built and leaves it when it goes out of scope. Critical sections are recursive, so a thread may
// take a lock it already holds. A guard is a local object and is never copied.
//
// An object that owns a lock holds the CRITICAL_SECTION as a member, initialises it in its constructor and deletes
// it in its destructor.

#include "host/win/Sync.h"

class CritSectLock {
 public:
  explicit CritSectLock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~CritSectLock() { LeaveCriticalSection(section_); }
  CritSectLock(const CritSectLock&) = delete;
  CritSectLock& operator=(const CritSectLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};
