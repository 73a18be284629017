#pragma once
// Timers on a virtual clock. The clock starts at 0 and moves only when the host's loop or a test advances it, so
// timed behaviour is exact and repeatable. A timer is due when the clock has reached its next time; the pump then
// delivers one WM_TIMER (several periods that passed at once coalesce into one, as on the system) and the timer's
// next time becomes the clock plus its period. Timers are dispatched in the order they fall due.

#include "host/win/Window.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Starts or restarts timer id of the window (a period below 10 ms counts as 10); with a null window, a new thread
// timer that only calls proc. Gives the id (the new one for a thread timer), 0 for a window that does not exist.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// The stand-in's side.
DWORD GetTimerClock();
// Moves the clock on; the due timers fire at the next PumpMessages.
void AdvanceTimerClock(DWORD milliseconds);
// Whether a shown window has something to paint (kept by Paint.cpp). With no message posted, nothing to paint and
// no timer due, a pump does nothing.
bool AnyPaintPending();
// How long until the first running timer is due, in milliseconds from the clock (0: one is due now); -1 when no
// timer runs.
long long MillisecondsToNextTimer();
// The period of a running timer, or 0 when there is none.
UINT GetTimerPeriod(HWND hwnd, UINT_PTR id);
