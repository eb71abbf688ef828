// CoInitialize and CoUninitialize.
#include "tests/platform/core_fixture.h"

namespace {

// S_FALSE reports a repeated call, which still needs its own CoUninitialize; after both, S_OK
// returns.
TEST_F(Core, CoInitializeCountsPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

}  // namespace
