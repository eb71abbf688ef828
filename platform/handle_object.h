// Inside the stand-in: what a HANDLE points to. Every live handle is listed, so that a closed or
// made-up handle is refused instead of followed.
#pragma once

#include "platform/win32.h"

struct HandleObject {
  virtual ~HandleObject() = default;
};

// Lists a new handle object and returns it as a HANDLE.
HANDLE AddHandle(HandleObject* object);
// The listed object of that kind behind a handle, or null. The object stays valid until the
// handle is closed; callers close only their own handles.
template <typename Kind>
Kind* LookUpHandle(HANDLE handle);
HandleObject* LookUpHandleObject(HANDLE handle);

template <typename Kind>
Kind* LookUpHandle(HANDLE handle) {
  return dynamic_cast<Kind*>(LookUpHandleObject(handle));
}
