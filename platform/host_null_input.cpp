// The null host's input service.
#include "platform/host.h"
#include "platform/host_null.h"
