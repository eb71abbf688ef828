// The pointer driver: buttons and absolute axes through GetState, and a defined state when the
// mouse cannot be read.
#include "tests/input/input_fixture.h"

namespace {

class PointerTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    InitInput();
    pointer = static_cast<sPointer*>(GetDriver(kDriverPointer, -1));
    ASSERT_NE(pointer, nullptr);
  }

  sPointerState State() {
    sPointerState state;
    state.w = 12345;
    pointer->GetState(state);
    EXPECT_EQ(state.w, 12345);  // a mouse leaves the fourth axis alone
    return state;
  }

  sPointer* pointer = nullptr;
};

TEST_F(PointerTest, DescribesTheMouse) {
  EXPECT_EQ(pointer->priority, 10);
  const sPointerState state = State();
  EXPECT_EQ(state.kind, 1);
  EXPECT_EQ(state.axes, 3);
  EXPECT_EQ(state.buttonCount, 4);
  EXPECT_EQ(state.buttons, 0);
}

TEST_F(PointerTest, ButtonsAreBitsLeftRightMiddleFourth) {
  struct Case {
    std::initializer_list<int> held;
    int32_t buttons;
  };
  const Case cases[] = {{{0}, 1}, {{1}, 2}, {{2}, 4}, {{3}, 8}, {{0, 1}, 3}, {{0, 1, 2}, 7}};
  for (const Case& c : cases) {
    for (int button : c.held) NullInputButton(button, true);
    EXPECT_EQ(State().buttons, c.buttons);
    for (int button : c.held) NullInputButton(button, false);
    EXPECT_EQ(State().buttons, 0);
  }
}

TEST_F(PointerTest, AxesAreTheSumOfTheMovements) {
  NullInputMouseMove(10, 4);
  NullInputMouseWheel(240);
  sPointerState state = State();
  EXPECT_EQ(state.x, 10);
  EXPECT_EQ(state.y, 4);
  EXPECT_EQ(state.z, 240);
  NullInputMouseMove(-10, 0);
  state = State();
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.y, 4);
  EXPECT_EQ(state.z, 240);
}

TEST_F(PointerTest, UnreadableMouseHoldsNoButtons) {
  NullInputMouseMove(7, 7);
  NullInputButton(0, true);
  NullInputButton(1, true);
  ASSERT_EQ(State().buttons, 3);

  NullInputSetFocus(false);
  for (int i = 0; i < 2; i++) {
    const sPointerState state = State();
    EXPECT_EQ(state.buttons, 0);  // never the chord that ends the show
    EXPECT_EQ(state.x, 7);        // the last position read
    EXPECT_EQ(state.kind, 1);
  }

  // Back in the foreground, the mouse is read again.
  NullInputSetFocus(true);
  State();
  NullInputButton(2, true);
  EXPECT_EQ(State().buttons, 4);
}

}  // namespace
