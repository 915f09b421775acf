#include "render/assimp_files.h"

#include <assimp/IOStream.hpp>

#include <cstdio>
#include <cstring>

#include "platform/os/files.h"

namespace {

class GameFileStream : public Assimp::IOStream {
 public:
  explicit GameFileStream(std::FILE* file) : m_File(file) {}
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

}  // namespace

bool AssimpGameFiles::Exists(const char* file) const { return file && os::FileExists(file); }

Assimp::IOStream* AssimpGameFiles::Open(const char* file, const char* mode) {
  if (!file || (mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')))) return nullptr;
  std::FILE* stream = os::OpenFile(file, "rb");
  return stream ? new GameFileStream(stream) : nullptr;
}

void AssimpGameFiles::Close(Assimp::IOStream* stream) { delete stream; }
