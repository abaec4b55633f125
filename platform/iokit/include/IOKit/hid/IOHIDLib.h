#pragma once
// HID devices: the device objects and the names of their properties.
#include <IOKit/hid/IOHIDDevice.h>
#include <IOKit/hid/IOHIDKeys.h>
