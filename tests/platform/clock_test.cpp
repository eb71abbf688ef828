#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/host_null.h"
#include "platform/machine.h"
#include "platform/win32.h"

namespace {

class Core : public testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    NullResetCore();
  }
  void TearDown() override {
    ResetMachine();
    NullResetCore();
    unsetenv("VARNELLE_DEBUG");
  }
};

TEST_F(Core, VirtualClockMovesOnlyWhenAdvanced) {
  NullClockUseVirtual(true);
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  DWORD milliseconds = timeGetTime();
  Sleep(5);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  EXPECT_EQ(after.QuadPart, before.QuadPart);

  NullClockAdvance(16667);
  QueryPerformanceCounter(&after);
  EXPECT_EQ((after.QuadPart - before.QuadPart) * 1000000 / frequency.QuadPart, 16667);
  DWORD elapsed = timeGetTime() - milliseconds;
  EXPECT_TRUE(elapsed == 16 || elapsed == 17) << elapsed;
}

TEST_F(Core, RealClockRunsAndTheCounterCanBeMissing) {
  LARGE_INTEGER before, after;
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  DWORD milliseconds = timeGetTime();
  Sleep(20);
  QueryPerformanceCounter(&after);
  EXPECT_GE(after.QuadPart - before.QuadPart, 20 * 1000000LL);  // nanosecond counts
  EXPECT_GE(timeGetTime() - milliseconds, 19u);

  Machine().hasPerformanceCounter = false;
  EXPECT_FALSE(QueryPerformanceCounter(&after));
  EXPECT_FALSE(QueryPerformanceFrequency(&after));
}

TEST_F(Core, MessageBoxTextAlwaysReachesStandardError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "Fatal:could not unlock buffer\n", "Varnelle", MB_ICONQUESTION),
            IDOK);
  MessageBoxA(nullptr, "no line feed", "Varnelle", MB_ICONQUESTION);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Varnelle: Fatal:could not unlock buffer\nVarnelle: no line feed\n");
  EXPECT_EQ(NullMessageBoxCount(), 2);
  EXPECT_STREQ(NullLastMessageBoxText(), "no line feed");
  EXPECT_STREQ(NullLastMessageBoxCaption(), "Varnelle");
}

TEST_F(Core, DebugStringsGoToStandardErrorOnlyWithVarnelleDebug) {
  struct {
    const char* setting;
    const char* expected;
  } cases[] = {{nullptr, ""}, {"", ""}, {"0", ""}, {"1", "mode 640x480\n"}};
  for (const auto& c : cases) {
    if (c.setting)
      setenv("VARNELLE_DEBUG", c.setting, 1);
    else
      unsetenv("VARNELLE_DEBUG");
    testing::internal::CaptureStderr();
    OutputDebugStringA("mode 640x480\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected)
        << (c.setting ? c.setting : "unset");
  }
}

TEST_F(Core, CoInitializeCountsPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

}  // namespace
