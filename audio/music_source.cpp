/*
 * Loads a music file whole and hands it out piece by piece from a movable position. Read and Seek
 * share that position, which stays between 0 and the size, and Read gives bytes only after a
 * successful Open.
 */
#include "audio/music_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "platform/os/files.h"

int CMusicSource::Open(const char* path) {
  m_bOpen = 0;
  if (!path) return -1;
  uint64_t size = 0;
  std::FILE* file = os::GetFileSize(path, size) ? os::OpenFile(path, "rb") : nullptr;
  if (!file) return -1;
  Close();
  // Size and position are signed 32-bit values, so a larger file is treated like memory that
  // cannot be had.
  m_pData.reset(size <= std::numeric_limits<int32_t>::max() ? new (std::nothrow) uint8_t[size] : nullptr);
  if (!m_pData) {
    std::fclose(file);
    Console.Print("ERROR in CMusicSource::Open(): Out of Memory!");
    return -1;
  }
  CopyLeft(m_szFileName, path, sizeof m_szFileName - 1);
  // A file that shrank since its size was taken holds what could be read.
  m_nSize = static_cast<int32_t>(std::fread(m_pData.get(), 1, size, file));
  std::fclose(file);
  m_nPosition = 0;
  m_bOpen = 1;
  return 0;
}

int CMusicSource::Read(uint8_t* destination) {
  if (!destination || !m_bOpen) return 0;
  // A file of 10000 bytes comes out as 4096, 4096, 1808 and then 0; the destination needs room for
  // a full piece.
  const int count = std::min(kPieceBytes, m_nSize - m_nPosition);
  std::memcpy(destination, m_pData.get() + m_nPosition, count);
  m_nPosition += count;
  return count;
}

int CMusicSource::Seek(int position) {
  m_nPosition = std::clamp(position, 0, m_nSize);
  return m_nPosition;
}

void CMusicSource::Close() {
  m_pData.reset();
  m_nSize = 0;
  m_szFileName[0] = 0;
  m_nPosition = 0;
  m_bOpen = 0;
}
