#pragma once
// The music stream's thread: a small thread class with the binary semaphore
// that every sound-device call of the sound manager takes while a music
// thread exists, and the music thread that owns the streaming ring buffer.
//
// No music decoder is built in yet: Open refuses every file, so the sound
// manager's music operations find no music; a thread made by hand over a
// ring buffer (as tests do) is stopped, paused and released through them.
#include <atomic>
#include <cstdint>

#include "platform/os/thread.h"

namespace sound {
class Buffer;
class Device;
}  // namespace sound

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
  explicit CMusicThread(sound::Device* device) : m_pDevice(device) {}
  ~CMusicThread() override;
  // Loads the stream and its ring buffer; false when it cannot.
  bool Open(const char* path);
  // Starts the ring buffer looping at the volume (-10000 below 0.05, else
  // (1 - volume) x -5000) and centred.
  void Play(double volume, bool loop);
  void Stop();  // when open: not playing, the buffer stopped
  bool IsPlaying();
  // Stops, then forgets the stream and releases the ring buffer.
  void Close();

  sound::Device* m_pDevice;
  sound::Buffer* m_pBuffer = nullptr;
  std::atomic<uint8_t> m_bPlaying{0};
  uint8_t m_bLoop = 0;
  double m_dVolume = 0.0;
  uint8_t m_bOpen = 0;
};

// The streaming buffer's attenuation for a music level 0..1.
int32_t MusicBufferVolume(double volume);
