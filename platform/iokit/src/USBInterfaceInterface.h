#pragma once
// The USB interface interface (IOUSBInterfaceInterface of IOKit/usb/IOUSBLib.h) of an interface
// service, handed out by the service's plug-in.
#include <memory>

namespace orvo::platform::iokit {

struct Service;

// A new interface interface (one reference) for the interface service, as the `T**` that
// QueryInterface answers.
void* createInterfaceInterface(const std::shared_ptr<Service>& interface);

} // namespace orvo::platform::iokit
