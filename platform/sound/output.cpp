/*
 * Keeps the process-wide pointer to the current output and writes a mix to disk as a WAV file. The
 * sizes are unknown until the end, so Create puts down a header with zero sizes, Write appends
 * samples behind it and counts frames, and Close goes back to fill the header in. A failure on the
 * way is kept in failed_ and comes out as Close's result.
 */
#include "platform/sound/output.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "platform/sound/mixer.h"

namespace sound {
namespace {

// Atomic, so one thread may set the pointer while another reads it; this covers the pointer alone,
// not the lifetime of what it points to.
std::atomic<Output*> g_output{nullptr};

// 12 bytes of RIFF head, 24 of "fmt " chunk and 8 of "data" chunk head; the puts in WriteHeader
// must add up to exactly this.
constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;

// Advances the caller's pointer, so calls in sequence lay fields end to end; the shifts put the
// low byte first whatever the host's byte order.
void PutU16(uint8_t*& p, uint16_t v) {
  *p++ = static_cast<uint8_t>(v);
  *p++ = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t*& p, uint32_t v) {
  PutU16(p, static_cast<uint16_t>(v));
  PutU16(p, static_cast<uint16_t>(v >> 16));
}
void PutTag(uint8_t*& p, const char* tag) {
  for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(tag[i]);
}

// RIFF header, "fmt " chunk and "data" chunk head for `dataBytes` of PCM.
void WriteHeader(std::FILE* file, uint32_t dataBytes, bool& failed) {
  uint8_t header[kHeaderBytes];
  uint8_t* p = header;
  PutTag(p, "RIFF");
  // The RIFF size leaves out its own tag and size field: 400 data bytes give 436.
  PutU32(p, dataBytes + kHeaderBytes - 8);
  PutTag(p, "WAVE");
  PutTag(p, "fmt ");
  PutU32(p, 16);
  PutU16(p, WAVE_FORMAT_PCM);
  PutU16(p, kMixChannels);
  PutU32(p, kMixRate);
  PutU32(p, kMixRate * kFrameBytes);
  PutU16(p, kFrameBytes);
  PutU16(p, 16);
  PutTag(p, "data");
  PutU32(p, dataBytes);
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header) failed = true;
}

}  // namespace

std::unique_ptr<WaveFileOutput> WaveFileOutput::Create(const std::string& hostPath) {
  std::FILE* file = std::fopen(hostPath.c_str(), "wb");
  if (!file) return nullptr;
  // The constructor is private, which std::make_unique could not call.
  std::unique_ptr<WaveFileOutput> output(new WaveFileOutput(file));
  // Reserves the first 44 bytes, so the samples land where Close expects them.
  WriteHeader(file, 0, output->failed_);
  return output;
}

WaveFileOutput::~WaveFileOutput() { Close(); }

void WaveFileOutput::Write(const int16_t* frames, size_t count) {
  if (!file_ || count == 0) return;
  // Little-endian on disk, as on every machine this runs on.
  if (std::fwrite(frames, kFrameBytes, count, file_) != count) failed_ = true;
  frames_ += count;
}

bool WaveFileOutput::Close() {
  // A second call, such as the destructor's after an explicit Close, just repeats the first
  // result.
  if (!file_) return !failed_;
  // A RIFF file cannot say more than 4 GiB; a longer mix keeps its first part.
  const uint64_t limit = (std::numeric_limits<uint32_t>::max() - kHeaderBytes) / kFrameBytes;
  // Capping the frames keeps the RIFF size in 32 bits too: at most 1073741812 frames, or
  // 4294967248 bytes, and 36 more still fit.
  const uint32_t bytes = static_cast<uint32_t>(std::min(frames_, limit) * kFrameBytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0) failed_ = true;
  WriteHeader(file_, bytes, failed_);
  // Buffered data may reach the disk only here, so a full disk can first show up as a failed
  // fclose.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

void SetOutput(Output* output) { g_output = output; }
Output* GetOutput() { return g_output; }

}  // namespace sound
