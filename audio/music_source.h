#pragma once
// A music file held whole in memory, so the music thread never waits for
// the disk: the decoder reads it in pieces of 4096 bytes.
#include <cstdint>
#include <memory>

class CMusicSource {
 public:
  static constexpr int kPieceBytes = 4096;

  // Reads the whole file; 0, or -1 (not open) for a null path, a file that
  // cannot be read or memory that cannot be had (logged).
  int Open(const char* path);
  // Copies the next piece (4096 bytes, fewer at the end) to the destination
  // and moves on; the bytes copied, 0 at the end, when not open or without
  // a destination.
  int Read(uint8_t* destination);
  int Seek(int position);  // clamped to 0..size; the new position
  int Tell() const { return m_nPosition; }
  // Frees the bytes: size and position 0, no name, not open.
  void Close();

  char m_szFileName[260] = {};
  int32_t m_nSize = 0;
  std::unique_ptr<uint8_t[]> m_pData;
  int32_t m_nPosition = 0;
  uint8_t m_bOpen = 0;
};
