// The null host's video service.
#include "platform/host.h"
#include "platform/host_null.h"
