// The file system Assimp reads through, with the bytes of a file lent to it:
// they read, seek and tell as the file of the same bytes does, the lent name
// exists only until it is forgotten, and other names still go to the disk.
// An importer left with the loaders of one extension reads its files as
// the importer of every loader does.
#include <gtest/gtest.h>

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/assimp_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_meshes.h"

namespace {

constexpr std::string_view kBytes = "0123456789abcdefghij";  // 20 bytes

const uint8_t* Bytes() { return reinterpret_cast<const uint8_t*>(kBytes.data()); }

struct Closer {
  AssimpGameFiles* files;
  void operator()(Assimp::IOStream* stream) const { files->Close(stream); }
};
using Stream = std::unique_ptr<Assimp::IOStream, Closer>;

class AssimpFiles : public testing::Test {
 protected:
  void SetUp() override { game.Write("models/on_disk.x", kBytes); }
  Stream Open(const char* name) { return Stream(files.Open(name, "rb"), Closer{&files}); }

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
  AssimpGameFiles files;
};

size_t Back(size_t n) { return static_cast<size_t>(-static_cast<long>(n)); }  // a negative offset, as Assimp passes it

}  // namespace

TEST_F(AssimpFiles, LentBytesReadSeekAndTellAsTheFileOfTheSameBytes) {
  files.Lend("models\\lent.x", Bytes(), kBytes.size());
  Stream lent = Open("models\\lent.x"), disk = Open("models\\on_disk.x");
  ASSERT_TRUE(lent && disk);
  EXPECT_EQ(lent->FileSize(), kBytes.size());
  enum Op { kRead, kSeek, kTell };
  struct Step {
    Op op;
    size_t a, b;  // read: element size, count; seek: offset, origin
  } steps[] = {
      {kRead, 1, 4},  {kTell, 0, 0},
      {kRead, 4, 3},  {kTell, 0, 0},
      {kSeek, Back(3), aiOrigin_END}, {kRead, 2, 2},  {kTell, 0, 0},  // a partial last element
      {kSeek, 100, aiOrigin_SET}, {kRead, 1, 5}, {kTell, 0, 0},      // past the end
      {kSeek, Back(200), aiOrigin_CUR}, {kTell, 0, 0},               // before the start
      {kSeek, Back(98), aiOrigin_CUR}, {kRead, 1, 1}, {kTell, 0, 0},
      {kRead, 0, 5},  {kRead, 5, 0},  {kTell, 0, 0},
      {kSeek, 0, aiOrigin_SET}, {kRead, 1, 64}, {kTell, 0, 0},       // more than there is
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    if (s.op == kRead) {
      std::vector<char> fromLent(64, '.'), fromDisk(64, '.');
      EXPECT_EQ(lent->Read(fromLent.data(), s.a, s.b), disk->Read(fromDisk.data(), s.a, s.b)) << "step " << i;
      EXPECT_EQ(fromLent, fromDisk) << "step " << i;
    } else if (s.op == kSeek) {
      const auto origin = static_cast<aiOrigin>(s.b);
      EXPECT_EQ(lent->Seek(s.a, origin), disk->Seek(s.a, origin)) << "step " << i;
    } else {
      EXPECT_EQ(lent->Tell(), disk->Tell()) << "step " << i;
    }
  }
  EXPECT_EQ(lent->FileSize(), disk->FileSize());
  EXPECT_EQ(lent->Tell(), disk->Tell()) << "the size is had without moving";
}

TEST_F(AssimpFiles, TheLentNameExistsUntilForgottenAndOtherNamesGoToTheDisk) {
  EXPECT_FALSE(files.Exists("models\\lent.x"));
  files.Lend("models\\lent.x", Bytes(), kBytes.size());
  EXPECT_TRUE(files.Exists("models\\lent.x"));
  EXPECT_TRUE(Open("models\\lent.x"));
  EXPECT_TRUE(files.Exists("models\\on_disk.x"));
  EXPECT_FALSE(files.Exists("models\\other.x"));
  EXPECT_FALSE(Open("models\\other.x"));
  EXPECT_FALSE(files.Open("models\\lent.x", "wb")) << "still read-only";
  files.Forget();
  EXPECT_FALSE(files.Exists("models\\lent.x"));
  EXPECT_FALSE(Open("models\\lent.x"));
  EXPECT_TRUE(Open("models\\on_disk.x"));
}

TEST(AssimpExtension, TheNameMustEndInADotAndTheExtensionInAnyCase) {
  const struct {
    const char* name;
    bool x;
  } cases[] = {
      {"models\\farmer.x", true}, {"models\\FARMER.X", true}, {".x", true},   {"a.b.x", true},
      {"x", false},                {"", false},                 {"a.xx", false}, {"a.fx", false},
      {"a.x.bak", false},          {"models\\x", false},        {"ax", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasExtension(c.name, "x"), c.x) << c.name;
  EXPECT_TRUE(HasExtension("mesh.ogre.xml", "ogre.xml"));
  EXPECT_FALSE(HasExtension("meshogre.xml", "ogre.xml"));
}

namespace {

// The extensions a loader claims, from its description (words split at
// spaces), lower case.
std::vector<std::string> Claimed(const aiImporterDesc* desc) {
  std::vector<std::string> words;
  std::string word;
  for (const char* c = desc->mFileExtensions;; ++c) {
    if (*c && *c != ' ') {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!*c) return words;
  }
}

std::vector<std::string> LoaderNames(const Assimp::Importer& importer) {
  std::vector<std::string> names;
  for (size_t i = 0; i < importer.GetImporterCount(); ++i) names.emplace_back(importer.GetImporterInfo(i)->mName);
  return names;
}

// What a read gives, enough to tell two scenes apart: the error string, and
// per mesh its vertices, faces and bones, the node count, the materials,
// the animations with their channels.
std::string Outcome(Assimp::Importer& importer, const char* file) {
  const aiScene* scene = importer.ReadFile(file, 0xE69E0F);
  std::string out = std::string("error \"") + importer.GetErrorString() + "\"";
  if (!scene) return out + " no scene";
  for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    out += " mesh " + std::to_string(scene->mMeshes[m]->mNumVertices) + "/" +
           std::to_string(scene->mMeshes[m]->mNumFaces) + "/" + std::to_string(scene->mMeshes[m]->mNumBones);
  size_t nodes = 0;
  std::vector<const aiNode*> open{scene->mRootNode};
  while (!open.empty()) {
    const aiNode* node = open.back();
    open.pop_back();
    if (!node) continue;
    ++nodes;
    open.insert(open.end(), node->mChildren, node->mChildren + node->mNumChildren);
  }
  out += " nodes " + std::to_string(nodes) + " materials " + std::to_string(scene->mNumMaterials);
  for (unsigned a = 0; a < scene->mNumAnimations; ++a)
    out += " animation " + std::string(scene->mAnimations[a]->mName.C_Str()) + "/" +
           std::to_string(scene->mAnimations[a]->mNumChannels);
  importer.FreeScene();
  return out;
}

}  // namespace

// The importer left with the ".x" loaders holds those of the importer of
// every loader that claim the extension, in their order, and none else.
TEST(AssimpExtension, TheKeptLoadersAreThoseThatClaimTheExtension) {
  GameFileImporter every, kept;
  EXPECT_GT(KeepLoadersFor(*kept.importer, "x"), 0u) << "Assimp reads .x files";
  std::vector<std::string> expected;
  for (size_t i = 0; i < every.importer->GetImporterCount(); ++i) {
    const std::vector<std::string> claimed = Claimed(every.importer->GetImporterInfo(i));
    if (std::find(claimed.begin(), claimed.end(), "x") != claimed.end())
      expected.emplace_back(every.importer->GetImporterInfo(i)->mName);
  }
  EXPECT_EQ(LoaderNames(*kept.importer), expected);
  EXPECT_LT(expected.size(), every.importer->GetImporterCount());
}

// Good files, damaged ones and none at all read through the kept loaders
// as through every loader: the same scene or the same error.
TEST_F(AssimpFiles, TheKeptLoadersReadAnXFileAsEveryLoaderDoes) {
  // A file cut short in its objects is left out: Assimp loses the scene
  // it built so far (a leak inside the library).
  const std::string model(testing_support::kSkinnedModelX);
  const struct {
    const char* name;
    std::string bytes;
    bool read;  // whether there is a scene
  } cases[] = {
      {"triangle", std::string(testing_support::kTriangleX), true},
      {"skinned", model, true},
      {"animation", testing_support::NeckTurnAnimationX("turn"), true},
      {"header_only", model.substr(0, 16), false},
      {"binary_junk", std::string("xof 0303bin 0032") + std::string(40, '\x07'), false},
      {"no_x_file", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false},
      {"empty", "", false},
  };
  GameFileImporter every, kept;
  KeepLoadersFor(*kept.importer, "x");
  for (const auto& c : cases) {
    const std::string file = std::string("models\\") + c.name + ".x";
    game.Write(std::string("models/") + c.name + ".x", c.bytes);
    const std::string outcome = Outcome(*every.importer, file.c_str());
    EXPECT_EQ(outcome.find("no scene") == std::string::npos, c.read) << c.name << ": " << outcome;
    EXPECT_EQ(Outcome(*kept.importer, file.c_str()), outcome) << c.name;
  }
  const char* missing = "models\\missing.x";
  EXPECT_EQ(Outcome(*kept.importer, missing), Outcome(*every.importer, missing));
}
