/*
 * A software sound mixer behind the DirectSound interfaces: playing buffers are advanced as time
 * passes, and mixed when there is somewhere to send the sound. Time comes either from the clock,
 * where a call first runs the frames due since the last reading, or from an audio callback that
 * asks Render for a block. Both ways end in Run, which walks the live secondary buffers. Buffers
 * and listeners share ownership of the device's state, so they can outlive the Device. Refuse,
 * CatchUp, Run and the helpers ending in Locked expect the device's mutex to be held already.
 */
#include "platform/sound/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/os/clock.h"
#include "platform/sound/desktop.h"
#include "platform/sound/faults.h"
#include "platform/sound/mixer.h"
#include "platform/sound/output.h"

namespace sound {

// What a device and everything it made share, under one lock.
struct DeviceState {
  std::mutex mutex;
  uint32_t cooperativeLevel = 0;
  os::WindowHandle window = nullptr;
  Buffer* primary = nullptr;
  bool primaryFormatSet = false;
  // Stereo 16-bit frames take 4 bytes, and 22050 of them a second make the 88200.
  WaveFormat primaryFormat{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  // Setters write the pending copy every time and the applied copy only when immediate; the mix
  // reads the applied one.
  ListenerParams listener, pendingListener;
  uint32_t commits = 0;
  std::vector<Buffer*> buffers;  // the live secondary buffers, oldest first
  uint32_t buffersCreated = 0;
  uint32_t nextId = 1;
  Pacing pacing = Pacing::Clock;
  uint64_t clock = os::ClockTicks();  // the clock reading the mix has reached
  uint64_t carry = 0;                 // the part of a frame not yet run, in frames x ticks per second
  uint64_t framesRun = 0;
  uint64_t refusalsMade = 0;
  std::vector<Refusal> refusals;
  std::vector<float> mix;
  std::vector<int16_t> pcm;

  // The record keeps the latest refusals only, so a caller that is refused
  // every frame does not grow it without end.
  HRESULT Refuse(const char* call, HRESULT code, const char* reason) {
    // With 64 kept, the 65th refusal pushes out the first, while refusalsMade goes on to 65.
    if (refusals.size() == kKeptRefusals) refusals.erase(refusals.begin());
    refusals.push_back({call, reason, code});
    ++refusalsMade;
    return code;
  }
  static constexpr size_t kKeptRefusals = 64;
  // Runs the frames between the last reading of the clock and now.
  void CatchUp();
  // Runs `frames` frames of every playing buffer: mixed into `out` when
  // given, else into the process's output when there is one, else only
  // advanced.
  void Run(size_t frames, int16_t* out);
  void LoseBuffers();
};

namespace {

// Guards the list of devices. Where both are needed it is taken before a device's own mutex, and
// the weak pointers let a state die without being unlisted.
std::mutex g_devicesMutex;
std::vector<std::weak_ptr<DeviceState>> g_devices;

constexpr size_t kMixBlock = 1024;  // frames mixed at a time
constexpr uint32_t kKnownBufferFlags =
    DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRL3D |
    DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX |
    DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_MUTE3DATMAXDISTANCE |
    DSBCAPS_LOCDEFER;

// Why the mixer cannot play the format (and the code DirectSound gives for
// it), or null.
const char* FormatProblem(const WaveFormat& f, HRESULT& code) {
  code = DSERR_BADFORMAT;
  if (f.formatTag != WAVE_FORMAT_PCM) return "only PCM is played";
  if (f.channels != 1 && f.channels != 2) return "one or two channels are played";
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return "8 or 16 bits per sample are played";
  if (f.samplesPerSec < DSBFREQUENCY_MIN || f.samplesPerSec > DSBFREQUENCY_MAX)
    return "the sample rate is outside 100..200000";
  code = DSERR_INVALIDPARAM;
  // Two channels of 16 bits need a block align of 2 * 16 / 8 = 4; later divisions by blockAlign
  // rely on this check keeping it above 0.
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return "the block align does not fit channels and bits";
  return nullptr;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite3(float x, float y, float z) { return Finite(x) && Finite(y) && Finite(z); }
const char* PositionProblem(float x, float y, float z) { return Finite3(x, y, z) ? nullptr : "not a number"; }
const char* ApplyProblem(uint32_t apply) {
  return apply > DS3D_DEFERRED ? "apply is neither DS3D_IMMEDIATE nor DS3D_DEFERRED" : nullptr;
}
const char* DistanceProblem(float d) { return Finite(d) && d > 0.0f ? nullptr : "a distance must be above 0"; }

Gains GainsOf(const BufferState& b, const ListenerParams& listener) {
  Gains g = VolumePanGains(b.volume, b.pan);
  if (!b.has3D) return g;
  // Volume and distance multiply per side: 0.5 from the volume and 0.5 from the position give
  // 0.25. The applied parameters are used, so deferred changes stay unheard until committed.
  const Gains s = SpatialGains(b.applied3D, listener, (b.flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
  return {g.left * s.left, g.right * s.right};
}

}  // namespace

// --- Unknown ---

uint32_t Unknown::AddRef() { return ++refs_; }

uint32_t Unknown::Release() {
  // The count is copied because the object may be gone by the return. Deleting a Buffer takes the
  // device's mutex, so the caller must not hold it.
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

// --- the device's time ---

void DeviceState::CatchUp() {
  // Under callback pacing the audio thread alone moves time; running frames here as well would
  // advance the buffers twice.
  if (pacing != Pacing::Clock) return;
  const uint64_t now = os::ClockTicks();
  if (now <= clock) {
    clock = now;  // a clock that went back (or a switch of clocks) starts again from here
    return;
  }
  // Whole ticks, so a second of the clock is exactly a second of frames.
  const uint64_t scaled = (now - clock) * kMixRate + carry;
  // The remainder is carried so that short steps lose nothing: at, say, 44100 frames and 1000
  // ticks a second, one tick gives 44 frames and carries 100, and ten single ticks give 441
  // frames, not 440.
  carry = scaled % os::kClockTicksPerSecond;
  clock = now;
  Run(static_cast<size_t>(scaled / os::kClockTicksPerSecond), nullptr);
}

void DeviceState::Run(size_t frames, int16_t* out) {
  // A block rendered into out is not written to the output here; the audio callback that asked for
  // it does that, so it arrives once.
  Output* output = out ? nullptr : GetOutput();
  const bool mixing = out || output;
  for (size_t done = 0; done < frames;) {
    // Mixing goes in blocks to bound the scratch buffers: 2500 frames run as 1024, 1024 and 452.
    // With nowhere to send the sound, one step covers them all.
    const size_t n = mixing ? std::min(kMixBlock, frames - done) : frames - done;
    float* m = nullptr;
    if (mixing) {
      mix.assign(n * kMixChannels, 0.0f);
      m = mix.data();
    }
    for (Buffer* b : buffers) {
      if (!b->playing_ || b->lost_) continue;
      const BufferState state = b->StateLocked();
      // A partial frame at the end is left out: 10 bytes of 4-byte frames count as 2.
      const Source source{b->data_.data(), static_cast<uint32_t>(b->data_.size() / b->format_.blockAlign),
                          b->format_.channels, b->format_.bitsPerSample};
      if (!MixSource(source, GainsOf(state, listener), StepOf(state.frequency), b->looping_, b->position_, m, n))
        b->playing_ = false;
    }
    if (mixing) {
      int16_t* target = out ? out + done * kMixChannels : nullptr;
      if (!target) {
        pcm.resize(n * kMixChannels);
        target = pcm.data();
      }
      ToPcm16(m, target, n * kMixChannels);
      if (!out) output->Write(target, n);
    }
    framesRun += n;
    done += n;
  }
}

void DeviceState::LoseBuffers() {
  // Frames due before the loss are still run with the buffers playing. The primary is not in the
  // list, so it is not marked lost.
  CatchUp();
  for (Buffer* b : buffers) {
    b->lost_ = true;
    b->playing_ = false;
  }
}

// --- Buffer ---

Buffer::Buffer(std::shared_ptr<DeviceState> device, uint32_t id, uint32_t flags, const WaveFormat& format,
               uint32_t bytes, bool primary)
    : device_(std::move(device)),
      id_(id),
      flags_(flags),
      format_(format),
      data_(bytes, format.bitsPerSample == 8 ? 128 : 0),
      primary_(primary) {}

// device_ is a member, so the state outlives this body and the lock is released before the last
// reference can go.
Buffer::~Buffer() {
  std::lock_guard lock(device_->mutex);
  if (primary_) {
    device_->primary = nullptr;
    return;
  }
  auto& list = device_->buffers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

HRESULT Buffer::Refuse(const char* call, HRESULT code, const char* reason) {
  return device_->Refuse(call, code, reason);
}

// DSBFREQUENCY_ORIGINAL is stored as given and resolved to the format's own rate here, so the
// mixer and GetFrequency see a real rate.
uint32_t Buffer::FrequencyLocked() const {
  return frequency_ == DSBFREQUENCY_ORIGINAL ? format_.samplesPerSec : frequency_;
}

// The upper 32 bits of position_ are the whole frame and the lower 32 the fraction. Frame 2 and a
// half with 4-byte frames reads as byte 8, so the cursor falls on a frame boundary.
uint32_t Buffer::PlayCursorLocked() const { return static_cast<uint32_t>(position_ >> 32) * format_.blockAlign; }

// Does not catch up, because Run calls this while catching up.
BufferState Buffer::StateLocked() const {
  BufferState s;
  s.id = id_;
  s.flags = flags_;
  s.format = format_;
  s.bytes = static_cast<uint32_t>(data_.size());
  s.primary = primary_;
  s.playing = playing_;
  s.looping = looping_;
  s.lost = lost_;
  s.volume = volume_;
  s.pan = pan_;
  s.frequency = FrequencyLocked();
  s.playCursor = PlayCursorLocked();
  s.has3D = (flags_ & DSBCAPS_CTRL3D) != 0 && !primary_;
  s.applied3D = applied3D_;
  s.pending3D = pending3D_;
  return s;
}

BufferState Buffer::State() {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  return StateLocked();
}

HRESULT Buffer::GetFormat(WaveFormat& format) {
  std::lock_guard lock(device_->mutex);
  format = primary_ ? device_->primaryFormat : format_;
  return DS_OK;
}

HRESULT Buffer::SetFormat(const WaveFormat& format) {
  std::lock_guard lock(device_->mutex);
  if (!primary_) return Refuse("SetFormat", DSERR_INVALIDCALL, "only the primary buffer takes a format");
  // Levels are compared by order, so DSSCL_PRIORITY and those above it pass; the initial 0 does
  // not.
  if (device_->cooperativeLevel < DSSCL_PRIORITY)
    return Refuse("SetFormat", DSERR_PRIOLEVELNEEDED, "the primary format needs DSSCL_PRIORITY");
  HRESULT code = DS_OK;
  if (const char* problem = FormatProblem(format, code)) return Refuse("SetFormat", code, problem);
  if (format.avgBytesPerSec != format.samplesPerSec * format.blockAlign)
    return Refuse("SetFormat", DSERR_INVALIDPARAM, "the bytes per second do not fit rate and block align");
  if (ShouldFail(Fault::PrimaryFormat)) return Refuse("SetFormat", DSERR_BADFORMAT, "injected failure");
  device_->primaryFormat = format;
  device_->primaryFormatSet = true;
  return DS_OK;
}

HRESULT Buffer::GetStatus(uint32_t& status) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  status = 0;
  if (lost_) status |= DSBSTATUS_BUFFERLOST;
  if (playing_) status |= DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  // Checked before the cursors are worked out: the primary has 0 bytes, and size - blockAlign
  // would wrap.
  if (primary_) return Refuse("GetCurrentPosition", DSERR_PRIOLEVELNEEDED, "the primary buffer's cursors are hidden");
  const uint32_t size = static_cast<uint32_t>(data_.size());
  const uint32_t cursor = PlayCursorLocked();
  // The mixer reads about 10 ms ahead of what is heard.
  const uint32_t lead = std::min(FrequencyLocked() / 100 * format_.blockAlign, size - format_.blockAlign);
  if (play) *play = cursor;
  // At 22050 Hz with 4-byte frames the lead is 220 * 4 = 880 bytes. In a 4000-byte buffer a play
  // cursor of 3600 puts the write cursor at 4480 % 4000 = 480. Capping the lead at the size less
  // one frame keeps it from going a full lap. A stopped buffer has no lead.
  if (write) *write = playing_ ? (cursor + lead) % size : cursor;
  return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(uint32_t offset) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  if (primary_) return Refuse("SetCurrentPosition", DSERR_INVALIDCALL, "the primary buffer has no position to set");
  if (offset >= data_.size()) return Refuse("SetCurrentPosition", DSERR_INVALIDPARAM, "the offset is past the end");
  // Rounded down to a whole frame: offset 10 with 4-byte frames becomes frame 2, which reads back
  // as 8. The fraction is cleared.
  position_ = static_cast<uint64_t>(offset / format_.blockAlign) << 32;
  return DS_OK;
}

HRESULT Buffer::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                     uint32_t* secondBytes, uint32_t flags) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  if (primary_)
    return Refuse("Lock", DSERR_PRIOLEVELNEEDED, "the primary buffer can be written only at DSSCL_WRITEPRIMARY");
  if (!first || !firstBytes) return Refuse("Lock", DSERR_INVALIDPARAM, "no place for the first region");
  if (lost_) return Refuse("Lock", DSERR_BUFFERLOST, "the buffer is lost");
  const uint32_t size = static_cast<uint32_t>(data_.size());
  if (flags & DSBLOCK_FROMWRITECURSOR) {
    const uint32_t lead = std::min(FrequencyLocked() / 100 * format_.blockAlign, size - format_.blockAlign);
    offset = playing_ ? (PlayCursorLocked() + lead) % size : PlayCursorLocked();
  }
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size) return Refuse("Lock", DSERR_INVALIDPARAM, "the offset is past the end");
  if (bytes == 0 || bytes > size) return Refuse("Lock", DSERR_INVALIDPARAM, "the byte count is 0 or above the size");
  // The region may run past the end and go on at the start: with 1000 bytes, offset 800 and 300
  // wanted, the first part is 200 bytes and the second is 100 from byte 0. Without a place for the
  // second part, the caller gets the first 200 only. Both point into data_ itself.
  const uint32_t head = std::min(bytes, size - offset);
  *first = data_.data() + offset;
  *firstBytes = head;
  if (second) *second = bytes > head ? data_.data() : nullptr;
  if (secondBytes) *secondBytes = second ? bytes - head : 0;
  ++locks_;
  return DS_OK;
}

HRESULT Buffer::Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  // Being lost is not checked here, so a lock taken before the loss can still be given back.
  if (locks_ == 0) return Refuse("Unlock", DSERR_INVALIDPARAM, "nothing is locked");
  const uint8_t* begin = data_.data();
  const uint8_t* end = begin + data_.size();
  const uint8_t* p = static_cast<const uint8_t*>(first);
  if (!p || p < begin || p >= end || firstBytes > static_cast<size_t>(end - p))
    return Refuse("Unlock", DSERR_INVALIDPARAM, "the first region is not in the buffer");
  // A second part can only begin at byte 0, since Lock makes one only by wrapping.
  if (second && (second != begin || secondBytes > data_.size()))
    return Refuse("Unlock", DSERR_INVALIDPARAM, "the second region is not the buffer's start");
  --locks_;
  return DS_OK;
}

HRESULT Buffer::Play(uint32_t reserved, uint32_t priority, uint32_t flags) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  if (reserved != 0) return Refuse("Play", DSERR_INVALIDPARAM, "the reserved argument must be 0");
  if (priority != 0 && !(flags_ & DSBCAPS_LOCDEFER))
    return Refuse("Play", DSERR_INVALIDPARAM, "a priority needs DSBCAPS_LOCDEFER");
  if (flags & ~DSBPLAY_LOOPING) return Refuse("Play", DSERR_INVALIDPARAM, "unknown play flags");
  if (primary_) {
    // A valid call changes nothing: the mix has no use for the primary's playing state, so
    // playing_ stays false.
    if (!(flags & DSBPLAY_LOOPING)) return Refuse("Play", DSERR_INVALIDPARAM, "the primary buffer plays looping");
    return DS_OK;
  }
  if (lost_) return Refuse("Play", DSERR_BUFFERLOST, "the buffer is lost");
  // position_ is left alone, so playing resumes where Stop left it, and a call on a playing buffer
  // only changes the looping.
  playing_ = true;
  looping_ = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT Buffer::Stop() {
  std::lock_guard lock(device_->mutex);
  // Frames due up to now are run while the buffer still counts as playing, so the stop falls at
  // the current time.
  device_->CatchUp();
  playing_ = false;
  return DS_OK;
}

HRESULT Buffer::Restore() {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  if (!lost_) return DS_OK;
  if (ShouldFail(Fault::Restore)) return DSERR_BUFFERLOST;  // the device is still taken: not a refusal
  lost_ = false;
  // Contents are not kept over a loss: the caller gets silence, 128 in unsigned 8-bit samples and
  // 0 in 16-bit ones, from frame 0, and must fill and play the buffer again.
  std::fill(data_.begin(), data_.end(), format_.bitsPerSample == 8 ? 128 : 0);
  position_ = 0;
  return DS_OK;
}

HRESULT Buffer::SetVolume(int32_t volume) {
  std::lock_guard lock(device_->mutex);
  // The time already passed is run with the old volume first; without this the new one would alter
  // frames that were due before the call. The setters for pan, frequency and 3D values do the
  // same.
  device_->CatchUp();
  if (!(flags_ & DSBCAPS_CTRLVOLUME))
    return Refuse("SetVolume", DSERR_CONTROLUNAVAIL, "created without DSBCAPS_CTRLVOLUME");
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
    return Refuse("SetVolume", DSERR_INVALIDPARAM, "the volume is outside -10000..0");
  volume_ = volume;
  return DS_OK;
}

HRESULT Buffer::GetVolume(int32_t& volume) {
  std::lock_guard lock(device_->mutex);
  if (!(flags_ & DSBCAPS_CTRLVOLUME))
    return Refuse("GetVolume", DSERR_CONTROLUNAVAIL, "created without DSBCAPS_CTRLVOLUME");
  volume = volume_;
  return DS_OK;
}

HRESULT Buffer::SetPan(int32_t pan) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  if (!(flags_ & DSBCAPS_CTRLPAN)) return Refuse("SetPan", DSERR_CONTROLUNAVAIL, "created without DSBCAPS_CTRLPAN");
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
    return Refuse("SetPan", DSERR_INVALIDPARAM, "the pan is outside -10000..10000");
  pan_ = pan;
  return DS_OK;
}

HRESULT Buffer::GetPan(int32_t& pan) {
  std::lock_guard lock(device_->mutex);
  if (!(flags_ & DSBCAPS_CTRLPAN)) return Refuse("GetPan", DSERR_CONTROLUNAVAIL, "created without DSBCAPS_CTRLPAN");
  pan = pan_;
  return DS_OK;
}

HRESULT Buffer::SetFrequency(uint32_t frequency) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary_)
    return Refuse("SetFrequency", DSERR_CONTROLUNAVAIL, "created without DSBCAPS_CTRLFREQUENCY");
  if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
    return Refuse("SetFrequency", DSERR_INVALIDPARAM, "the frequency is outside 100..200000");
  frequency_ = frequency;
  return DS_OK;
}

HRESULT Buffer::GetFrequency(uint32_t& frequency) {
  std::lock_guard lock(device_->mutex);
  if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary_)
    return Refuse("GetFrequency", DSERR_CONTROLUNAVAIL, "created without DSBCAPS_CTRLFREQUENCY");
  frequency = FrequencyLocked();
  return DS_OK;
}

HRESULT Buffer::QueryInterface(Buffer3D** buffer3D) {
  if (!buffer3D) return DSERR_INVALIDPARAM;
  *buffer3D = nullptr;
  {
    std::lock_guard lock(device_->mutex);
    if (primary_ || !(flags_ & DSBCAPS_CTRL3D))
      return Refuse("QueryInterface", DSERR_NOINTERFACE, "a 3D buffer needs a secondary DSBCAPS_CTRL3D buffer");
  }
  *buffer3D = new Buffer3D(this);
  return DS_OK;
}

HRESULT Buffer::QueryInterface(Listener** listener) {
  if (!listener) return DSERR_INVALIDPARAM;
  *listener = nullptr;
  {
    std::lock_guard lock(device_->mutex);
    // The listener is given the device's state, not this buffer, so it keeps working after the
    // primary is released.
    if (!primary_ || !(flags_ & DSBCAPS_CTRL3D))
      return Refuse("QueryInterface", DSERR_NOINTERFACE, "the listener needs a DSBCAPS_CTRL3D primary buffer");
  }
  *listener = new Listener(device_);
  return DS_OK;
}

// --- Buffer3D ---

Buffer3D::Buffer3D(Buffer* buffer) : buffer_(buffer) { buffer_->AddRef(); }

// May delete the buffer, whose destructor locks the device's mutex, so the last release must come
// outside that lock.
Buffer3D::~Buffer3D() { buffer_->Release(); }

// Each setter comes through here with the result of its value check, which is reported ahead of a
// bad apply. A refused call touches neither copy.
template <typename Change>
HRESULT Buffer3D::Set(const char* call, uint32_t apply, const char* problem, Change change) {
  DeviceState& d = *buffer_->device_;
  std::lock_guard lock(d.mutex);
  d.CatchUp();
  if (!problem) problem = ApplyProblem(apply);
  if (problem) return d.Refuse(call, DSERR_INVALIDPARAM, problem);
  // An immediate change goes into both copies, otherwise the next commit would bring back the
  // older pending value. A deferred x of 1 followed by an immediate x of 5 leaves 5 in both, and a
  // commit keeps it. Other deferred fields go on waiting.
  change(buffer_->pending3D_);
  if (apply == DS3D_IMMEDIATE) change(buffer_->applied3D_);
  return DS_OK;
}

HRESULT Buffer3D::SetMode(uint32_t mode, uint32_t apply) {
  return Set("SetMode", apply, mode > DS3DMODE_DISABLE ? "unknown 3D mode" : nullptr,
             [mode](Params3D& p) { p.mode = mode; });
}

HRESULT Buffer3D::SetPosition(float x, float y, float z, uint32_t apply) {
  return Set("SetPosition", apply, PositionProblem(x, y, z), [=](Params3D& p) { p.position = {x, y, z}; });
}

HRESULT Buffer3D::SetVelocity(float x, float y, float z, uint32_t apply) {
  return Set("SetVelocity", apply, PositionProblem(x, y, z), [=](Params3D& p) { p.velocity = {x, y, z}; });
}

HRESULT Buffer3D::SetMinDistance(float distance, uint32_t apply) {
  return Set("SetMinDistance", apply, DistanceProblem(distance), [=](Params3D& p) { p.minDistance = distance; });
}

HRESULT Buffer3D::SetMaxDistance(float distance, uint32_t apply) {
  return Set("SetMaxDistance", apply, DistanceProblem(distance), [=](Params3D& p) { p.maxDistance = distance; });
}

Params3D Buffer3D::Params() {
  std::lock_guard lock(buffer_->device_->mutex);
  return buffer_->applied3D_;
}

// --- Listener ---

Listener::Listener(std::shared_ptr<DeviceState> device) : device_(std::move(device)) {}

template <typename Change>
HRESULT Listener::Set(const char* call, uint32_t apply, const char* problem, Change change) {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  if (!problem) problem = ApplyProblem(apply);
  if (problem) return device_->Refuse(call, DSERR_INVALIDPARAM, problem);
  change(device_->pendingListener);
  if (apply == DS3D_IMMEDIATE) change(device_->listener);
  return DS_OK;
}

HRESULT Listener::SetPosition(float x, float y, float z, uint32_t apply) {
  return Set("SetPosition", apply, PositionProblem(x, y, z), [=](ListenerParams& p) { p.position = {x, y, z}; });
}

HRESULT Listener::SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                 uint32_t apply) {
  const Vector3 front{frontX, frontY, frontZ}, top{topX, topY, topZ};
  // The cross product of top and front has no length when either is zero or both lie on one line.
  // Front (0,0,1) with top (0,1,0) gives (1,0,0) and passes; top (0,0,2) gives (0,0,0) and is
  // refused. The vectors are stored as given, not normalised.
  const float cx = top.y * front.z - top.z * front.y, cy = top.z * front.x - top.x * front.z,
              cz = top.x * front.y - top.y * front.x;
  const char* problem = PositionProblem(frontX, frontY, frontZ);
  if (!problem) problem = PositionProblem(topX, topY, topZ);
  if (!problem && cx * cx + cy * cy + cz * cz == 0.0f) problem = "front and top are zero or parallel";
  return Set("SetOrientation", apply, problem, [=](ListenerParams& p) {
    p.front = front;
    p.top = top;
  });
}

HRESULT Listener::SetVelocity(float x, float y, float z, uint32_t apply) {
  return Set("SetVelocity", apply, PositionProblem(x, y, z), [=](ListenerParams& p) { p.velocity = {x, y, z}; });
}

HRESULT Listener::SetDistanceFactor(float factor, uint32_t apply) {
  const char* problem = Finite(factor) && factor > 0.0f ? nullptr : "the distance factor must be above 0";
  return Set("SetDistanceFactor", apply, problem, [=](ListenerParams& p) { p.distanceFactor = factor; });
}

HRESULT Listener::SetRolloffFactor(float factor, uint32_t apply) {
  const bool ok = Finite(factor) && factor >= DS3D_MINROLLOFFFACTOR && factor <= DS3D_MAXROLLOFFFACTOR;
  return Set("SetRolloffFactor", apply, ok ? nullptr : "the rolloff factor is outside 0..10",
             [=](ListenerParams& p) { p.rolloffFactor = factor; });
}

HRESULT Listener::SetDopplerFactor(float factor, uint32_t apply) {
  const bool ok = Finite(factor) && factor >= 0.0f && factor <= DS3D_MAXDOPPLERFACTOR;
  return Set("SetDopplerFactor", apply, ok ? nullptr : "the Doppler factor is outside 0..10",
             [=](ListenerParams& p) { p.dopplerFactor = factor; });
}

HRESULT Listener::CommitDeferredSettings() {
  std::lock_guard lock(device_->mutex);
  device_->CatchUp();
  // Everything is copied under one lock, so no block is mixed with only part of the changes.
  // Buffers without 3D are copied too, but GainsOf ignores their parameters.
  device_->listener = device_->pendingListener;
  for (Buffer* b : device_->buffers) b->applied3D_ = b->pending3D_;
  ++device_->commits;
  return DS_OK;
}

ListenerParams Listener::Params() {
  std::lock_guard lock(device_->mutex);
  return device_->listener;
}

// --- Device ---

Device::Device() : state_(std::make_shared<DeviceState>()) {
  {
    std::lock_guard lock(g_devicesMutex);
    // States that have gone are cleared out when a new device registers, which keeps the list from
    // growing.
    std::erase_if(g_devices, [](const std::weak_ptr<DeviceState>& d) { return d.expired(); });
    g_devices.push_back(state_);
  }
  StartPlayback(*this);
}

// The mix up to the device's release is the last that reaches the output.
Device::~Device() {
  // Must come before the lock: it waits for a callback that may itself be waiting in Render for
  // this mutex.
  StopPlayback(*this);
  std::lock_guard lock(state_->mutex);
  state_->CatchUp();
}

HRESULT Device::SetCooperativeLevel(os::WindowHandle window, uint32_t level) {
  std::lock_guard lock(state_->mutex);
  if (!os::IsWindow(window)) return state_->Refuse("SetCooperativeLevel", DSERR_INVALIDPARAM, "no such window");
  if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
    return state_->Refuse("SetCooperativeLevel", DSERR_INVALIDPARAM, "unknown cooperative level");
  if (ShouldFail(Fault::CooperativeLevel))
    return state_->Refuse("SetCooperativeLevel", DSERR_ALLOCATED, "injected failure");
  state_->window = window;
  state_->cooperativeLevel = level;
  return DS_OK;
}

HRESULT Device::CreateSoundBuffer(const BufferDesc& desc, Buffer** buffer) {
  std::lock_guard lock(state_->mutex);
  state_->CatchUp();
  auto refuse = [this](HRESULT code, const char* reason) { return state_->Refuse("CreateSoundBuffer", code, reason); };
  if (!buffer) return refuse(DSERR_INVALIDPARAM, "no place for the buffer");
  *buffer = nullptr;
  if (desc.flags & ~kKnownBufferFlags) return refuse(DSERR_INVALIDPARAM, "unknown buffer flags");
  if (desc.flags & DSBCAPS_PRIMARYBUFFER) {
    if (desc.bufferBytes != 0 || desc.format)
      return refuse(DSERR_INVALIDPARAM, "a primary buffer has no size or format of its own");
    if (desc.flags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLFX | DSBCAPS_CTRLPOSITIONNOTIFY))
      return refuse(DSERR_INVALIDPARAM, "the primary buffer has no frequency, effect or notification control");
    // Injected failures come after the argument checks, so a bad description still gets its own
    // code.
    if (ShouldFail(Fault::PrimaryBuffer)) return refuse(DSERR_ALLOCATED, "injected failure");
    // One primary per device: later calls share it with a new reference, and their flags are not
    // applied.
    if (state_->primary) {
      state_->primary->AddRef();
      *buffer = state_->primary;
      return DS_OK;
    }
    state_->primary = new Buffer(state_, state_->nextId++, desc.flags, state_->primaryFormat, 0, true);
    *buffer = state_->primary;
    return DS_OK;
  }
  if (!desc.format) return refuse(DSERR_INVALIDPARAM, "a secondary buffer needs a format");
  HRESULT code = DS_OK;
  if (const char* problem = FormatProblem(*desc.format, code)) return refuse(code, problem);
  // At least one whole frame is required, which keeps size - blockAlign in the cursor code from
  // wrapping.
  if (desc.bufferBytes < DSBSIZE_MIN || desc.bufferBytes > DSBSIZE_MAX || desc.bufferBytes < desc.format->blockAlign)
    return refuse(DSERR_INVALIDPARAM, "the size is outside 4..0x0FFFFFFF bytes or below one frame");
  if (desc.flags & DSBCAPS_CTRL3D) {
    if (desc.format->channels != 1) return refuse(DSERR_INVALIDPARAM, "a 3D buffer must be mono");
    if (desc.flags & DSBCAPS_CTRLPAN) return refuse(DSERR_INVALIDPARAM, "a 3D buffer has no pan control");
  }
  if (ShouldFail(Fault::Buffer)) return refuse(DSERR_OUTOFMEMORY, "injected failure");
  Buffer* b = new Buffer(state_, state_->nextId++, desc.flags, *desc.format, desc.bufferBytes, false);
  state_->buffers.push_back(b);
  ++state_->buffersCreated;
  *buffer = b;
  return DS_OK;
}

void Device::SetPacing(Pacing pacing) {
  std::lock_guard lock(state_->mutex);
  // The frames due are run under the old pacing. Resetting the clock afterwards keeps a return
  // from callback pacing from running that whole stretch again: after 10 seconds of callbacks,
  // CatchUp would otherwise add 10 more seconds of frames.
  state_->CatchUp();
  state_->pacing = pacing;
  state_->clock = os::ClockTicks();
  state_->carry = 0;
}

void Device::Render(int16_t* frames, size_t count) {
  std::lock_guard lock(state_->mutex);
  // A callback without the pacing would advance the buffers on top of the clock, so it gets
  // silence.
  if (state_->pacing != Pacing::Callback) {
    std::fill(frames, frames + count * kMixChannels, int16_t{0});
    state_->Refuse("Render", DSERR_INVALIDCALL, "the device follows the clock; a callback must take the pacing first");
    return;
  }
  state_->Run(count, frames);
}

DeviceRecord Device::Record() {
  std::lock_guard lock(state_->mutex);
  state_->CatchUp();
  const DeviceState& s = *state_;
  DeviceRecord r;
  r.cooperativeLevel = s.cooperativeLevel;
  r.window = s.window;
  r.primaryFormatSet = s.primaryFormatSet;
  r.primaryFormat = s.primaryFormat;
  r.listener = s.listener;
  r.pendingListener = s.pendingListener;
  r.commits = s.commits;
  r.buffersCreated = s.buffersCreated;
  for (const Buffer* b : s.buffers) r.buffers.push_back(b->StateLocked());
  r.framesRun = s.framesRun;
  r.refusalsMade = s.refusalsMade;
  r.refusals = s.refusals;
  return r;
}

HRESULT DirectSoundCreate8(Device** device) {
  if (!device) return DSERR_INVALIDPARAM;
  *device = nullptr;
  // No device exists yet to keep a refusal, so failures here show in the code alone.
  if (ShouldFail(Fault::Device)) return DSERR_NODRIVER;
  *device = new Device();
  return DS_OK;
}

// --- every device at once ---

namespace {
template <typename Action>
void ForEachDevice(Action action) {
  std::lock_guard lock(g_devicesMutex);
  // lock() keeps the state alive while the action runs, and passes over devices already gone. The
  // action runs with both mutexes held, so it must not create a device, which would take
  // g_devicesMutex again.
  for (const auto& weak : g_devices)
    if (auto state = weak.lock()) {
      std::lock_guard deviceLock(state->mutex);
      action(*state);
    }
}
}  // namespace

void FlushDevices() {
  // Devices paced by a callback are left as they are.
  ForEachDevice([](DeviceState& d) { d.CatchUp(); });
}

void LoseAllBuffers() {
  ForEachDevice([](DeviceState& d) { d.LoseBuffers(); });
}

}  // namespace sound
