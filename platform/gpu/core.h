#pragma once
// What a device shares with the objects it made, inside the layer: it
// outlives the device, so objects released after their device stay safe.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace gpu {

class Device;

struct DeviceCore {
  std::mutex mutex;
  Device* device = nullptr;  // null once the device is gone
  FeatureLevel level = FeatureLevel::Level_11_0;
  std::thread::id thread;      // the thread that created the device
  std::vector<Object*> states; // live state objects, for handing out the same object for the same desc
};

}  // namespace gpu
