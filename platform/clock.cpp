// The performance counter and timeGetTime, both read from the host clock.
#include "platform/host/host.h"
#include "platform/machine.h"
#include "platform/win32.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  if (!Machine().hasPerformanceCounter) {
    count->QuadPart = 0;
    return FALSE;
  }
  count->QuadPart = HostClockCount();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  if (!Machine().hasPerformanceCounter) {
    frequency->QuadPart = 0;
    return FALSE;
  }
  frequency->QuadPart = HostClockFrequency();
  return TRUE;
}

// Milliseconds in 32 bits: it wraps after 49.7 days, as it always did.
DWORD timeGetTime() {
  int64_t count = HostClockCount(), frequency = HostClockFrequency();
  int64_t milliseconds = count / frequency * 1000 + count % frequency * 1000 / frequency;
  return static_cast<DWORD>(milliseconds);
}
