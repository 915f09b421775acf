#pragma once
// The file system Assimp reads through: game paths ("prefabs\models\x.x")
// resolved by the file layer, so names match without regard to case and no
// host path reaches the importer or its messages. Read-only.
#include <assimp/IOSystem.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

class AssimpGameFiles : public Assimp::IOSystem {
 public:
  bool Exists(const char* file) const override;
  char getOsSeparator() const override { return '\\'; }
  // A write mode is refused (null), as is a missing file.
  Assimp::IOStream* Open(const char* file, const char* mode) override;
  void Close(Assimp::IOStream* stream) override;

  // The bytes of a file the caller has read whole: until Forget, the file
  // of that name exists and is read from them, as from the file itself.
  // Every model is read whole before Assimp reads it; opened and read a
  // second time, it cost its path's lookup and the reads and seeks again.
  void Lend(const char* file, const uint8_t* bytes, size_t size);
  void Forget();

 private:
  bool IsLent(const char* file) const { return m_bLent && m_LentName == file; }

  bool m_bLent = false;
  std::string m_LentName;
  const uint8_t* m_pLent = nullptr;
  size_t m_nLent = 0;
};
