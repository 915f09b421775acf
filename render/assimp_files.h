#pragma once
// The file system Assimp reads through: game paths ("prefabs\models\x.x")
// resolved by the file layer, so names match without regard to case and no
// host path reaches the importer or its messages. Read-only.
#include <assimp/IOSystem.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Assimp {
class Importer;
}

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

// An importer of every loader Assimp has, reading through its own
// AssimpGameFiles.
struct GameFileImporter {
  GameFileImporter();
  ~GameFileImporter();

  std::unique_ptr<Assimp::Importer> importer;
  AssimpGameFiles* files;  // owned by the importer
};

// Drops (and deletes) every loader of the importer that cannot claim a file
// whose name ends in "." + `extension`, keeping the others in their order;
// how many are kept. For such a name the importer picks its loader as
// before: it looks only at the loaders whose extensions the name ends in,
// but it gathered the extensions of every loader, a set of strings each,
// at every read.
size_t KeepLoadersFor(Assimp::Importer& importer, std::string_view extension);

// Whether the file name ends in "." + `extension`, without regard to case
// (as the importer compares them).
bool HasExtension(std::string_view fileName, std::string_view extension);
