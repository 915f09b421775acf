#pragma once
// The file system Assimp reads through: game paths ("prefabs\models\x.x")
// resolved by the file layer, so names match without regard to case and no
// host path reaches the importer or its messages. Read-only.
#include <assimp/IOSystem.hpp>

class AssimpGameFiles : public Assimp::IOSystem {
 public:
  bool Exists(const char* file) const override;
  char getOsSeparator() const override { return '\\'; }
  // A write mode is refused (null), as is a missing file.
  Assimp::IOStream* Open(const char* file, const char* mode) override;
  void Close(Assimp::IOStream* stream) override;
};
