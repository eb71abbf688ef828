/*
 * Keeps one shared machine profile; a reset overwrites it in place, so references from Machine()
 * stay valid.
 */
#include "platform/machine.h"

namespace {
sMachine machine;
}

sMachine& Machine() { return machine; }

void ResetMachine() { machine = sMachine{}; }
