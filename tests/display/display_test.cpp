// sDisplay's own half: choosing a mode, the image list and the colour conversions.
#include "framework/display.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/system/errors.h"
#include "framework/system/shell.h"
#include "tests/common/stub_display.h"
#include "tests/common/worker.h"

namespace {

// A display with a given mode list and nothing behind it.
class sListDisplay : public sStubDisplay {
 public:
  // The base class gets a bare pointer into list_, so the list must not grow or be replaced
  // afterwards. An empty list gives a count of 0, which suits the tests that need no modes.
  explicit sListDisplay(std::vector<sDisplayMode> list) : list_(std::move(list)) {
    modes = list_.data();
    modeCount = int32_t(list_.size());
  }
  // Only the kind is taken over; no mode is really switched.
  void SetDisplayMode(sDisplayMode& mode) override { kind = mode.kind; }
  using sStubDisplay::FillRect;
  // Records the corners instead of drawing. Overriding one overload hides the others of that name,
  // so the using line above is needed to call the sRect form.
  int32_t FillRect(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    filled = {x0, y0, x1, y1};
    return 0;
  }
  using sStubDisplay::FrameRect;
  void FrameRect(uint32_t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    framed = {x0, y0, x1, y1};
  }

  // The corners of the latest call, which DisplayRectangles reads back.
  sRect filled = {}, framed = {};

 private:
  // Owns the storage that modes points to.
  std::vector<sDisplayMode> list_;
};

// A mode as the display would list it. The defaults are generous, with two back buffers, a Z
// buffer and 1048576 bytes left, so a test names only what it wants to be scarce.
sDisplayMode Mode(int32_t width, int32_t height, int32_t kind, int32_t backBuffers = 2,
                  int32_t backBuffers3D = 2, bool zBuffer = true, int32_t memoryLeft = 1 << 20) {
  sDisplayMode mode;
  // Init must come first, since it sets the back buffers and flags to its own defaults and would
  // undo the lines below.
  mode.Init(width, height, kind);
  mode.backBuffers = backBuffers;
  mode.backBuffers3D = backBuffers3D;
  mode.zBuffer = zBuffer;
  mode.memoryLeft = memoryLeft;
  mode.direct3D = true;
  return mode;
}

// What a caller asks for, with Init's defaults: two back buffers, no Z buffer, no Direct3D and a
// refresh rate of 0.
sDisplayMode Request(int32_t width, int32_t height, int32_t kind) {
  sDisplayMode request;
  request.Init(width, height, kind);
  return request;
}

TEST(DisplayMode, InitFillsARequestAndRefusesUnknownKinds) {
  sDisplayMode mode;
  mode.Init(640, 480, kIndex8);
  EXPECT_EQ(mode.bitsPerPixel, 8);
  EXPECT_EQ(mode.backBuffers, 2);
  EXPECT_EQ(mode.refreshRate, 0);
  EXPECT_FALSE(mode.zBuffer || mode.direct3D);
  mode.Init(10, 10, k0888);
  EXPECT_EQ(mode.bitsPerPixel, 24);
  ResetShell();
  // The third argument is a kind, not a number of bits, and 8 is no known kind. The call runs on a
  // worker because Fatal ends the thread it happens on, and the test has to go on to read the
  // message.
  EXPECT_EQ(RunOnWorker([&] { mode.Init(640, 480, 8); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 754, file system\n");
}

// The cost ranks the kind above the size. For an 8-bit request at 640 x 480, the 565 mode of the
// right size loses to an 8-bit mode of 800 x 600, because a wrong kind outweighs the wrong size.
TEST(FindMode, TakesTheCheapestModeByKindThenSizeThenRate) {
  struct sCase {
    const char* what;
    std::vector<sDisplayMode> modes;
    sDisplayMode request;
    int32_t width, height, kind;
  };
  // clang-format off
  const sCase cases[] = {
      {"the exact mode", {Mode(800, 600, kIndex8), Mode(640, 480, kIndex8)},
       Request(640, 480, kIndex8), 640, 480, kIndex8},
      // The other kind's byte (3) weighs more than the size byte (36).
      {"the kind before the size", {Mode(640, 480, k0565), Mode(800, 600, kIndex8)},
       Request(640, 480, kIndex8), 800, 600, kIndex8},
      {"the nearer size", {Mode(1024, 768, kIndex8), Mode(800, 600, kIndex8)},
       Request(640, 480, kIndex8), 800, 600, kIndex8},
      {"565 nearer than 1555 to 24 bits", {Mode(640, 480, k1555), Mode(640, 480, k0565)},
       Request(640, 480, k0888), 640, 480, k0565},
      {"24 bits near 32", {Mode(640, 480, k0565), Mode(640, 480, k8888)},
       Request(640, 480, k0888), 640, 480, k8888},
  };
  // clang-format on
  for (const sCase& c : cases) {
    sListDisplay display(c.modes);
    // FindMode writes its answer into the request, so it works on a copy of the constant case.
    sDisplayMode request = c.request;
    ASSERT_TRUE(display.FindMode(request)) << c.what;
    EXPECT_EQ(request.width, c.width) << c.what;
    EXPECT_EQ(request.height, c.height) << c.what;
    EXPECT_EQ(request.kind, c.kind) << c.what;
    // The depth follows the mode found: a 24-bit request answered by k8888 ends with 32.
    EXPECT_EQ(request.bitsPerPixel, KindBits[c.kind]) << c.what;
  }
}

TEST(FindMode, TheFirstOfEqualCostsWins) {
  // The two modes differ only in memoryLeft, which does not enter the cost and so tells which one
  // was taken.
  sListDisplay display(
      {Mode(640, 480, kIndex8, 2, 2, true, 111), Mode(640, 480, kIndex8, 2, 2, true, 222)});
  sDisplayMode request = Request(640, 480, kIndex8);
  ASSERT_TRUE(display.FindMode(request));
  EXPECT_EQ(request.memoryLeft, 111);
}

TEST(FindMode, SizeAndRateBytesSaturate) {
  // Far sizes and rates all cost 255, so the first of them wins over a later, nearer one.
  sDisplayMode far = Mode(4000, 4000, kIndex8), nearer = Mode(3000, 3000, kIndex8);
  sListDisplay display({far, nearer});
  sDisplayMode request = Request(320, 200, kIndex8);
  ASSERT_TRUE(display.FindMode(request));
  // Without the limit, 3000 x 3000 would be nearer to 320 x 200 and would win.
  EXPECT_EQ(request.width, 4000);
}

// A mode with fewer back buffers than asked is still accepted as long as it has one; the request
// then goes down from 2 to 1 to match.
TEST(FindMode, CopiesTheWinnerAndLowersTheBackBuffers) {
  sListDisplay display({Mode(640, 480, kIndex8, 1, 0, false, 5000)});
  sDisplayMode request = Request(640, 480, kIndex8);
  request.direct3D = true;
  ASSERT_TRUE(display.FindMode(request));
  EXPECT_EQ(request.backBuffers, 1);
  EXPECT_EQ(request.memoryLeft, 5000);
  EXPECT_EQ(request.refreshRate, 0);  // the mode's, the adapter's default
  EXPECT_TRUE(request.direct3D);      // kept from the request
  EXPECT_FALSE(request.zBuffer);
}

TEST(FindMode, LeavesOutModesThatLackWhatTheRequestNeeds) {
  // zBuffer asked for: the mode must have one, and with back buffers wanted, 3D back buffers.
  sListDisplay display({Mode(640, 480, kIndex8, 2, 2, false), Mode(640, 480, kIndex8, 2, 0, true),
                        Mode(640, 480, kIndex8, 2, 1, true, 100), Mode(800, 600, k0565)});
  // The first mode has no Z buffer and the second no 3D back buffers. The third has one of two and
  // passes, and it beats the fourth on both size and kind.
  sDisplayMode request = Request(640, 480, kIndex8);
  request.zBuffer = true;
  ASSERT_TRUE(display.FindMode(request));
  EXPECT_EQ(request.memoryLeft, 100);  // the third mode

  sListDisplay tight(
      {Mode(640, 480, kIndex8, 2, 2, true, 100), Mode(800, 600, kIndex8, 2, 2, true, 1000)});
  request = Request(640, 480, kIndex8);
  // The request's memoryLeft is a minimum: 100 is too little, so the larger mode with 1000 wins
  // although its size is worse.
  request.memoryLeft = 200;  // more than the 640 x 480 mode has left
  ASSERT_TRUE(tight.FindMode(request));
  EXPECT_EQ(request.width, 800);

  sListDisplay flat({Mode(640, 480, kIndex8, 0, 0, false)});
  request = Request(640, 480, kIndex8);
  // Two back buffers are wanted and the mode has none, which rules it out; a request for 0 accepts
  // it below.
  EXPECT_FALSE(flat.FindMode(request));
  // A rate of 0 is replaced by 75 before the search, and a failed search does not put it back.
  // That is why the request is built anew for the next try.
  EXPECT_EQ(request.refreshRate, 75);  // stays even though nothing was found
  request = Request(640, 480, kIndex8);
  request.backBuffers = 0;
  EXPECT_TRUE(flat.FindMode(request));
}

// These distances decide the FindMode cases above: the 3 makes 565 lose to a larger 8-bit mode,
// and the 1 brings 24 bits close to 32.
TEST(KindDistance, FavoursTheNearestKind) {
  EXPECT_EQ(KindDistance[kIndex8][kIndex8], 0);
  EXPECT_EQ(KindDistance[kIndex8][k0565], 3);
  EXPECT_EQ(KindDistance[k0888][k8888], 1);
  EXPECT_EQ(KindDistance[kMono][kIndex4], 2);
  EXPECT_EQ(KindDistance[k4444][kMono], 9);
}

TEST(DisplayImages, AddRemoveAndLookUp) {
  sListDisplay display({});
  sImage a = {}, b = {}, c = {};
  // The result is the number of images after the call, not the index of the new one.
  EXPECT_EQ(display.AddImage(&a), 1);
  EXPECT_EQ(display.AddImage(&b), 2);
  EXPECT_EQ(display.AddImage(&c), 3);
  // The last image moves into the gap, so a, b, c becomes c, b. The order is not kept, and an
  // index from before a removal may now mean another image.
  display.RemoveImage(&a);
  EXPECT_EQ(display.GetImageCount(), 2);
  EXPECT_EQ(display.GetImage(0), &c);
  EXPECT_EQ(display.GetImage(1), &b);

  ResetShell();
  // Removing an image that is no longer in the list is fatal, not ignored.
  EXPECT_EQ(RunOnWorker([&] { display.RemoveImage(&a); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 153, file display\n");
  // After the removal two images remain, so index 2 is the first one out of range.
  EXPECT_EQ(RunOnWorker([&] { display.GetImage(2); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 163, file display\n");
  EXPECT_EQ(RunOnWorker([&] { display.GetImage(-1); }), kFatalExitCode);
}

TEST(DisplayImages, TheListHoldsAtMost256) {
  sListDisplay display({});
  // One image more than the list can take, so the last is left over for the refused call.
  std::vector<sImage> many(sDisplay::kMaxImages + 1);
  for (int i = 0; i < sDisplay::kMaxImages; i++) display.AddImage(&many[i]);
  ResetShell();
  EXPECT_EQ(RunOnWorker([&] { display.AddImage(&many.back()); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 143, file display\n");
  // The refused image has not changed the count.
  EXPECT_EQ(display.GetImageCount(), sDisplay::kMaxImages);
}

TEST(DisplayColors, FollowTheKindOfTheMode) {
  sListDisplay display({});
  display.kind = kIndex8;
  // For an indexed kind the red component is itself the palette index, and the other three are
  // ignored.
  EXPECT_EQ(display.ColorToIndex(17, 200, 3, 0), 17u);
  sColor out = {1, 2, 3, 4};
  // An index has no colour without its palette, so the output keeps its old values: 1 + 2 + 3 + 4
  // = 10.
  display.IndexToColor(0xFFFF, out);
  EXPECT_EQ(out.r + out.g + out.b + out.a, 10);  // left alone

  display.kind = k0565;
  EXPECT_EQ(display.ColorToIndex(sColor{255, 255, 255, 0}), 0xFFFFu);
  display.IndexToColor(0xFFFF, out);
  // The fields are shifted up with zeros below: five set bits give 31 * 8 = 248 and six give 63 *
  // 4 = 252, so white does not come back as 255.
  EXPECT_EQ(out.r, 248);
  EXPECT_EQ(out.g, 252);
  display.kind = k1555;
  // An alpha of 128 is enough to set the single top bit: 0x8000 + 0x7FFF = 0xFFFF.
  EXPECT_EQ(display.ColorToIndex(255, 255, 255, 128), 0xFFFFu);

  // This value matches no kind, and both conversions must end in Fatal rather than return a
  // colour.
  display.kind = 9;
  ResetShell();
  EXPECT_EQ(RunOnWorker([&] { display.ColorToIndex(1, 2, 3, 4); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:sDisplay::ColorToIndex() unknown bitmap kind\n");
  EXPECT_EQ(RunOnWorker([&] { display.IndexToColor(1, out); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:sDisplay::IndexToColor() unknown bitmap kind\n");
}

TEST(DisplayRectangles, ForwardTheirFieldsInOrder) {
  sListDisplay display({});
  // Four different numbers are used so that two swapped corners would show.
  display.FillRect(1, sRect{1, 2, 3, 4});
  display.FrameRect(1, sRect{5, 6, 7, 8});
  const sRect& f = display.filled;
  const sRect& g = display.framed;
  EXPECT_TRUE(f.x0 == 1 && f.y0 == 2 && f.x1 == 3 && f.y1 == 4);
  EXPECT_TRUE(g.x0 == 5 && g.y0 == 6 && g.x1 == 7 && g.y1 == 8);
}

}  // namespace
