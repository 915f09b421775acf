/*
 * Parses a wave file chunk by chunk into a format block and one owned data buffer, and keeps
 * loaded waves in a fixed table searched by name. A load through the cache looks the name up
 * first, then picks a free slot or empties the oldest, and fills it only once the file has been
 * read successfully. The table's entries own their waves through raw pointers, so a slot has to be
 * emptied through FreeEntry before it is reused.
 */
#include "audio/sound_wave.h"

#include <cstdio>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "platform/os/files.h"

CSoundCache SoundCache;

namespace {

constexpr uint32_t kFormatBytes = 16;

// Little-endian whatever the host's byte order: the bytes 44 AC (hex) give 0xAC44, which is 44100.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// What the sound buffers can play: PCM of one or two channels, 8 or 16 bits,
// 100..200000 samples a second, and a block align that fits.
bool IsPlayable(const sound::WaveFormat& f) {
  // The block align must be exact: 16-bit stereo needs 2 * 16 / 8 = 4.
  return f.formatTag == sound::WAVE_FORMAT_PCM && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= sound::DSBFREQUENCY_MIN &&
         f.samplesPerSec <= sound::DSBFREQUENCY_MAX && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

// The file, closed when the read ends.
struct OpenedFile {
  // Holding the file in an object lets each early return of the reader close it.
  explicit OpenedFile(const char* name) : file(os::OpenFile(name, "rb")) {}
  ~OpenedFile() {
    if (file) std::fclose(file);
  }
  std::FILE* file;
};

}  // namespace

bool CSoundWave::LoadWaveFromFile(const char* name) {
  SystemTrace("LoadWaveFromFile 1");
  OpenedFile opened(name ? name : "");
  std::FILE* f = opened.file;
  if (!f) {
    Console.Print("ERR #1: There's no disk file!");
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // Release blanks the name too, so the new name is copied after it.
  Release();
  CopyLeft(m_szFileName, name, sizeof m_szFileName - 1);
  SystemTrace("LoadWaveFromFile 2");

  uint8_t riff[12];
  const bool headerRead = std::fread(riff, 1, sizeof riff, f) == sizeof riff;  // tags and size are not compared
  SystemTrace("LoadWaveFromFile 3");
  bool formatFound = false, dataFound = false;
  // A chunk that claims more than the file holds is refused; reading on
  // would run past the end of the file (or allocate what it says).
  bool formatBad = false, dataBad = false;
  while (headerRead && !std::feof(f) && std::ftell(f) < size) {
    uint8_t head[8];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) break;
    const uint32_t chunkSize = U32(head + 4);
    // The chunk's start is kept because a branch may read only part of the chunk, or none; the
    // seek to the next one counts from here.
    const long body = std::ftell(f);
    const uint32_t left = static_cast<uint32_t>(size - body);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      uint8_t block[kFormatBytes];
      const bool read =
          chunkSize >= kFormatBytes && chunkSize <= left && std::fread(block, 1, sizeof block, f) == sizeof block;
      if (read) {
        // Only the first 16 bytes are taken, even from a longer chunk, so the last field is set to
        // 0.
        m_Format = {U16(block), U16(block + 2), U32(block + 4), U32(block + 8), U16(block + 12), U16(block + 14), 0};
        formatFound = true;
      }
      // Once set, the flag stays: a good format chunk later in the file does not rescue the load.
      if (!read || !IsPlayable(m_Format)) formatBad = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      SystemTrace("  CSoundWave::LoadDataChunk");
      if (chunkSize > left) {
        dataBad = true;
        break;
      }
      SystemTrace("  Przed delete []");
      m_pData.reset();
      SystemTrace("  Po delete []");
      SystemTrace("  Przed new bytes: %u", chunkSize);
      // A later data chunk replaces an earlier one. A size of 0 passes as well, since zero bytes
      // read equals zero asked for.
      m_pData = std::make_unique_for_overwrite<uint8_t[]>(chunkSize);  // read over at once: zeroing it first cost a third of the read
      SystemTrace("  Po new");
      if (std::fread(m_pData.get(), 1, chunkSize, f) != chunkSize) {
        dataBad = true;
        break;
      }
      m_dwDataSize = chunkSize;
      dataFound = true;
      SystemTrace("  exit CSoundWave::LoadDataChunk");
    }
    // Chunks start at even offsets: a body at 20 with 5 bytes puts the next head at 20 + 5 + 1 =
    // 26.
    if (std::fseek(f, body + static_cast<long>(chunkSize) + (chunkSize & 1), SEEK_SET) != 0) break;
  }
  SystemTrace("LoadWaveFromFile po petli");
  if (formatFound && dataFound && !formatBad && !dataBad) {
    SystemTrace("LoadWaveFromFile koniec");
    return true;
  }
  // Both messages can appear for one file: a bad data chunk ends the loop, so a format chunk
  // behind it is not seen.
  if (!formatFound || formatBad) Console.Print("ERR #2: format chunk wrong");
  if (!dataFound || dataBad) Console.Print("ERR #3: data chunk wrong");
  Release();
  SystemTrace("LoadWaveFromFile Release()->exit");
  return false;
}

void CSoundWave::Release() {
  m_pData.reset();
  m_Format = {};
  m_dwDataSize = 0;
  m_szFileName[0] = 0;
}

// --- the cache ---

const SoundCacheEntry* CSoundCache::Find(const char* name) const {
  if (!name) return nullptr;
  for (const SoundCacheEntry& e : m_Entries)
    if (e.bUsed && CompareNoCase(e.szName, name) == 0) return &e;
  return nullptr;
}

// The cast to const selects the other overload; without it this would call itself.
SoundCacheEntry* CSoundCache::Find(const char* name) {
  return const_cast<SoundCacheEntry*>(static_cast<const CSoundCache*>(this)->Find(name));
}

bool CSoundCache::LoadToCache(const char* name) {
  if (!name) return false;
  if (IsCached(name)) return true;
  int slot = -1;
  for (int i = 0; i < kEntries && slot < 0; ++i)
    if (!m_Entries[i].bUsed) slot = i;
  // With load times 5, 3, 3 the scan moves from slot 0 to 1 and stays there, as the comparison is
  // strict. The slot is emptied before the read, so a failed load leaves it free for the next one.
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < kEntries; ++i)
      if (m_Entries[i].dLoadTime < m_Entries[slot].dLoadTime) slot = i;
    FreeEntry(slot);
  }
  auto wave = std::make_unique<CSoundWave>();
  if (!wave->LoadWaveFromFile(name)) {
    Console.Print("ERROR in CSoundCache::LoadToCache(): LoadWaveFromFile() failed...");
    Console.Printf("%s", name);
    return false;
  }
  SoundCacheEntry& e = m_Entries[slot];
  e.bUsed = true;
  CopyLeft(e.szName, name, sizeof e.szName - 1);
  e.dLoadTime = Engine.m_fEngineTime;
  // Ownership passes to the entry only here; on the failure path above, the unique_ptr deletes the
  // wave.
  e.pWave = wave.release();
  return true;
}

void CSoundCache::FreeEntry(int index) {
  if (index < 0 || index >= kEntries) return;
  SoundCacheEntry& e = m_Entries[index];
  delete e.pWave;
  // Resetting the entry also nulls its pointer, so freeing an unused or already freed slot is
  // harmless. Wave pointers taken from the entry earlier are dead after this.
  e = SoundCacheEntry{};
}

void CSoundCache::Clear() {
  for (int i = 0; i < kEntries; ++i) FreeEntry(i);
}
