// The null host's audio service.
#include "platform/host.h"
#include "platform/host_null.h"
