#pragma once
// The music stream's thread: a small thread class with the binary semaphore
// that every sound-device call of the sound manager takes while a music
// thread exists, and the music thread that keeps the streaming ring buffer
// filled from an Ogg Vorbis file held in memory.
//
// The semaphore guards the stream, the cursors, the flags and the ring: the
// thread holds it for each refill, and Open, Play, Stop, IsPlaying and Close
// take it on the main thread. The sound manager's pause, resume and volume
// use the ring buffer without it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/os/thread.h"

namespace sound {
class Buffer;
class Device;
}  // namespace sound
class CMusicSource;
class OGG_Stream;

// Holds a semaphore, when there is one, for the life of the object.
class SemaphoreHold {
 public:
  explicit SemaphoreHold(os::Semaphore* semaphore);
  ~SemaphoreHold();
  SemaphoreHold(const SemaphoreHold&) = delete;
  SemaphoreHold& operator=(const SemaphoreHold&) = delete;

 private:
  os::Semaphore* semaphore_;
};

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread() { Stop(); }
  // Runs on the thread while `m_bRunning` is set; the base does nothing.
  virtual uint32_t ThreadProc() { return 0; }
  // Stops a running thread first, then makes the semaphore (1 of 1) and
  // starts the thread; running stays clear when the thread cannot be made.
  void Start();
  // Clears running under the semaphore, waits for the thread to end, then
  // closes the semaphore.
  void Stop();

  os::Thread* m_hThread = nullptr;
  uint32_t m_dwThreadId = 0;
  std::atomic<uint8_t> m_bRunning{0};
  os::Semaphore* m_hSemaphore = nullptr;
};

class CMusicThread : public Thread {
 public:
  // Bytes of the ring per channel: about 0.2 s at 44.1 kHz.
  static constexpr int kRingBytesPerChannel = 18432;
  static constexpr int kGuardBytes = 512;

  explicit CMusicThread(sound::Device* device);
  ~CMusicThread() override;
  // Reads the whole file, opens its stream and makes the ring buffer for
  // its channels at its own sample rate, then starts the thread (above
  // normal priority where the system allows). False when already open, or
  // when the file cannot be read, is not Ogg Vorbis or the ring cannot be
  // made.
  bool Open(const char* path);
  // Plays the stream from its first sample: the ring filled as far as it
  // can be and looping at the volume (-10000 below 0.05, else (1 - volume)
  // x -5000), centred. With `loop` the stream starts again after its end,
  // else the music stops there. Nothing when not open.
  void Play(double volume, bool loop);
  void Stop();  // when open: not playing, the buffer stopped
  bool IsPlaying();
  // Stops, then releases the ring buffer, the stream and the file.
  void Close();
  // Decodes into the part of the ring the play cursor has freed, pads
  // silence after the stream's end and, once the play cursor has passed
  // the end, rewinds (looping) or stops. Call under the semaphore.
  void Refill();
  // Refills every 20 ms while playing, every 3 ms while an end is pending.
  uint32_t ThreadProc() override;

  sound::Device* m_pDevice;
  uint8_t m_bSilenceWritten = 0;
  int32_t m_nWriteCursor = 0;
  int32_t m_nWriteSize = 0;
  int32_t m_nGuard = kGuardBytes;
  int32_t m_nEndMark = -1;  // where the stream's data ended in the ring; -1: no end pending
  int32_t m_bEndAhead = 0;  // the end mark lay behind the play cursor: it must wrap first
  sound::Buffer* m_pBuffer = nullptr;
  std::atomic<uint8_t> m_bPlaying{0};
  uint8_t m_bLoop = 0;
  double m_dVolume = 0.0;
  uint8_t m_bOpen = 0;
  // The source first, so that it outlives the stream that reads it.
  std::unique_ptr<CMusicSource> m_pSource;
  std::unique_ptr<OGG_Stream> m_pStream;

 private:
  // Decodes into a region of the ring, zeros after the stream's end (and
  // sets silence written); true when the stream filled it.
  bool Fill(void* region, uint32_t bytes);
};

// The streaming buffer's attenuation for a music level 0..1.
int32_t MusicBufferVolume(double volume);
