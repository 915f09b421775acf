/*
 * Feeds the Assimp library from game files on disk or from one block of lent memory, for reading
 * only. GameFileImporter installs AssimpGameFiles as the importer's file handler; the importer
 * then opens its files there and gets a stream over the lent bytes or over a disk file, which
 * Close deletes. Lend has to come before the import, and its bytes must outlive every stream
 * opened on them, because only the pointer is kept. KeepLoadersFor narrows an importer to the
 * loaders for one extension.
 */
#include "render/assimp_files.h"

#include <assimp/BaseImporter.h>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/core/strings.h"
#include "platform/os/files.h"

namespace {

class GameFileStream : public Assimp::IOStream {
 public:
  explicit GameFileStream(std::FILE* file) : m_File(file) {}
  // The stream owns the file. Open creates one only for a file that did open, so the pointer is
  // not null here.
  ~GameFileStream() override { std::fclose(m_File); }

  size_t Read(void* buffer, size_t size, size_t count) override {
    return size == 0 ? 0 : std::fread(buffer, size, count, m_File);
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const int whence = origin == aiOrigin_CUR ? SEEK_CUR : origin == aiOrigin_END ? SEEK_END : SEEK_SET;
    return std::fseek(m_File, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
  }
  size_t Tell() const override {
    const long at = std::ftell(m_File);
    return at < 0 ? 0 : static_cast<size_t>(at);
  }
  size_t FileSize() const override {
    // The size is found by seeking to the end, so the position is noted and put back for the
    // caller's next read.
    const long at = std::ftell(m_File);
    std::fseek(m_File, 0, SEEK_END);
    const long size = std::ftell(m_File);
    std::fseek(m_File, at, SEEK_SET);
    return size < 0 ? 0 : static_cast<size_t>(size);
  }
  void Flush() override {}

 private:
  std::FILE* m_File;
};

// Lent bytes read as GameFileStream reads its file: whole elements counted,
// the bytes of a last partial one read too; a seek anywhere at or after the
// start, past the end as well (where reads give nothing).
class LentFileStream : public Assimp::IOStream {
 public:
  LentFileStream(const uint8_t* bytes, size_t size) : m_pBytes(bytes), m_nSize(static_cast<long>(size)) {}

  size_t Read(void* buffer, size_t size, size_t count) override {
    if (size == 0 || count == 0 || m_nAt >= m_nSize) return 0;
    // With 10 bytes left, a request for 3 elements of 4 copies all 10, moves to the end and
    // returns 2.
    const size_t n = std::min(size * count, static_cast<size_t>(m_nSize - m_nAt));
    std::memcpy(buffer, m_pBytes + m_nAt, n);
    m_nAt += static_cast<long>(n);
    return n / size;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const long from = origin == aiOrigin_CUR ? m_nAt : origin == aiOrigin_END ? m_nSize : 0;
    long to = 0;
    // A step backwards arrives as a wrapped size_t and becomes negative again in the cast: -4 from
    // the end of 100 bytes gives 96. On failure the position is unchanged.
    if (__builtin_add_overflow(from, static_cast<long>(offset), &to) || to < 0) return aiReturn_FAILURE;
    m_nAt = to;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return static_cast<size_t>(m_nAt); }
  size_t FileSize() const override { return static_cast<size_t>(m_nSize); }
  void Flush() override {}

 private:
  const uint8_t* m_pBytes;
  long m_nSize;
  long m_nAt = 0;
};

}  // namespace

bool AssimpGameFiles::Exists(const char* file) const { return file && (IsLent(file) || os::FileExists(file)); }

Assimp::IOStream* AssimpGameFiles::Open(const char* file, const char* mode) {
  // Any mode that could write is refused; a null mode counts as reading.
  if (!file || (mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')))) return nullptr;
  if (IsLent(file)) return new LentFileStream(m_pLent, m_nLent);
  std::FILE* stream = os::OpenFile(file, "rb");
  return stream ? new GameFileStream(stream) : nullptr;
}

void AssimpGameFiles::Lend(const char* file, const uint8_t* bytes, size_t size) {
  m_bLent = true;
  m_LentName = file;
  m_pLent = bytes;
  m_nLent = size;
}

void AssimpGameFiles::Forget() {
  // Streams already open hold their own pointer and are not affected.
  m_bLent = false;
  m_LentName.clear();
  m_pLent = nullptr;
  m_nLent = 0;
}

void AssimpGameFiles::Close(Assimp::IOStream* stream) { delete stream; }

// The importer takes ownership of the handler, so files is a plain pointer that must not be
// deleted here.
GameFileImporter::GameFileImporter() : importer(std::make_unique<Assimp::Importer>()), files(new AssimpGameFiles) {
  importer->SetIOHandler(files);
}

GameFileImporter::~GameFileImporter() = default;

size_t KeepLoadersFor(Assimp::Importer& importer, std::string_view extension) {
  // Counted downwards because removing a loader shifts only those after it, which have already
  // been checked.
  for (size_t i = importer.GetImporterCount(); i-- > 0;) {
    Assimp::BaseImporter* loader = importer.GetImporter(i);
    std::set<std::string> claimed;
    loader->GetExtensionList(claimed);
    // A name ending in "." + extension ends in "." + e only where "." + e does.
    const bool candidate = std::any_of(claimed.begin(), claimed.end(),
                                       [extension](const std::string& e) { return HasExtension("." + e, extension); });
    // For "xml", loaders claiming "xml" or "mesh.xml" stay.
    if (candidate) continue;
    importer.UnregisterLoader(loader);  // which leaves it to us
    delete loader;
  }
  return importer.GetImporterCount();
}

bool HasExtension(std::string_view fileName, std::string_view extension) {
  // Guards the subtraction below from wrapping. The extension is given without its dot, and case
  // is ignored: "A.OBJ" matches "obj", but "obj" alone does not.
  if (fileName.size() < extension.size() + 1) return false;
  const std::string_view tail = fileName.substr(fileName.size() - extension.size() - 1);
  return tail[0] == '.' && std::equal(tail.begin() + 1, tail.end(), extension.begin(), extension.end(), CharEqualNoCase);
}
