// The driver table: 5 kinds x 4 slots, filled by the drivers' constructors.
#include "framework/system/registry.h"

#include "framework/system/errors.h"

// A null entry marks a free slot, and static storage starts the whole table out null.
sDriver* DriverTable[kDriverKinds][kDriverSlots];

sDriver::~sDriver() = default;

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr int32_t kLineRegisterKind = 556;
constexpr int32_t kLineTableFull = 566;
constexpr int32_t kLineGetKind = 530;
constexpr int32_t kLineGetIndex = 548;

bool IsKind(int32_t kind) { return kind >= 0 && kind < kDriverKinds; }

}  // namespace

void RegisterDriver(int32_t kind, sDriver* driver) {
  // AssertFailed ends the calling thread, so a kind such as -1 or 5 never reaches the indexing
  // below.
  if (!IsKind(kind)) AssertFailed(kLineRegisterKind, "system");
  // Iterating by reference lets the assignment reach the table itself.
  for (sDriver*& slot : DriverTable[kind]) {
    if (!slot) {
      slot = driver;
      return;
    }
  }
  AssertFailed(kLineTableFull, "system");
}

sDriver* GetDriver(int32_t kind, int32_t index) {
  if (!IsKind(kind)) AssertFailed(kLineGetKind, "system");
  if (index == -1) {
    sDriver* best = nullptr;
    // The strict comparison keeps the earlier slot on a tie: priorities 10, 12, 12 pick slot 1.
    for (sDriver* driver : DriverTable[kind])
      if (driver && (!best || driver->priority > best->priority)) best = driver;
    return best;
  }
  if (index < 0 || index >= kDriverSlots) AssertFailed(kLineGetIndex, "system");
  return DriverTable[kind][index];
}

void ClearDrivers() {
  for (auto& kind : DriverTable)
    for (sDriver*& slot : kind) slot = nullptr;
}

// The entries dangle afterwards, so ClearDrivers must run before the table is searched, filled or
// destroyed again.
void DestroyDrivers() {
  for (auto& kind : DriverTable)
    for (sDriver* driver : kind)
      if (driver) delete driver;
}
