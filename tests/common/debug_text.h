// The debug text of a call, as the debugger would have seen it: VARNELLE_DEBUG is set while the
// call runs and standard error is captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>

inline std::string DebugTextOf(const std::function<void()>& call) {
  setenv("VARNELLE_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  call();
  std::string text = testing::internal::GetCapturedStderr();
  unsetenv("VARNELLE_DEBUG");
  return text;
}
