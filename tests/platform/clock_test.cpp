// The performance counter and timeGetTime, on the virtual clock and on the real one.
#include "tests/platform/core_fixture.h"

namespace {

TEST_F(Core, VirtualClockMovesOnlyWhenAdvanced) {
  NullClockUseVirtual(true);
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  DWORD milliseconds = timeGetTime();
  // On the virtual clock a Sleep must leave the counter where it was.
  Sleep(5);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  EXPECT_EQ(after.QuadPart, before.QuadPart);

  NullClockAdvance(16667);
  QueryPerformanceCounter(&after);
  // Converts ticks to microseconds, multiplying first so that the integer division does not lose
  // the fraction.
  EXPECT_EQ((after.QuadPart - before.QuadPart) * 1000000 / frequency.QuadPart, 16667);
  DWORD elapsed = timeGetTime() - milliseconds;
  // 16.667 ms read in whole milliseconds is 16 or 17, depending on the fraction at the start: from
  // 0.0 it reads 16, from 0.5 it reads 17.
  EXPECT_TRUE(elapsed == 16 || elapsed == 17) << elapsed;
}

TEST_F(Core, RealClockRunsAndTheCounterCanBeMissing) {
  LARGE_INTEGER before, after;
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  DWORD milliseconds = timeGetTime();
  Sleep(20);
  QueryPerformanceCounter(&after);
  EXPECT_GE(after.QuadPart - before.QuadPart, 20 * 1000000LL);  // nanosecond counts
  // One less than the sleep, since whole-millisecond readings can lose a part.
  EXPECT_GE(timeGetTime() - milliseconds, 19u);

  Machine().hasPerformanceCounter = false;
  EXPECT_FALSE(QueryPerformanceCounter(&after));
  EXPECT_FALSE(QueryPerformanceFrequency(&after));
}

}  // namespace
