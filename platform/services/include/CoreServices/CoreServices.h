#pragma once
// The Carbon core services that the libraries call: File, Folder, Resource and Memory Managers.
#include <CoreServices/Files.h>
#include <CoreServices/Folders.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacMemory.h>
#include <CoreServices/MacTypes.h>
#include <CoreServices/Resources.h>
#include <CoreServices/UTType.h>
