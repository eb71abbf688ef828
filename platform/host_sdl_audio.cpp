// The SDL host's audio service.
#include "platform/host.h"
#include "platform/host_sdl_internal.h"
