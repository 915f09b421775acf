#pragma once
// A DirectSound 8-like device: the device and its cooperative level, the
// primary buffer and its format, the 3D listener, and secondary buffers
// (2D and 3D) that really play. Every playing buffer is mixed at its
// volume, pan, frequency and 3D attenuation into 44.1 kHz stereo 16-bit.
//
// Play cursors move with the clock in use (real, or the virtual clock of
// tests and fixed-step runs): each call first brings the device up to the
// clock's present, so a one-shot buffer has stopped once its length has
// passed and a looping one has wrapped. A device callback can take over the
// pacing instead and pull the mix through Render.
//
// Every call is validated and refused as DirectSound refuses it, with the
// reason in the record. All objects may be called from any thread; one lock
// per device keeps them apart. Lock hands out pointers into the buffer's
// memory: writing there is the caller's business, as on Windows.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/window.h"
#include "platform/sound/record.h"
#include "platform/sound/types.h"

namespace sound {

struct DeviceState;
class Buffer3D;
class Listener;

// COM-style reference counting: an object starts with one reference held by
// its creator; Release destroys it at 0.
class Unknown {
 public:
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;
  uint32_t AddRef();
  uint32_t Release();  // the references left

 protected:
  Unknown() = default;
  virtual ~Unknown() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

// Releases and nulls a held pointer.
template <typename T>
void ReleaseAndNull(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

class Buffer : public Unknown {
 public:
  HRESULT GetFormat(WaveFormat& format);
  // The primary buffer's output format (needs DSSCL_PRIORITY or higher).
  HRESULT SetFormat(const WaveFormat& format);
  // DSBSTATUS_PLAYING, _LOOPING and _BUFFERLOST bits.
  HRESULT GetStatus(uint32_t& status);
  // Byte offsets; the write cursor runs a little ahead of the play cursor.
  HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write);
  HRESULT SetCurrentPosition(uint32_t offset);
  // Up to two regions: from the offset to the end, then from the start when
  // the bytes wrap round. DSBLOCK_FROMWRITECURSOR and _ENTIREBUFFER apply.
  HRESULT Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
               uint32_t* secondBytes, uint32_t flags);
  HRESULT Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
  // Plays from the current position; DSBPLAY_LOOPING wraps at the end.
  HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags);
  HRESULT Stop();  // keeps the position
  // A lost buffer comes back silent and must be filled again.
  HRESULT Restore();
  HRESULT SetVolume(int32_t volume);  // DSBCAPS_CTRLVOLUME, -10000..0
  HRESULT GetVolume(int32_t& volume);
  HRESULT SetPan(int32_t pan);  // DSBCAPS_CTRLPAN, -10000..10000
  HRESULT GetPan(int32_t& pan);
  // DSBCAPS_CTRLFREQUENCY; 100..200000, or 0 for the wave's own rate.
  HRESULT SetFrequency(uint32_t frequency);
  HRESULT GetFrequency(uint32_t& frequency);
  // The 3D interface of a DSBCAPS_CTRL3D secondary buffer, the listener of a
  // DSBCAPS_CTRL3D primary buffer; DSERR_NOINTERFACE otherwise.
  HRESULT QueryInterface(Buffer3D** buffer3D);
  HRESULT QueryInterface(Listener** listener);

  BufferState State();

 private:
  friend class Device;
  friend struct DeviceState;
  friend class Buffer3D;
  friend class Listener;
  Buffer(std::shared_ptr<DeviceState> device, uint32_t id, uint32_t flags, const WaveFormat& format,
         uint32_t bytes, bool primary);
  ~Buffer() override;
  HRESULT Refuse(const char* call, HRESULT code, const char* reason);
  BufferState StateLocked() const;
  uint32_t PlayCursorLocked() const;
  uint32_t FrequencyLocked() const;

  std::shared_ptr<DeviceState> device_;
  uint32_t id_;
  uint32_t flags_;
  WaveFormat format_;
  std::vector<uint8_t> data_;  // the buffer's memory
  bool primary_;
  bool playing_ = false;
  bool looping_ = false;
  bool lost_ = false;
  int32_t volume_ = DSBVOLUME_MAX;
  int32_t pan_ = 0;
  uint32_t frequency_ = DSBFREQUENCY_ORIGINAL;
  uint64_t position_ = 0;  // source frames, 32.32 fixed point
  uint32_t locks_ = 0;     // regions handed out and not yet unlocked
  Params3D applied3D_, pending3D_;
};

class Buffer3D : public Unknown {
 public:
  HRESULT SetMode(uint32_t mode, uint32_t apply);
  HRESULT SetPosition(float x, float y, float z, uint32_t apply);
  HRESULT SetVelocity(float x, float y, float z, uint32_t apply);
  HRESULT SetMinDistance(float distance, uint32_t apply);  // above 0
  HRESULT SetMaxDistance(float distance, uint32_t apply);  // above 0
  Params3D Params();  // the settings in effect

 private:
  friend class Buffer;
  explicit Buffer3D(Buffer* buffer);
  ~Buffer3D() override;
  // Refuses a problem or a bad `apply`, else stores the change in the
  // pending settings, and in the ones in effect when it is immediate.
  template <typename Change>
  HRESULT Set(const char* call, uint32_t apply, const char* problem, Change change);

  Buffer* buffer_;  // holds a reference
};

class Listener : public Unknown {
 public:
  HRESULT SetPosition(float x, float y, float z, uint32_t apply);
  // Front and top must be of some length and not parallel.
  HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                         uint32_t apply);
  HRESULT SetVelocity(float x, float y, float z, uint32_t apply);
  HRESULT SetDistanceFactor(float factor, uint32_t apply);  // above 0
  HRESULT SetRolloffFactor(float factor, uint32_t apply);   // 0..10
  HRESULT SetDopplerFactor(float factor, uint32_t apply);   // 0..10
  // Applies every deferred setting of the listener and of the device's 3D
  // buffers at once.
  HRESULT CommitDeferredSettings();
  ListenerParams Params();  // the settings in effect

 private:
  friend class Buffer;
  explicit Listener(std::shared_ptr<DeviceState> device);
  template <typename Change>
  HRESULT Set(const char* call, uint32_t apply, const char* problem, Change change);

  std::shared_ptr<DeviceState> device_;
};

enum class Pacing {
  Clock,     // the cursors follow the clock in use; the mix goes to the output (output.h)
  Callback,  // the cursors move only as Render pulls the mix
};

class Device : public Unknown {
 public:
  // DSERR_INVALIDPARAM for a window that does not exist or an unknown level.
  HRESULT SetCooperativeLevel(os::WindowHandle window, uint32_t level);
  // The primary buffer (one per device: a second creation returns it again)
  // or a secondary buffer of the described size and format.
  HRESULT CreateSoundBuffer(const BufferDesc& desc, Buffer** buffer);
  void SetPacing(Pacing pacing);
  // With callback pacing: the next `count` frames of the mix, interleaved
  // stereo, every playing buffer advanced by them. Silence otherwise.
  void Render(int16_t* frames, size_t count);
  DeviceRecord Record();

 private:
  friend HRESULT DirectSoundCreate8(Device** device);
  Device();
  ~Device() override;
  std::shared_ptr<DeviceState> state_;
};

// The default sound device; DSERR_NODRIVER when there is none (or when told
// to fail).
HRESULT DirectSoundCreate8(Device** device);

}  // namespace sound
