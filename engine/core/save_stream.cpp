/*
 * Moves the fields of a save between program values and either an open file or a byte vector in
 * memory, copying each as its raw bytes. The typed functions all come down to SaveStream's Write
 * and Read, so both backings share one layout. Apart from a string's length nothing describes a
 * field, so a loader must read the same fields in the same order as the writer. Failures do not
 * stop the sequence: a short write, a short read or an unsound value marks the stream, and the
 * caller asks it afterwards.
 */
#include "engine/core/save_stream.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/os/files.h"

static_assert(std::endian::native == std::endian::little, "the save stream writes values as they lie in memory");
// Both types go out as one block, so another size would shift every later field of a save. 116 is
// 16 for the quaternion, 64 for the matrix and 3 * 12 for the axes.
static_assert(sizeof(math::Float3) == 12 && sizeof(Orientation) == 116);

namespace {
// From this size on a memory write is a block rather than a field.
constexpr size_t kInsertedBlockBytes = 4096;
}  // namespace

std::unique_ptr<SaveStream> SaveStream::Open(std::string_view path, const char* mode) {
  std::FILE* file = os::OpenFile(path, mode);
  if (!file) return nullptr;
  return std::unique_ptr<SaveStream>(new SaveStream(file));
}

SaveStream::SaveStream(std::vector<uint8_t> bytes) : m_Memory(std::move(bytes)) {}

// The result of Close is lost here; a writer that must know whether its bytes arrived calls Close
// first, as WriteSaveFile does.
SaveStream::~SaveStream() { Close(); }

size_t SaveStream::Write(const void* data, size_t n) {
  size_t written = n;
  if (m_pFile) {
    written = std::fwrite(data, 1, n, m_pFile);
  } else {
    // A small field is grown and copied in place: a save writes thousands of
    // them, and a range insert for each cost more than the rest of the save.
    // A block goes in by the insert: grown zero-filled first, the fresh
    // memory cost ten times the copy.
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (n >= kInsertedBlockBytes) {
      m_Memory.insert(m_Memory.end(), bytes, bytes + n);
    } else {
      const size_t at = m_Memory.size();
      m_Memory.resize(at + n);
      // memcpy needs valid pointers even for zero bytes, and an empty vector may have none.
      if (n > 0) std::memcpy(m_Memory.data() + at, bytes, n);
    }
  }
  if (written < n) m_bWriteFailed = true;
  return written;
}

size_t SaveStream::Read(void* data, size_t n) {
  size_t got;
  if (m_pFile) {
    got = std::fread(data, 1, n, m_pFile);
  } else {
    // m_ReadAt advances only by what was left, so the subtraction cannot wrap. With 10 bytes held
    // and 8 read, a request for 4 gets 2 and marks the stream.
    got = std::min(n, m_Memory.size() - m_ReadAt);
    if (got > 0) std::memcpy(data, m_Memory.data() + m_ReadAt, got);
    m_ReadAt += got;
  }
  if (got < n) m_bShortRead = true;
  return got;
}

bool SaveStream::AtEnd() {
  if (!m_pFile) return m_ReadAt >= m_Memory.size();
  // A file shows its end only when a read fails, so one byte is tried and put back. A read error
  // counts as the end too.
  int c = std::fgetc(m_pFile);
  if (c == EOF) return true;
  std::ungetc(c, m_pFile);
  return false;
}

namespace {

// Where the file behind a stream at `at` ends, or -1. A regular file ends at
// its size, read from the open stream: a seek to the end and back cost a
// buffer, three seeks and a read. Any other file's end is sought.
long FileEnd(std::FILE* file, long at) {
  os::StreamStatus status;
  if (os::GetStreamStatus(file, status) && status.regular) return static_cast<long>(status.size);
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  // Back to the caller's position, or the next field would be read from the end.
  std::fseek(file, at, SEEK_SET);
  return end;
}

}  // namespace

size_t SaveStream::Remaining() {
  if (!m_pFile) return m_Memory.size() - std::min(m_ReadAt, m_Memory.size());
  const long at = std::ftell(m_pFile);
  if (at < 0) return 0;
  const long end = FileEnd(m_pFile, at);
  // Compared before the cast: an end of -1 would otherwise turn into a huge count.
  return end > at ? static_cast<size_t>(end - at) : 0;
}

bool SaveStream::Close() {
  if (m_pFile) {
    // fclose writes out what is still buffered, so a full disk may show only here. The pointer is
    // dropped even on failure, since the file must not be closed twice.
    if (std::fclose(m_pFile) != 0) m_bWriteFailed = true;
    m_pFile = nullptr;
  }
  return !m_bWriteFailed;
}

namespace {

// Reads exactly sizeof(T) bytes into a value, or zeroes it.
template <typename T>
void ReadValue(SaveStream* stream, T* destination) {
  if (!stream || !destination) return;
  ReadBytes(stream, destination, sizeof(T));
}

template <typename T>
void WriteValue(SaveStream* stream, const T& value) {
  WriteBytes(stream, &value, sizeof(T));
}

// Reads and drops n bytes.
void Skip(SaveStream* stream, size_t n) {
  char scratch[256];
  // Reading instead of seeking serves both backings, and a damaged length ends at the first short
  // read. 600 bytes go as 256, 256 and 88.
  while (n > 0) {
    size_t chunk = std::min(n, sizeof scratch);
    if (stream->Read(scratch, chunk) < chunk) return;
    n -= chunk;
  }
}

}  // namespace

void WriteBytes(SaveStream* stream, const void* data, size_t n) {
  if (stream && data && n > 0) stream->Write(data, n);
}

void WriteInt(SaveStream* stream, int32_t value) { WriteValue(stream, value); }
void WriteFloat(SaveStream* stream, float value) { WriteValue(stream, value); }
void WriteDouble(SaveStream* stream, double value) { WriteValue(stream, value); }
void WriteByte(SaveStream* stream, uint8_t value) { WriteValue(stream, value); }

void WriteString(SaveStream* stream, const char* text) {
  // Null is stored like an empty string, as a zero length alone. "abc" takes 7 bytes: the length
  // in 4, then 3 characters without a terminator.
  auto n = static_cast<int32_t>(text ? std::strlen(text) : 0);
  WriteInt(stream, n);
  WriteBytes(stream, text, static_cast<size_t>(n));
}

void WriteVector3(SaveStream* stream, const math::Float3& v) { WriteValue(stream, v); }

void WriteOrientation(SaveStream* stream, const Orientation* orientation) {
  if (orientation) WriteValue(stream, *orientation);
}

void ReadBytes(SaveStream* stream, void* destination, size_t n) {
  if (!stream || !destination || n == 0) return;
  // A value cut off by the end becomes zero as a whole, never a mix of new and old bytes.
  if (stream->Read(destination, n) < n) std::memset(destination, 0, n);
}

void ReadInt(SaveStream* stream, int32_t* destination) { ReadValue(stream, destination); }
void ReadInt(SaveStream* stream, uint32_t* destination) { ReadValue(stream, destination); }
// Takes the four bytes as a float's own bits; no integer is converted.
void ReadInt(SaveStream* stream, float* destination) { ReadValue(stream, destination); }
void ReadDouble(SaveStream* stream, double* destination) { ReadValue(stream, destination); }

uint8_t ReadByte(SaveStream* stream, uint8_t* destination) {
  if (!stream || !destination) return 0;
  ReadValue(stream, destination);
  return *destination;
}

void ReadBool(SaveStream* stream, bool* destination) {
  if (!stream || !destination) return;
  // Read through a byte because a bool may hold only 0 or 1, while a damaged save can hold
  // anything.
  uint8_t byte = 0;
  *destination = ReadByte(stream, &byte) != 0;
}

// The int result keeps a stored 255 apart from the end, which is -1.
int ReadChar(SaveStream* stream) {
  uint8_t byte = 0;
  if (!stream || stream->Read(&byte, 1) < 1) return -1;
  return byte;
}

namespace {

// ReadString, telling also whether the whole string fitted.
int32_t ReadStringFitting(SaveStream* stream, char* buffer, size_t capacity, bool* fitted) {
  if (!stream || !buffer || capacity == 0) return 0;
  // Unsigned, so a negative length from a damaged save counts as one too long for the buffer.
  uint32_t n = 0;
  ReadInt(stream, &n);
  // One place is kept for the terminator: 10 characters into a buffer of 8 keep 7, and the other 3
  // are skipped below so that the next field starts in the right place.
  size_t kept = std::min<size_t>(n, capacity - 1);
  *fitted = kept == n;
  if (stream->Read(buffer, kept) < kept) kept = 0;
  buffer[kept] = 0;
  Skip(stream, n - kept);
  return static_cast<int32_t>(kept);
}

}  // namespace

int32_t ReadString(SaveStream* stream, char* buffer, size_t capacity) {
  bool fitted = true;
  return ReadStringFitting(stream, buffer, capacity, &fitted);
}

void ReadVector3(SaveStream* stream, math::Float3* destination) { ReadValue(stream, destination); }

// The matrix and axes are taken as stored, without Rebuild. A short read leaves all of them zero,
// which is not the identity.
void ReadOrientation(SaveStream* stream, Orientation* orientation) { ReadValue(stream, orientation); }

// Only marks the stream: the unsound value stays in its destination, so a loader must ask the
// stream before using it.
bool CheckRange(SaveStream* stream, bool sound) {
  if (stream && !sound) stream->MarkOutOfRange();
  return sound;
}

namespace {

template <typename T>
void ReadValueWithin(SaveStream* stream, T* destination, T low, T high) {
  if (!stream || !destination) return;
  ReadValue(stream, destination);
  CheckRange(stream, IsWithin(*destination, low, high));
}

}  // namespace

void ReadWithin(SaveStream* stream, float* destination, float low, float high) {
  ReadValueWithin(stream, destination, low, high);
}
void ReadWithin(SaveStream* stream, int32_t* destination, int32_t low, int32_t high) {
  ReadValueWithin(stream, destination, low, high);
}
void ReadWithin(SaveStream* stream, uint32_t* destination, uint32_t low, uint32_t high) {
  ReadValueWithin(stream, destination, low, high);
}
void ReadWithin(SaveStream* stream, uint8_t* destination, uint8_t low, uint8_t high) {
  ReadValueWithin(stream, destination, low, high);
}

void ReadWithin(SaveStream* stream, math::Float3* destination, const math::Float3& low, const math::Float3& high) {
  if (!stream || !destination) return;
  ReadValue(stream, destination);
  const math::Float3& v = *destination;
  CheckRange(stream, IsWithin(v.x, low.x, high.x) && IsWithin(v.y, low.y, high.y) && IsWithin(v.z, low.z, high.z));
}

void ReadFinite(SaveStream* stream, float* destination) { ReadWithin(stream, destination, -FLT_MAX, FLT_MAX); }

void ReadFinite(SaveStream* stream, math::Float3* destination) {
  ReadWithin(stream, destination, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX});
}

void ReadFiniteOrientation(SaveStream* stream, Orientation* orientation) {
  if (!stream || !orientation) return;
  ReadOrientation(stream, orientation);
  // 116 / 4 gives 29 values. This holds only while Orientation consists of floats alone.
  float values[sizeof(Orientation) / sizeof(float)];
  std::memcpy(values, orientation, sizeof values);
  bool finite = true;
  for (float v : values) finite = finite && std::isfinite(v);
  CheckRange(stream, finite);
}

int32_t ReadStringWithin(SaveStream* stream, char* buffer, size_t capacity) {
  bool fitted = true;
  const int32_t kept = ReadStringFitting(stream, buffer, capacity, &fitted);
  // Unlike in ReadString, a string that had to be cut marks the stream; the part that fitted is
  // still returned.
  CheckRange(stream, fitted);
  return kept;
}
