// The table of live handles, and CloseHandle over it.
#include <mutex>
#include <unordered_set>

#include "platform/handle_object.h"

namespace {

std::mutex& HandleLock = *new std::mutex;
std::unordered_set<HandleObject*>& LiveHandles() {
  static auto* handles = new std::unordered_set<HandleObject*>;  // outlives every thread
  return *handles;
}

}  // namespace

HANDLE AddHandle(HandleObject* object) {
  std::lock_guard guard(HandleLock);
  LiveHandles().insert(object);
  return object;
}

HandleObject* LookUpHandleObject(HANDLE handle) {
  std::lock_guard guard(HandleLock);
  // Compares addresses only; the handle is not dereferenced, so a stale one just isn't found.
  auto found = LiveHandles().find(handle);
  return found == LiveHandles().end() ? nullptr : *found;
}

BOOL CloseHandle(HANDLE handle) {
  {
    std::lock_guard guard(HandleLock);
    // Of two threads closing the same handle, only one erases it and goes on to delete.
    if (!LiveHandles().erase(handle)) return FALSE;
  }
  // Runs after the lock is released, so a slow destructor doesn't hold up other lookups.
  delete handle;
  return TRUE;
}
