// The SDL host's input service.
#include "platform/host.h"
#include "platform/host_sdl_internal.h"

void SdlInputEvent(const SDL_Event& event) {}
