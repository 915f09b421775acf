#pragma once
// Waves in memory: CSoundWave reads one RIFF/WAVE file whole (its format
// block and its data); CSoundCache keeps up to 550 of them by file name so
// that often-used sounds are not read again.
//
// Not thread-safe: the sound manager calls both under its record lock.
#include <cstdint>
#include <memory>

#include "platform/sound/types.h"

class CSoundWave {
 public:
  ~CSoundWave() { Release(); }
  // Reads the file: the RIFF chunks in any order, odd sizes padded. False
  // (with "ERR #1: There's no disk file!", "ERR #2: format chunk wrong" or
  // "ERR #3: data chunk wrong" in the log) leaves the wave empty. A chunk
  // that runs past the end of the file, a "fmt " chunk of fewer than 16
  // bytes and a format the sound buffers cannot play are refused.
  bool LoadWaveFromFile(const char* name);
  // Frees the data and clears format, data size and name.
  void Release();

  char m_szFileName[260] = {};
  sound::WaveFormat m_Format;
  uint32_t m_dwDataSize = 0;
  std::unique_ptr<uint8_t[]> m_pData;
};

struct SoundCacheEntry {
  bool bUsed = false;
  char szName[256] = {};  // compared without regard to case
  double dLoadTime = 0.0;  // the engine's running time at the load
  CSoundWave* pWave = nullptr;
};

class CSoundCache {
 public:
  static constexpr int kEntries = 550;

  ~CSoundCache() { Clear(); }
  // True when the name is cached already or was loaded now. A full cache
  // gives up the wave loaded longest ago (the lowest index among equal
  // times); lookups do not renew a wave.
  bool LoadToCache(const char* name);
  bool IsCached(const char* name) const { return Find(name) != nullptr; }
  // The used entry of that name, or null.
  SoundCacheEntry* Find(const char* name);
  const SoundCacheEntry* Find(const char* name) const;
  // Frees the entry's wave; an index of 550 or more does nothing.
  void FreeEntry(int index);
  void Clear();

  SoundCacheEntry m_Entries[kEntries];
};

extern CSoundCache SoundCache;
