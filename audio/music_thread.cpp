#include "audio/music_thread.h"

#include "platform/sound/device.h"

namespace {

// Takes the semaphore, when there is one, for the life of the object.
class Held {
 public:
  explicit Held(os::Semaphore* semaphore) : semaphore_(semaphore) {
    if (semaphore_) os::WaitForSingleObject(semaphore_, os::INFINITE_WAIT);
  }
  ~Held() {
    if (semaphore_) os::ReleaseSemaphore(semaphore_, 1);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  os::Semaphore* semaphore_;
};

}  // namespace

void Thread::Start() {
  Stop();
  m_bRunning = 1;
  m_hSemaphore = os::CreateSemaphore(1, 1);
  m_hThread = os::CreateThread([this] { return ThreadProc(); });
  if (!m_hThread) m_bRunning = 0;
}

void Thread::Stop() {
  if (m_hThread) {
    {
      Held held(m_hSemaphore);
      m_bRunning = 0;
    }
    os::WaitForSingleObject(m_hThread, os::INFINITE_WAIT);
    os::CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  if (m_hSemaphore) os::CloseHandle(m_hSemaphore);
  m_hSemaphore = nullptr;
}

int32_t MusicBufferVolume(double volume) {
  return volume < 0.05 ? sound::DSBVOLUME_MIN : static_cast<int32_t>((1.0 - volume) * -5000.0);
}

CMusicThread::~CMusicThread() {
  Thread::Stop();
  Close();
}

bool CMusicThread::Open(const char*) { return false; }

void CMusicThread::Play(double volume, bool loop) {
  if (!m_bOpen) return;
  Stop();
  Held held(m_hSemaphore);
  m_bLoop = loop;
  m_pBuffer->SetVolume(MusicBufferVolume(volume));
  m_dVolume = volume;
  m_pBuffer->SetPan(0);
  m_pBuffer->Play(0, 0, sound::DSBPLAY_LOOPING);
  m_bPlaying = 1;
}

void CMusicThread::Stop() {
  if (!m_bOpen) return;
  Held held(m_hSemaphore);
  m_bPlaying = 0;
  if (m_pBuffer) m_pBuffer->Stop();
}

bool CMusicThread::IsPlaying() {
  if (!m_bOpen) return false;
  Held held(m_hSemaphore);
  uint32_t status = 0;
  return m_pBuffer && m_pBuffer->GetStatus(status) == sound::DS_OK && (status & sound::DSBSTATUS_PLAYING);
}

void CMusicThread::Close() {
  Stop();
  Held held(m_hSemaphore);
  m_bOpen = 0;
  m_bPlaying = 0;
  if (m_pBuffer) m_pBuffer->Stop();
  sound::ReleaseAndNull(m_pBuffer);
}
