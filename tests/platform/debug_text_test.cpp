// OutputDebugStringA: standard error stands in for the debugger when VARNELLE_DEBUG asks.
#include "tests/platform/core_fixture.h"

namespace {

TEST_F(Core, DebugStringsGoToStandardErrorOnlyWithVarnelleDebug) {
  struct {
    const char* setting;
    // A null setting means the variable is removed, which is a different case from set but empty.
    // Both must stay silent, as must "0".
    const char* expected;
  } cases[] = {{nullptr, ""}, {"", ""}, {"0", ""}, {"1", "mode 640x480\n"}};
  for (const auto& c : cases) {
    if (c.setting)
      setenv("VARNELLE_DEBUG", c.setting, 1);
    else
      unsetenv("VARNELLE_DEBUG");
    // Capture starts and ends within each case, so no output carries over to the next.
    testing::internal::CaptureStderr();
    OutputDebugStringA("mode 640x480\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected)
        << (c.setting ? c.setting : "unset");
  }
}

}  // namespace
