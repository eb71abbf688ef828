// The framework's clock: a monotonic count of milliseconds or microseconds from an arbitrary
// origin, taken from the performance counter, or from timeGetTime on a machine without one.
// Callers use differences only. Any thread may call these; they keep no state.
#pragma once

#include <cstdint>

int64_t GetMilliseconds();
int64_t GetMicroseconds();
