// The terrain file "data\terrain\%s.bin": settings, the vertex grid, the
// sector records (read past), the second colours and the normals. No size
// in it is trusted: every block must fit in what is left of the file before
// anything is allocated for it.
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "platform/os/files.h"
#include "render/renderer.h"
#include "world/terrain.h"

namespace {

// A vertex farther out than this along an axis lies in no world; with such
// values (or with a value that is not a number) the sector bounds overflow.
constexpr float kFarthestCoordinate = 1.0e6f;

// The file's bytes not yet read: each block takes its size first.
class FileBlocks {
 public:
  FileBlocks(SaveStream* stream, uint64_t size) : m_pStream(stream), m_Left(size) {}
  bool Take(uint64_t bytes) {
    if (bytes > m_Left) return false;
    m_Left -= bytes;
    return true;
  }
  // Reads past bytes the terrain does not keep.
  void Skip(uint64_t bytes) {
    uint8_t scratch[4096];
    while (bytes) {
      const size_t n = bytes < sizeof scratch ? static_cast<size_t>(bytes) : sizeof scratch;
      ReadBytes(m_pStream, scratch, n);
      bytes -= n;
    }
  }
  SaveStream* Stream() const { return m_pStream; }

 private:
  SaveStream* m_pStream;
  uint64_t m_Left;
};

void ReadSettings(SaveStream* s, TerrainSettings* t) {
  ReadInt(s, &t->nValue0);
  ReadInt(s, &t->fValue4);
  ReadInt(s, &t->fValue8);
  ReadInt(s, &t->fValue12);
  ReadInt(s, &t->fSpacing);
  ReadByte(s, &t->bValue20);
  ReadBytes(s, t->padding21, sizeof t->padding21);
  ReadInt(s, &t->nValue24);
  ReadInt(s, &t->nValue28);
  ReadBytes(s, t->szTexture1, sizeof t->szTexture1);
  ReadInt(s, &t->fValue288);
  ReadBytes(s, t->szTexture2, sizeof t->szTexture2);
  ReadBytes(s, t->szTexture3, sizeof t->szTexture3);
  ReadBytes(s, t->szTexture4, sizeof t->szTexture4);
  for (float& value : t->fValues1060) ReadInt(s, &value);
  ReadInt(s, &t->fValue1076);
  ReadInt(s, &t->fValue1080);
  ReadBytes(s, t->szName, sizeof t->szName);
  // Kept texts end within their fields whatever the file holds.
  for (char* text : {t->szTexture1, t->szTexture2, t->szTexture3, t->szTexture4}) text[255] = 0;
  t->szName[sizeof t->szName - 1] = 0;
}

bool IsWorldCoordinate(float value) { return std::fabs(value) <= kFarthestCoordinate; }  // false for NaN

// An array of `count` elements, or null (with the log line) when it cannot
// be allocated or a test has it fail.
template <typename T>
std::unique_ptr<T[]> AllocateArray(size_t count, bool failing, const char* name) {
  std::unique_ptr<T[]> array(failing ? nullptr : new (std::nothrow) T[count]);
  if (!array) Console.PrintStr2("FAILED to allocate ETerrain ", name);
  return array;
}

// Reads `count` vectors into the array, or past them when it is absent;
// false when one of them lies outside any world.
bool ReadVectors(FileBlocks& file, math::Float3* array, size_t count) {
  if (!array) {
    file.Skip(count * 12);
    return true;
  }
  bool inWorld = true;
  for (size_t i = 0; i < count; ++i) {
    ReadVector3(file.Stream(), &array[i]);
    inWorld = inWorld && IsWorldCoordinate(array[i].x) && IsWorldCoordinate(array[i].y) &&
              IsWorldCoordinate(array[i].z);
  }
  return inWorld;
}

void ReadWords(FileBlocks& file, uint32_t* array, size_t count) {
  if (!array) {
    file.Skip(count * 4);
    return;
  }
  for (size_t i = 0; i < count; ++i) ReadInt(file.Stream(), &array[i]);
}

}  // namespace

bool ETerrain::LoadTerrainFile() {
  const std::string path = std::string("data\\terrain\\") + m_szName + ".bin";
  uint64_t size = 0;
  std::unique_ptr<SaveStream> stream = SaveStream::Open(path, "rb");
  if (!stream || !os::GetFileSize(path, size) || !ReadTerrainFile(stream.get(), size)) {
    FreeData();
    Console.PrintStr2("Failed to load terrain ", m_szName);
    return false;
  }
  stream.reset();
  Renderer.SetTerrainName(m_szName);
  Renderer.ReadTerrainTextures();
  CreateSectors();
  m_iRebuildResult = 1;  // a world just loaded, settled at world frame 44
  m_bWorldSettled = false;
  return true;
}

// Reads into locals, kept only once the whole file has fitted.
bool ETerrain::ReadTerrainFile(SaveStream* stream, uint64_t size) {
  FileBlocks file(stream, size);
  TerrainSettings settings;
  uint32_t width = 0, length = m_dwLength;
  if (!file.Take(sizeof(TerrainSettings) + 4)) return false;
  ReadSettings(stream, &settings);
  ReadInt(stream, &width);

  const TerrainFaults::Array failing = m_Faults.failingArray;
  m_Faults.failingArray = TerrainFaults::Array::None;
  uint64_t vertices = 0;
  std::unique_ptr<math::Float3[]> positions, normals;
  std::unique_ptr<uint32_t[]> colours, colours2;
  if (width) {
    if (!file.Take(4)) return false;
    ReadInt(stream, &length);
    // Larger grids do not fit the physics world; their products could
    // also overflow the sizes below.
    if (width > kLargestSide || length > kLargestSide) return false;
    vertices = uint64_t{width} * length;
    if (!file.Take(vertices * (12 + 4 + 4))) return false;
    positions = AllocateArray<math::Float3>(vertices, failing == TerrainFaults::Array::Positions, "m_vPos");
    if (!ReadVectors(file, positions.get(), vertices)) return false;
    colours = AllocateArray<uint32_t>(vertices, failing == TerrainFaults::Array::Colours, "m_dwColour");
    ReadWords(file, colours.get(), vertices);
    file.Skip(vertices * 4);  // m_fSpikes
  } else {
    Console.Print("!m_dwWidth");
  }

  uint32_t sectors = 0;
  if (!file.Take(4)) return false;
  ReadInt(stream, &sectors);
  for (uint32_t i = 0; i < sectors; ++i) {
    uint32_t flag = 0;
    if (!file.Take(4)) return false;
    ReadInt(stream, &flag);
    if (!flag) continue;
    if (!file.Take(kSectorRecordBytes)) return false;
    file.Skip(kSectorRecordBytes);
  }

  if (width) {
    if (!file.Take(vertices * (4 + 12) + 4)) return false;
    colours2 = AllocateArray<uint32_t>(vertices, failing == TerrainFaults::Array::Colours2, "m_dwColour2");
    ReadWords(file, colours2.get(), vertices);
    file.Skip(4);
    normals = AllocateArray<math::Float3>(vertices, failing == TerrainFaults::Array::Normals, "m_vNormal");
    ReadVectors(file, normals.get(), vertices);  // directions bound nothing: any is kept
  }
  if (stream->ShortRead()) return false;

  m_Settings = settings;
  m_dwWidth = width;
  m_dwLength = length;
  m_dwFileSectors = sectors;
  m_vPos = std::move(positions);
  m_vNormal = std::move(normals);
  m_dwColour = std::move(colours);
  m_dwColour2 = std::move(colours2);
  return true;
}
