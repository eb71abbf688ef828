// The reference count behind the stand-in's COM interfaces: an object starts with one reference
// for its creator and deletes itself when the last is released.
#pragma once

#include <atomic>

#include "platform/win32.h"

// Reference counting shared by every interface an object implements.
template <typename... Interfaces>
class tComObject : public Interfaces... {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ~tComObject() override = default;

 private:
  std::atomic<ULONG> references_{1};
};
