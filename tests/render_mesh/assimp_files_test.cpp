// The file system Assimp reads through, with the bytes of a file lent to it:
// they read, seek and tell as the file of the same bytes does, the lent name
// exists only until it is forgotten, and other names still go to the disk.
#include <gtest/gtest.h>

#include <assimp/IOStream.hpp>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/assimp_files.h"
#include "tests/support/temp_dir.h"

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
