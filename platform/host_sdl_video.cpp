// The SDL host's video service.
#include "platform/host.h"
#include "platform/host_sdl_internal.h"

void SdlVideoEvent(const SDL_Event& event) {}
