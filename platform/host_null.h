// What the null host offers to tests and tools: the null host has no window, shows no message
// box (the text still goes to standard error) and can run its clock virtually, advanced by the
// caller, so that a recording gets exactly one step of time per shown frame.
//
// One section per service; add to your own section only.
#pragma once

#include <cstdint>

// ---- core ---------------------------------------------------------------------------------

// Switches the host clock between the real monotonic clock (false, the default) and a virtual
// one that stands still until advanced. Switching to virtual starts it at the real clock's
// present value, so that time never runs backwards.
void NullClockUseVirtual(bool useVirtual);
// Moves the virtual clock forward by the given number of microseconds.
void NullClockAdvance(int64_t microseconds);

// Message boxes shown since the last reset, and the text and caption of the last one.
int NullMessageBoxCount();
const char* NullLastMessageBoxText();
const char* NullLastMessageBoxCaption();

// Host events for the window, as the window manager would send them (any thread).
void NullPushEvent(int hostEvent);

// Puts the core back as at program start: real clock, no message boxes, no pending events.
void NullResetCore();

// ---- video --------------------------------------------------------------------------------

// ---- input --------------------------------------------------------------------------------

// ---- audio --------------------------------------------------------------------------------
