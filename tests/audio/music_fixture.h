#pragma once
// The sound manager on a device whose play cursors move only as the test
// pulls the mix, so music runs step by step: each step mixes 10 ms and then
// refills the ring under the music thread's semaphore, as the thread would
// (which may refill too: it sees the same cursors).
#include <vector>

#include "audio/music_source.h"
#include "audio/music_thread.h"
#include "audio/ogg_stream.h"
#include "platform/sound/mixer.h"
#include "tests/audio/sound_fixture.h"

class MusicGame : public SoundGame {
 protected:
  static constexpr size_t kStepFrames = 441;  // 10 ms of the 44.1 kHz mix

  void SetUp() override {
    SoundGame::SetUp();
    Start();
    SoundMgr.m_pDevice->SetPacing(sound::Pacing::Callback);
  }
  // The mix of the next `seconds`, interleaved stereo.
  std::vector<int16_t> Run(double seconds) {
    std::vector<int16_t> mix;
    for (size_t done = 0; done < static_cast<size_t>(seconds * sound::kMixRate); done += kStepFrames) {
      std::vector<int16_t> step(2 * kStepFrames);
      SoundMgr.m_pDevice->Render(step.data(), kStepFrames);
      mix.insert(mix.end(), step.begin(), step.end());
      RefillNow();
    }
    return mix;
  }
  static void RefillNow() {
    CMusicThread* music = SoundMgr.m_pMusicThread;
    if (!music || !music->m_hSemaphore) return;
    os::WaitForSingleObject(music->m_hSemaphore, os::INFINITE_WAIT);
    if (music->m_bPlaying) music->Refill();
    os::ReleaseSemaphore(music->m_hSemaphore, 1);
  }
  // Steps until the music has stopped; false when it still plays after
  // `seconds`.
  bool RunUntilStopped(double seconds, std::vector<int16_t>* mix = nullptr) {
    for (double t = 0.0; t < seconds; t += 0.01) {
      if (!SoundMgr.Music_IsPlaying()) return true;
      const std::vector<int16_t> step = Run(0.01);
      if (mix) mix->insert(mix->end(), step.begin(), step.end());
    }
    return !SoundMgr.Music_IsPlaying();
  }
  // The file's samples as the stream decodes them, interleaved.
  static std::vector<int16_t> Decoded(const char* path) {
    CMusicSource source;
    if (source.Open(path) != 0) return {};
    OGG_Stream stream(&source);
    std::vector<int16_t> samples, piece(2048);
    while (const int n = stream.Read(piece.data(), 4096)) samples.insert(samples.end(), piece.begin(), piece.begin() + n / 2);
    return samples;
  }
  // The name of the file the music plays, or "".
  static std::string MusicFile() {
    CMusicThread* music = SoundMgr.m_pMusicThread;
    return music && music->m_pSource ? music->m_pSource->m_szFileName : "";
  }
  static sound::BufferState Ring() { return SoundMgr.m_pMusicThread->m_pBuffer->State(); }
};
