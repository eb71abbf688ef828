// Both clocks are read fresh each call: the performance counter is the usual source, and a
// machine without one falls back to timeGetTime, whole milliseconds only.
#include "framework/system/clock.h"

#include "platform/win32.h"

namespace {

// The counter and its frequency are scaled alike, so only their ratio matters.
double CounterValue(const LARGE_INTEGER& value) {
  return static_cast<double>(value.LowPart) * (1.0 / 4294967296.0) +
         static_cast<double>(value.HighPart);
}

// The counter as a count of 1/unit seconds; false without a performance counter.
bool ReadCounter(double unit, int64_t& result) {
  LARGE_INTEGER counter, frequency;
  if (!QueryPerformanceCounter(&counter) || !QueryPerformanceFrequency(&frequency)) return false;
  if (frequency.QuadPart <= 0) return false;
  result = static_cast<int64_t>(CounterValue(counter) * unit / CounterValue(frequency));
  return true;
}

}  // namespace

int64_t GetMilliseconds() {
  int64_t result;
  if (ReadCounter(1000.0, result)) return result;
  return static_cast<int64_t>(timeGetTime());
}

int64_t GetMicroseconds() {
  int64_t result;
  if (ReadCounter(1000000.0, result)) return result;
  return static_cast<int64_t>(timeGetTime()) * 1000;
}
