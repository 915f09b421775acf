// .x files that none of us wrote (Debian's assimp-testmodels): each text
// file loads, or is refused with a log line; binary and compressed files
// are refused by name. None may crash or read out of bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/mesh_mgr.h"
#include "tests/render_mesh/mesh_fixture.h"

namespace mesh_testing {
namespace {

using RealFiles = MeshTest;

constexpr const char* kFolder = "/usr/share/assimp/models/X";

// A game-folder name for a host file: letters, digits and "._-" only.
std::string GameName(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
  return name;
}

TEST_F(RealFiles, TextFilesLoadOthersAreRefusedWithALine) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(kFolder)) GTEST_SKIP() << kFolder << " is missing (assimp-testmodels)";
  StartDevice();
  size_t files = 0, loaded = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kFolder)) {
    std::string extension = entry.path().extension().string();
    if (extension != ".x" && extension != ".X") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    const std::string name = "real\\" + GameName(entry.path());
    SCOPED_TRACE(name);
    game.Write("real/" + GameName(entry.path()), text);
    ++files;
    strMesh* mesh = MeshMgr.GetMesh(name.c_str());
    const bool textFile = text.compare(8, 4, "txt ") == 0;
    if (!textFile) {
      EXPECT_EQ(mesh, nullptr);
      EXPECT_TRUE(Logged("ReadMeshFromXFile: binary and compressed .x files are not read: " + name));
      continue;
    }
    if (!mesh) {
      const std::vector<std::string> log = Log();
      ADD_FAILURE() << "not loaded; the log ends: " << log[log.size() - 3] << " | " << log[log.size() - 2] << " | "
                    << log.back();
      continue;
    }
    ++loaded;
    EXPECT_GT(mesh->dwSubsets, 0);
    EXPECT_GT(mesh->dwVertices, 0);
    EXPECT_NE(mesh->pVB, nullptr);
  }
  EXPECT_GT(files, 0u);
  EXPECT_GT(loaded, 0u);
}

}  // namespace
}  // namespace mesh_testing
