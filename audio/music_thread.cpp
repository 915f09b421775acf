/*
 * Streams decoded music into a looping ring buffer from a background thread. Open builds the
 * source, the stream and the ring and starts the thread; Play fills the first stretch, and
 * ThreadProc then calls Refill to keep writing behind the play cursor. The main thread and the
 * music thread share the cursors, the end mark and the stream under one binary semaphore. That
 * semaphore cannot be taken twice by the same thread, so methods that call each other must do so
 * before taking it.
 */
#include "audio/music_thread.h"

#include <cstring>

#include "audio/music_source.h"
#include "audio/ogg_stream.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/sound/device.h"

namespace {

constexpr uint32_t kRingFlags = sound::DSBCAPS_GETCURRENTPOSITION2 | sound::DSBCAPS_CTRLVOLUME |
                                sound::DSBCAPS_CTRLPAN | sound::DSBCAPS_STATIC;
// The play cursor the first refill of a start sees: it writes the ring up to
// the guard before it.
constexpr uint32_t kFirstRefillCursor = 4096;
constexpr uint32_t kRefillPauseMs = 20;
constexpr uint32_t kEndPendingPauseMs = 3;

}  // namespace

// Waits without a time limit; a null semaphore makes the hold do nothing, as before the first
// Start.
SemaphoreHold::SemaphoreHold(os::Semaphore* semaphore) : semaphore_(semaphore) {
  if (semaphore_) os::WaitForSingleObject(semaphore_, os::INFINITE_WAIT);
}

SemaphoreHold::~SemaphoreHold() {
  if (semaphore_) os::ReleaseSemaphore(semaphore_, 1);
}

void Thread::Start() {
  Stop();
  // The flag and the semaphore must be ready before the thread exists: ThreadProc waits on the one
  // and ends at once if the other is clear.
  m_bRunning = 1;
  m_hSemaphore = os::CreateSemaphore(1, 1);
  m_hThread = os::CreateThread([this] { return ThreadProc(); });
  if (!m_hThread) m_bRunning = 0;
}

void Thread::Stop() {
  if (m_hThread) {
    {
      // Released before the wait below, because the thread has to take the semaphore once more to
      // see the cleared flag. The handle is closed only after the thread has ended.
      SemaphoreHold held(m_hSemaphore);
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
  // A level of 0.5 gives -2500, in hundredths of a decibel, and 1.0 gives 0, no attenuation.
  return volume < 0.05 ? sound::DSBVOLUME_MIN : static_cast<int32_t>((1.0 - volume) * -5000.0);
}

CMusicThread::CMusicThread(sound::Device* device) : m_pDevice(device) {}

CMusicThread::~CMusicThread() {
  // The thread ends before Close releases the ring and stream it uses. The semaphore is gone by
  // then, so the holds in Close do nothing.
  Thread::Stop();
  Close();
}

bool CMusicThread::Open(const char* path) {
  if (m_bOpen) return false;
  {
    // This scope has to end before Thread::Start, which stops a thread left from an earlier Open
    // and takes and closes this same semaphore.
    SemaphoreHold held(m_hSemaphore);
    auto source = std::make_unique<CMusicSource>();
    if (source->Open(path) != 0) return false;
    auto stream = std::make_unique<OGG_Stream>(source.get());
    const uint16_t channels = static_cast<uint16_t>(stream->GetChannels());
    if (channels == 0 || !m_pDevice) return false;
    // The ring plays at the stream's own rate, so music made at another
    // rate than 44.1 kHz keeps its pitch and length.
    const uint32_t rate = static_cast<uint32_t>(stream->GetSampleRate());
    // Samples are 16-bit, so stereo has 4 bytes a frame; at 44100 Hz that is 176400 bytes a second
    // and a ring of 36864 bytes.
    const uint16_t frameBytes = static_cast<uint16_t>(channels * 2);
    const sound::WaveFormat format{sound::WAVE_FORMAT_PCM, channels, rate, rate * frameBytes, frameBytes, 16, 0};
    const sound::BufferDesc desc{kRingFlags, static_cast<uint32_t>(channels * kRingBytesPerChannel), &format};
    if (FAILED(m_pDevice->CreateSoundBuffer(desc, &m_pBuffer))) return false;
    m_bPlaying = 0;
    m_bLoop = 1;
    m_bSilenceWritten = 0;
    m_dVolume = 0.0;
    m_pSource = std::move(source);
    m_pStream = std::move(stream);
    m_bOpen = 1;
  }
  Thread::Start();
  os::SetThreadPriority(m_hThread, os::THREAD_PRIORITY_ABOVE_NORMAL);
  return true;
}

void CMusicThread::Play(double volume, bool loop) {
  if (!m_bOpen) return;
  // Called before the hold, since Stop takes the semaphore itself.
  Stop();
  SemaphoreHold held(m_hSemaphore);
  m_bLoop = loop;
  m_nGuard = kGuardBytes;
  m_nWriteCursor = 0;
  m_nEndMark = -1;
  m_pBuffer->SetVolume(MusicBufferVolume(volume));
  m_dVolume = volume;
  m_pBuffer->SetPan(0);
  m_bSilenceWritten = 0;
  // With the cursor at 4096, the guard 512 and the write cursor 0, the refill writes 3584 bytes.
  // At position 0 the formula would free almost the whole ring instead.
  m_pBuffer->SetCurrentPosition(kFirstRefillCursor);
  m_pStream->Rewind();
  Refill();
  // Playback starts where the refill began writing: a start further on
  // would skip the stream's first bytes.
  m_pBuffer->SetCurrentPosition(0);
  m_pBuffer->Play(0, 0, sound::DSBPLAY_LOOPING);
  m_pBuffer->SetCurrentPosition(0);
  m_bPlaying = 1;
}

void CMusicThread::Stop() {
  if (!m_bOpen) return;
  SemaphoreHold held(m_hSemaphore);
  m_bPlaying = 0;
  m_pStream->Stopped();
  m_pBuffer->Stop();
}

bool CMusicThread::IsPlaying() {
  if (!m_bOpen) return false;
  SemaphoreHold held(m_hSemaphore);
  uint32_t status = 0;
  // Asks the buffer itself instead of m_bPlaying, so a ring stopped elsewhere counts as not
  // playing.
  return SUCCEEDED(m_pBuffer->GetStatus(status)) && (status & sound::DSBSTATUS_PLAYING);
}

void CMusicThread::Close() {
  Stop();
  SemaphoreHold held(m_hSemaphore);
  m_bOpen = 0;
  m_bPlaying = 0;
  m_bSilenceWritten = 0;
  if (m_pBuffer) m_pBuffer->Stop();
  sound::ReleaseAndNull(m_pBuffer);
  // The stream goes before the source, whose raw pointer it was given.
  m_pStream.reset();
  if (m_pSource) m_pSource->Close();
  m_pSource.reset();
}

bool CMusicThread::Fill(void* region, uint32_t bytes) {
  auto* start = static_cast<uint8_t*>(region);
  const int decoded = m_pStream->Read(reinterpret_cast<int16_t*>(start), static_cast<int>(bytes));
  if (static_cast<uint32_t>(decoded) == bytes) return true;
  // The stream came up short, so the rest becomes silence; otherwise the loop would replay old
  // samples from the ring.
  std::memset(start + decoded, 0, bytes - decoded);
  m_bSilenceWritten = 1;
  return false;
}

void CMusicThread::Refill() {
  for (;;) {
    if (!m_pBuffer) return;
    uint32_t playCursor = 0, writeCursor = 0;
    if (FAILED(m_pBuffer->GetCurrentPosition(&playCursor, &writeCursor))) return;
    const int32_t size = m_pStream->GetChannels() * kRingBytesPerChannel;
    const int32_t play = static_cast<int32_t>(playCursor);
    // The free stretch runs from the write cursor to the guard before the play cursor. In a stereo
    // ring with play 10000 and write 30000, n is 10000 - 512 - 30000 + 36864 = 16352, and the
    // write cursor wraps to 9488.
    int32_t n = play - m_nGuard - m_nWriteCursor;
    if (play <= m_nWriteCursor) n += size;
    // Also catches zero and negative values, when the write cursor is already inside the guard.
    if (n <= m_nGuard) return;
    m_nWriteSize = n;

    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    // A stretch that crosses the end of the ring comes back as two regions, the second at the
    // ring's start.
    if (FAILED(m_pBuffer->Lock(m_nWriteCursor, n, &first, &firstBytes, &second, &secondBytes, 0))) return;
    if (Fill(first, firstBytes)) {
      if (second) Fill(second, secondBytes);
    } else if (second) {
      std::memset(second, 0, secondBytes);
    }
    m_pBuffer->Unlock(first, firstBytes, second, secondBytes);
    m_nWriteCursor += n;
    // n is always less than the ring size, so one subtraction is enough.
    if (m_nWriteCursor >= size) m_nWriteCursor -= size;

    if ((m_pStream->IsEndOfStream() || m_bSilenceWritten) && m_nEndMark == -1) {
      m_nEndMark = m_nWriteCursor;
      // Suppose play is 20000 and the mark 19488: the cursor is past the mark only by offset and
      // must wrap before it can reach it. With play 100 and the mark 36452 no wrap is needed.
      m_bEndAhead = play >= m_nEndMark;
    }
    if (m_nEndMark == -1) return;
    if (m_bEndAhead) {
      if (play >= m_nEndMark) return;  // the play cursor has not wrapped yet
      m_bEndAhead = 0;
    }
    // The tail of the music is still to be heard, so neither the rewind nor the stop may happen
    // yet.
    if (play < m_nEndMark) return;
    if (!m_bLoop) {
      m_pBuffer->Stop();
      m_bPlaying = 0;
      return;
    }
    m_pStream->Rewind();
    m_nEndMark = -1;
    m_bSilenceWritten = 0;
  }
}

uint32_t CMusicThread::ThreadProc() {
  if (FAILED(os::CoInitializeEx(os::COINIT_MULTITHREADED | os::COINIT_DISABLE_OLE1DDE))) {
    Console.Print("CMusicThread::ThreadProc FAILED to CoInitializeEx");
    LogError("CMusicThread::ThreadProc FAILED to CoInitializeEx");
  }
  for (;;) {
    os::WaitForSingleObject(m_hSemaphore, os::INFINITE_WAIT);
    // Tested while holding the semaphore, which is why the release after the loop is needed.
    if (!m_bRunning) break;
    if (m_bPlaying) Refill();
    // Read before the release, as Play may reset the mark afterwards. The sleep comes after it, so
    // the main thread can get in.
    const bool endPending = m_nEndMark != -1;
    os::ReleaseSemaphore(m_hSemaphore, 1);
    os::Sleep(endPending ? kEndPendingPauseMs : kRefillPauseMs);
  }
  os::ReleaseSemaphore(m_hSemaphore, 1);
  os::CoUninitialize();
  return 0;
}
