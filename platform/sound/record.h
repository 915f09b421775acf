#pragma once
// What the sound layer holds, for tests to read: each buffer's state (the
// settings in effect and those waiting for the listener's commit), the
// listener, the device's cooperative level and primary format, how much it
// mixed, and every refused call with its reason.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/result.h"
#include "platform/os/window.h"
#include "platform/sound/types.h"

namespace sound {

// The 3D settings of a buffer.
struct Params3D {
  uint32_t mode = DS3DMODE_NORMAL;
  Vector3 position, velocity;
  float minDistance = DS3D_DEFAULTMINDISTANCE;
  float maxDistance = DS3D_DEFAULTMAXDISTANCE;
};

// The listener's settings (left-handed: x right, y up, z ahead).
struct ListenerParams {
  Vector3 position, velocity;
  Vector3 front{0, 0, 1}, top{0, 1, 0};
  float distanceFactor = 1.0f;
  float rolloffFactor = 1.0f;
  float dopplerFactor = 1.0f;
};

struct BufferState {
  uint32_t id = 0;
  uint32_t flags = 0;
  WaveFormat format;
  uint32_t bytes = 0;
  bool primary = false;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  int32_t volume = DSBVOLUME_MAX;
  int32_t pan = 0;
  uint32_t frequency = 0;   // samples per second in effect
  uint32_t playCursor = 0;  // bytes
  bool has3D = false;       // created with DSBCAPS_CTRL3D
  Params3D applied3D;       // what the mixer uses
  Params3D pending3D;       // what the next commit applies
};

struct Refusal {
  std::string call;    // "CreateSoundBuffer", "SetVolume", ...
  std::string reason;  // what was wrong
  HRESULT code = S_OK;
};

struct DeviceRecord {
  uint32_t cooperativeLevel = 0;  // 0 until set
  os::WindowHandle window = nullptr;
  bool primaryFormatSet = false;
  WaveFormat primaryFormat;
  ListenerParams listener;         // in effect
  ListenerParams pendingListener;  // waiting for the commit
  uint32_t commits = 0;            // CommitDeferredSettings calls
  uint32_t buffersCreated = 0;     // secondary buffers, over the device's life
  std::vector<BufferState> buffers;  // the live secondary buffers, oldest first
  uint64_t framesRun = 0;            // output frames the device has run (mixed or only advanced)
  uint64_t refusalsMade = 0;         // over the device's life
  std::vector<Refusal> refusals;     // the latest 64, oldest first
};

}  // namespace sound
