// What the stand-in needs from a host. Two hosts implement it: the SDL host (a real window,
// keyboard, mouse and sound) and the null host (no window; frames, input and sound are handed
// to tests and tools). The program picks one at link time.
//
// Each service has its own section and its own pair of files:
//   core   host_sdl.cpp        host_null.cpp         window, events, message box, clock
//   video  host_sdl_video.cpp  host_null_video.cpp   showing the front surface
//   input  host_sdl_input.cpp  host_null_input.cpp   keyboard scan codes and mouse state
//   audio  host_sdl_audio.cpp  host_null_audio.cpp   PCM playback (waveOut, PlaySoundA)
// Everything a host offers only to tests and tools (scripted input, taken frames, the virtual
// clock) is declared in host_null.h.
#pragma once

#include <cstdint>

// ---- core ---------------------------------------------------------------------------------

// ---- video --------------------------------------------------------------------------------

// ---- input --------------------------------------------------------------------------------

// ---- audio --------------------------------------------------------------------------------
