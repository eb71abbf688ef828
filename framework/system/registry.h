// The driver registry: every service that stands for a piece of hardware is an sDriver that
// registers itself when its constructor has finished. The application asks for the best driver
// of a kind and talks to it through the kind's interface. MainThread deletes every registered
// driver at the end; nothing is ever unregistered.
#pragma once

#include <cstdint>

class sDriver {
 public:
  virtual ~sDriver();

  char name[32] = {};  // at most 31 characters; only the display fills it
  int32_t priority = 0;
};

enum : int32_t {
  kDriverDisplay = 0,
  kDriverUnused = 1,
  kDriverPointer = 2,
  kDriverKeyboard = 3,
  kDriverSound = 4,
  kDriverKinds = 5,
  kDriverSlots = 4,
};

extern sDriver* DriverTable[kDriverKinds][kDriverSlots];

// Stores the driver in the kind's first free slot.
void RegisterDriver(int32_t kind, sDriver* driver);
// Index -1: the driver of the highest priority (the first registered among equals), or null;
// 0 to 3: that slot, which may be null.
sDriver* GetDriver(int32_t kind, int32_t index);
// Empties the table without deleting anything.
void ClearDrivers();
// Deletes every registered driver, kind 0 to 4 and slot 0 to 3; the entries stay as they are.
void DestroyDrivers();
