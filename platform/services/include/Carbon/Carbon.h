#pragma once
// The Carbon interfaces the libraries call beyond the core services.
#include <CoreServices/CoreServices.h>
#include <CoreServices/UnicodeUtilities.h>
#include <HIToolbox/Events.h>
#include <HIToolbox/TextInputSources.h>
