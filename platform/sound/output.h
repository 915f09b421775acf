#pragma once
// Where the mix goes. A device paced by the clock hands every block it
// mixes to the process's output, when one is set: a WAV file (the
// program's --audio-out) or a test's own sink. Without one the play cursors
// still move with the clock, but nothing is mixed. A device callback (a
// desktop's audio device) pulls the mix itself through Device::Render.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace sound {

class Output {
 public:
  virtual ~Output() = default;
  // Interleaved 44.1 kHz stereo 16-bit frames.
  virtual void Write(const int16_t* frames, size_t count) = 0;
};

// A 16-bit stereo 44.1 kHz WAV file, its sizes written when it is closed.
class WaveFileOutput : public Output {
 public:
  ~WaveFileOutput() override;
  // Null when the file cannot be created.
  static std::unique_ptr<WaveFileOutput> Create(const std::string& hostPath);
  void Write(const int16_t* frames, size_t count) override;
  // Writes the header's sizes and closes the file; false on a write error.
  bool Close();
  uint64_t Frames() const { return frames_; }

 private:
  explicit WaveFileOutput(std::FILE* file) : file_(file) {}
  std::FILE* file_;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

// The process's output (null: none). Devices created later use it; it must
// outlive them or be unset first.
void SetOutput(Output* output);
Output* GetOutput();

// Brings every device's mix up to the clock's present, so the output holds
// the whole run so far.
void FlushDevices();

}  // namespace sound
