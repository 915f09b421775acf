#pragma once
// The save stream. Every binary file of the program that is not a data
// container (save slots and their side files, settings, caches) is written
// and read field by field through the functions below: raw little-endian
// values, no tags, no padding, no checksums, so a file's layout is exactly
// the sequence of calls its owner makes. A stream runs over a file or over
// memory, with the same bytes either way.
//
// Every function does nothing for a null stream. A read that runs past the
// end zeroes its destination and sets the stream's short-read flag, which
// stays set, so an owner can read a whole block and test once. The range
// readers at the end set a second such flag for a value that no writer of
// this game leaves (a damaged save), so a section's check is its reader run
// over the bytes, then one test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/orientation.h"
#include "platform/math/vector.h"

class SaveStream {
 public:
  // A file stream, mode "rb" or "wb" (a game path); null when the file
  // cannot be opened.
  static std::unique_ptr<SaveStream> Open(std::string_view path, const char* mode);
  // A memory stream: empty to write into, or over bytes to read.
  SaveStream() = default;
  explicit SaveStream(std::vector<uint8_t> bytes);
  ~SaveStream();
  SaveStream(const SaveStream&) = delete;
  SaveStream& operator=(const SaveStream&) = delete;

  // Raw transfer; both return the number of bytes moved.
  size_t Write(const void* data, size_t n);
  size_t Read(void* data, size_t n);

  bool ShortRead() const { return m_bShortRead; }
  // A value outside its range was read (see ReadWithin); stays set.
  bool OutOfRange() const { return m_bOutOfRange; }
  void MarkOutOfRange() { m_bOutOfRange = true; }
  bool WriteFailed() const { return m_bWriteFailed; }
  // True when no byte is left to read.
  bool AtEnd();
  // The bytes left to read (of a file, up to its end), so a reader can
  // refuse a count or length that no file could hold before it acts on it.
  size_t Remaining();
  // Flushes and closes a file stream; false when any write failed.
  bool Close();
  // What a memory stream holds.
  const std::vector<uint8_t>& Bytes() const { return m_Memory; }

 private:
  explicit SaveStream(std::FILE* file) : m_pFile(file) {}

  std::FILE* m_pFile = nullptr;
  std::vector<uint8_t> m_Memory;
  size_t m_ReadAt = 0;
  bool m_bShortRead = false;
  bool m_bOutOfRange = false;
  bool m_bWriteFailed = false;
};

// --- writers ---
void WriteBytes(SaveStream* stream, const void* data, size_t n);  // raw records
void WriteInt(SaveStream* stream, int32_t value);                 // 4 bytes
void WriteFloat(SaveStream* stream, float value);                 // 4 bytes
void WriteDouble(SaveStream* stream, double value);               // 8 bytes
void WriteByte(SaveStream* stream, uint8_t value);                // bools as 0 or 1
// int32 length, then the characters without terminator; null writes 0.
void WriteString(SaveStream* stream, const char* text);
void WriteVector3(SaveStream* stream, const math::Float3& v);     // x, y, z
// The 116 bytes: quaternion, matrix row by row, forward, right, up.
void WriteOrientation(SaveStream* stream, const Orientation* orientation);

// --- readers (nothing for a null destination) ---
void ReadBytes(SaveStream* stream, void* destination, size_t n);
void ReadInt(SaveStream* stream, int32_t* destination);
void ReadInt(SaveStream* stream, uint32_t* destination);
void ReadInt(SaveStream* stream, float* destination);  // the float's raw bits
void ReadDouble(SaveStream* stream, double* destination);
uint8_t ReadByte(SaveStream* stream, uint8_t* destination);  // also returned
void ReadBool(SaveStream* stream, bool* destination);        // any non-zero byte is true
// The next byte, or -1 at the end (which sets the short-read flag).
int ReadChar(SaveStream* stream);
// A string into a buffer of `capacity` bytes, always terminated. Characters
// that do not fit are read and dropped, so the stream stays in step. Returns
// the number of characters stored.
int32_t ReadString(SaveStream* stream, char* buffer, size_t capacity);
void ReadVector3(SaveStream* stream, math::Float3* destination);
// The 116 bytes as written; the matrix and axes are not recomputed.
void ReadOrientation(SaveStream* stream, Orientation* orientation);

// --- range readers: the range check of a save section's field sits at its
// read. Each reads as its plain reader does and marks the stream out of
// range unless the value lies within low..high (a number that is none never
// does); a vector is checked axis by axis. ---
template <typename T>
constexpr bool IsWithin(T value, T low, T high) {
  return value >= low && value <= high;
}
void ReadWithin(SaveStream* stream, float* destination, float low, float high);
void ReadWithin(SaveStream* stream, int32_t* destination, int32_t low, int32_t high);
void ReadWithin(SaveStream* stream, uint32_t* destination, uint32_t low, uint32_t high);
void ReadWithin(SaveStream* stream, uint8_t* destination, uint8_t low, uint8_t high);
void ReadWithin(SaveStream* stream, math::Float3* destination, const math::Float3& low, const math::Float3& high);
// Finite values: a float, each axis of a vector, every float of the 116
// orientation bytes.
void ReadFinite(SaveStream* stream, float* destination);
void ReadFinite(SaveStream* stream, math::Float3* destination);
void ReadFiniteOrientation(SaveStream* stream, Orientation* orientation);
// A string that must fit the buffer whole; a longer one is read past and
// marks the stream out of range.
int32_t ReadStringWithin(SaveStream* stream, char* buffer, size_t capacity);
// Marks the stream out of range unless `sound`; returns `sound`. For the
// fields of a record read raw.
bool CheckRange(SaveStream* stream, bool sound);
