#pragma once
// What a device shares with the objects it made, inside the layer: it
// outlives the device, so objects released after their device stay safe.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gpu/backing.h"
#include "platform/gpu/object.h"

namespace gpu {

class Device;

struct DeviceCore {
  std::mutex mutex;
  Device* device = nullptr;      // null once the device is gone
  std::vector<Object*> states;  // live state objects, for handing out the same object for the same desc
  std::shared_ptr<exec::Executor> executor;  // null in record-only mode
};

}  // namespace gpu
