#pragma once
// ApplicationServices as the layer offers it: the Pasteboard Manager, and the core services.
#include <ApplicationServices/Pasteboard.h>
#include <CoreServices/CoreServices.h>
