// The fixture of the stand-in's core tests: each case starts from the default machine and a
// fresh null host core, and leaves no VARNELLE_DEBUG behind.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "platform/win32.h"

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
