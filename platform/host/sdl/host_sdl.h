// What the SDL host offers to tests beyond host.h.
#pragma once

// Closes SDL's audio device and lets every voice go, so that the next voice opens the device
// afresh, in its own format (and SDL's disk driver starts a new file). For tests only: a run
// of the program opens the device once.
void SdlResetAudio();
