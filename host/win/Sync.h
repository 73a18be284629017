#pragma once
// Critical sections, threads, waiting and sleeping, with Win32 names.
// A CRITICAL_SECTION is recursive, as on Windows: the owning thread may enter it again.

#include <mutex>
#include <new>

#include "host/win/Files.h"
#include "host/win/WinTypes.h"

struct CRITICAL_SECTION {
  alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
  bool initialized = false;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

// Starts fn(param) on a new thread. The handle stays valid until CloseHandle; closing the handle of a running
// thread lets it run on to its end.
HANDLE CreateThread(LPVOID securityAttributes, std::size_t stackSize, LPTHREAD_START_ROUTINE fn, LPVOID param,
                    DWORD creationFlags, DWORD* threadId);
// Waits until the thread ends or the time passes (INFINITE waits for ever; 0 only looks).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
BOOL CloseHandle(HANDLE handle);
DWORD GetCurrentThreadId();
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
