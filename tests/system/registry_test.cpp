/*
 * Checks how drivers are stored, looked up and destroyed by the system's driver table, and which
 * assertion ends a thread that misuses it. The fixture empties the table around each test, and its
 * teardown deletes whatever drivers the test left registered. Calls that must fail run on a worker
 * thread, since the assertion ends the calling thread; the test then reads the text left in
 * PendingMessage.
 */
#include "framework/system/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/system/errors.h"
#include "framework/system/shell.h"
#include "tests/common/worker.h"

namespace {

class sTestDriver : public sDriver {
 public:
  explicit sTestDriver(int32_t driverPriority, int* deletions = nullptr) : deletions(deletions) {
    priority = driverPriority;
  }
  ~sTestDriver() override {
    if (deletions) ++*deletions;
  }
  int* deletions;
};

class Registry : public testing::Test {
 protected:
  void SetUp() override {
    ResetShell();
    ClearDrivers();
  }
  void TearDown() override {
    // Destroying comes before clearing: once the table is emptied, nothing points to the drivers
    // any more and they would leak.
    DestroyDrivers();
    ClearDrivers();
    ResetShell();
  }
};

TEST_F(Registry, BestDriverIsTheHighestPriorityFirstRegisteredAmongEquals) {
  EXPECT_EQ(GetDriver(kDriverPointer, -1), nullptr);

  auto* low = new sTestDriver(-5);
  RegisterDriver(kDriverPointer, low);
  EXPECT_EQ(GetDriver(kDriverPointer, -1), low);  // alone, whatever its priority

  auto* ten = new sTestDriver(10);
  auto* otherTen = new sTestDriver(10);
  RegisterDriver(kDriverPointer, ten);
  RegisterDriver(kDriverPointer, otherTen);
  EXPECT_EQ(GetDriver(kDriverPointer, -1), ten);

  auto* five = new sTestDriver(5);
  RegisterDriver(kDriverKeyboard, five);
  auto* keyboardTen = new sTestDriver(10);
  RegisterDriver(kDriverKeyboard, keyboardTen);
  EXPECT_EQ(GetDriver(kDriverKeyboard, -1), keyboardTen);
  // Slots follow the order of registration, not priority: 5 went in first and holds slot 0, though
  // index -1 picks the 10 in slot 1.
  EXPECT_EQ(GetDriver(kDriverKeyboard, 0), five);
  EXPECT_EQ(GetDriver(kDriverKeyboard, 2), nullptr);  // empty slot, no assertion
  EXPECT_EQ(GetDriver(kDriverDisplay, -1), nullptr);
}

TEST_F(Registry, DestroyDeletesEveryEntryAndLeavesTheTable) {
  int deletions = 0;
  RegisterDriver(kDriverDisplay, new sTestDriver(0, &deletions));
  RegisterDriver(kDriverSound, new sTestDriver(0, &deletions));
  RegisterDriver(kDriverSound, new sTestDriver(0, &deletions));
  DestroyDrivers();
  EXPECT_EQ(deletions, 3);
  EXPECT_NE(DriverTable[kDriverSound][1], nullptr);  // entries are left as they are
  // The three deleted drivers still have their pointers in the table, so without this the teardown
  // would delete them a second time.
  ClearDrivers();
}

struct sMisuse {
  const char* what;
  std::function<void()> call;
  int line;
};

TEST_F(Registry, MisuseEndsTheThreadWithTheAssertionLine) {
  const sMisuse cases[] = {
      {"GetDriver kind 5", [] { GetDriver(5, -1); }, 530},
      {"GetDriver kind -1", [] { GetDriver(-1, 0); }, 530},
      {"GetDriver index 4", [] { GetDriver(0, 4); }, 548},
      {"GetDriver index -2", [] { GetDriver(0, -2); }, 548},
      {"RegisterDriver kind -1", [] { RegisterDriver(-1, nullptr); }, 556},
      {"RegisterDriver kind 5", [] { RegisterDriver(5, nullptr); }, 556},
  };
  for (const sMisuse& c : cases) {
    // Emptied for each case, as neighbours expect the same text (both bad kinds give 530) and one
    // could pass on the other's message.
    PendingMessage[0] = 0;
    EXPECT_EQ(RunOnWorker(c.call), kFatalExitCode) << c.what;
    EXPECT_EQ(std::string(PendingMessage),
              "Fatal:Assertion in line " + std::to_string(c.line) + ", file system\n")
        << c.what;
  }
}

TEST_F(Registry, FifthRegistrationFailsAndKeepsTheFirstFour) {
  sTestDriver* drivers[4];
  for (auto*& driver : drivers) {
    driver = new sTestDriver(0);
    RegisterDriver(kDriverPointer, driver);
  }
  // On the stack, since a refused driver never enters the table and the teardown deletes just the
  // four that did.
  sTestDriver fifth(0);
  EXPECT_EQ(RunOnWorker([&] { RegisterDriver(kDriverPointer, &fifth); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 566, file system\n");
  for (int slot = 0; slot < 4; slot++) EXPECT_EQ(GetDriver(kDriverPointer, slot), drivers[slot]);
}

}  // namespace
