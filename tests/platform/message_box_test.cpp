// MessageBoxA: the host's box, and the text on standard error as well.
#include "tests/platform/core_fixture.h"

namespace {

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

}  // namespace
