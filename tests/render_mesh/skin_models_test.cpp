// The skinned-mesh manager: models read through Assimp (skeleton, textures
// by material, vertices with their bone slots, buffers, sockets), the
// refusals, the animation files with their descriptions and the bone-name
// substitutes, and the lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "render/skin_mesh_mgr.h"
#include "tests/render_mesh/skin_fixture.h"

namespace mesh_testing {
namespace {

using SkinModels = SkinTest;

// A flat skeleton of `bones` frames under "Root", each carrying one
// triangle of the mesh, the triangles in `materials` materials of their
// own texture ("t0.dds", "t1.dds", ...).
std::string GeneratedModel(int bones, int materials) {
  // The text is built from the top down: named materials first, then Root, which stays open until
  // the last line so that the bone frames and the mesh become its children. The test of damaged
  // counts looks for exact pieces of this text, spaces and line ends included, so a change of
  // layout here must be carried over there.
  std::string x = "xof 0303txt 0032\n";
  for (int m = 0; m < materials; ++m)
    x += "Material M" + std::to_string(m) + " {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n"
         " TextureFilename {\n  \"t" + std::to_string(m) + ".dds\";\n }\n}\n";
  const std::string identity = "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n";
  x += "Frame Root {\n FrameTransformMatrix {\n  " + identity + " }\n";
  for (int b = 0; b < bones; ++b)
    x += " Frame B" + std::to_string(b) + " {\n  FrameTransformMatrix {\n   " + identity + "  }\n }\n";
  // Both counts have to be covered: each bone needs a triangle to weigh on and each material a
  // triangle to be used by. One bone and 257 materials give 257 triangles, of which just the first
  // is weighted.
  const int triangles = std::max(bones, materials);
  x += " Mesh Body {\n  " + std::to_string(3 * triangles) + ";\n";
  // Triangles share no corners, so triangle t owns vertices 3t to 3t+2. It stands in the plane x =
  // t with corners (t,0,0), (t,1,0) and (t,0,1). The last corner of the last triangle ends the
  // list with a semicolon where the others have a comma.
  for (int t = 0; t < triangles; ++t)
    for (int c = 0; c < 3; ++c)
      x += "  " + std::to_string(t) + ".0;" + std::to_string(c == 1) + ".0;" + std::to_string(c == 2) + ".0;" +
           (t + 1 == triangles && c == 2 ? ";\n" : ",\n");
  x += "  " + std::to_string(triangles) + ";\n";
  for (int t = 0; t < triangles; ++t)
    x += "  3;" + std::to_string(3 * t) + "," + std::to_string(3 * t + 1) + "," + std::to_string(3 * t + 2) + ";" +
         (t + 1 == triangles ? ";\n" : ",\n");
  x += "  MeshMaterialList {\n   " + std::to_string(materials) + ";\n   " + std::to_string(triangles) + ";\n";
  // Materials are dealt out in turn: with two materials, triangle 0 takes M0 and triangle 1 takes
  // M1. Since there are at least as many triangles as materials, none is left unused.
  for (int t = 0; t < triangles; ++t)
    x += "   " + std::to_string(t % materials) + (t + 1 == triangles ? ";\n" : ",\n");
  for (int m = 0; m < materials; ++m) x += "   { M" + std::to_string(m) + " }\n";
  x += "  }\n";
  // Bone b holds the three corners of triangle b at full weight. There are never fewer triangles
  // than bones, so these indices stay inside the vertex list. The offset is the identity, as are
  // the frames' own transforms.
  for (int b = 0; b < bones; ++b)
    x += "  SkinWeights {\n   \"B" + std::to_string(b) + "\";\n   3;\n   " + std::to_string(3 * b) + "," +
         std::to_string(3 * b + 1) + "," + std::to_string(3 * b + 2) + ";\n   1.0,1.0,1.0;\n"
         "   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n  }\n";
  // Closes the mesh and then Root.
  return x + " }\n}\n";
}

// Replaces each occurrence, going on after the inserted text, so a replacement that contains the
// searched text is not matched again. Text without a match comes back unchanged, which is why a
// caller that depends on the change has to check for the match itself. The searched text must not
// be empty, as the loop would then not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(SkinModels, ATwoBoneModelLoadsWithItsBonesTexturesAndVertexBoneSlots) {
  strSkinMesh* model = SkinMeshMgr.GetModel("models\\farmer.x");
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->bAnimation);
  StrBone* hips = SkinMeshMgr.FindBone(model, "Hips", false);
  // Asked for with its prefix, the bone is found under its stripped name, so callers may use
  // either spelling.
  StrBone* neck = SkinMeshMgr.FindBone(model, "mixamorig_Neck", false);
  ASSERT_TRUE(hips && neck) << "the prefix is stripped from the node names";
  EXPECT_STREQ(neck->szName, "Neck");
  EXPECT_EQ(model->nNeck, neck->nIndex);
  EXPECT_EQ(neck->pParent, hips);
  EXPECT_EQ(model->nLeftEye, kNoBone);
  EXPECT_STREQ(model->bones[0]->szName, "Root") << "bone 0 is the root node";
  // Both bones carry their offsets: the inverse of their bind places.
  EXPECT_TRUE(hips->bHasOffset && neck->bHasOffset);
  // Translations sit in row 3 of the matrix, so m[3][1] is the height. The hips are bound at
  // height 1 and the neck at 1.5, both measured from the model's origin and not from the parent,
  // and the offsets carry the same heights negated.
  EXPECT_FLOAT_EQ(hips->mOffset.m[3][1], -1.0f);
  EXPECT_FLOAT_EQ(neck->mOffset.m[3][1], -1.5f);
  EXPECT_FLOAT_EQ(neck->mSkinning.m[3][1], 1.5f) << "the bind global transform";

  EXPECT_EQ(model->textureNames, std::vector<std::string>{"skin.dds"});
  ASSERT_EQ(model->meshes.size(), 1u);
  EXPECT_STREQ(model->MeshTexture(0), "skin.dds");
  const strSkinMeshPart& part = model->meshes[0];
  ASSERT_EQ(part.vertices.size(), 4u);
  EXPECT_EQ(part.indices.size(), 6u);
  for (const SkinVertex& v : part.vertices) {
    // The lower corners hang on the hips, the upper ones on the neck.
    const uint32_t expected = v.position[1] < 1.5f ? hips->nIndex : neck->nIndex;
    // A blend index is the bone's number in the model's own bones list, the same as nIndex, and
    // the strongest bone of these vertices sits in slot 0.
    EXPECT_EQ(v.blendIndices[0], expected) << v.position[1];
    EXPECT_FLOAT_EQ(v.blendWeights[0], 1.0f);
    EXPECT_EQ(v.blendWeights[1] + v.blendWeights[2] + v.blendWeights[3], 0.0f);
    EXPECT_FLOAT_EQ(v.normal[2], -1.0f);
  }
  // The vertex buffer must hold the same bytes as the vertices kept in the part, so the two can be
  // compared whole; the size check comes first because memcmp reads that many bytes from both.
  const std::vector<uint8_t> bytes = BufferBytes(part.pVB);
  ASSERT_EQ(bytes.size(), 4 * sizeof(SkinVertex));
  EXPECT_EQ(std::memcmp(bytes.data(), part.vertices.data(), bytes.size()), 0);
  EXPECT_EQ(BufferBytes(part.pIB).size(), 6 * sizeof(uint32_t));

  // Lookups ignore case, and a second GetModel hands back the record of the first. FindModel finds
  // that record too; for a model that was refused it gives null.
  EXPECT_EQ(SkinMeshMgr.GetModel("MODELS\\Farmer.X"), model) << "read once";
  EXPECT_EQ(SkinMeshMgr.FindModel("models\\farmer.x"), model);
}

// The file layer resolves game paths without regard to case, so Assimp
// finds a file whose folder and name are spelled otherwise on the disk.
TEST_F(SkinModels, GamePathsFindFilesWhateverTheirCaseOnTheDisk) {
  game.Write("Prefabs/People/Farmer_Two.X", testing_support::kSkinnedModelX);
  EXPECT_NE(SkinMeshMgr.GetModel("prefabs\\people\\farmer_two.x"), nullptr);
  EXPECT_EQ(SkinMeshMgr.GetModel("prefabs\\people\\nobody.x"), nullptr);
  // A failed read leaves two lines: the manager's own with the game path, then the reason Assimp
  // gives.
  EXPECT_TRUE(Logged("FAILED to read prefabs\\people\\nobody.x"));
  EXPECT_TRUE(Logged("Unable to open file \"prefabs\\people\\nobody.x\"."));
}

// A model is read by the loader its name's extension picks, whatever the
// case of the extension: an .x file by the .x loader (which refuses another
// format's text), a file of another format by its own; where no loader
// claims the extension, the one that knows the file's first bytes reads it.
TEST_F(SkinModels, EveryFormatAssimpReadsIsReadByItsExtension) {
  const std::string triangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const struct {
    const char* disk;
    const char* game;
    std::string bytes;
    size_t vertices;  // of the one mesh; 0: refused
  } cases[] = {
      {"models/upper.X", "models\\upper.X", std::string(testing_support::kTriangleX), 3},
      {"models/triangle.obj", "models\\triangle.obj", triangleObj, 3},
      {"models/obj_text.x", "models\\obj_text.x", triangleObj, 0},
      {"models/triangle.unknown", "models\\triangle.unknown", triangleObj, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game);
    game.Write(c.disk, c.bytes);
    const strSkinMesh* model = SkinMeshMgr.GetModel(c.game);
    // The refused case holds the same text that loads under the .obj and .unknown names, so it is
    // the .x extension that decides here and not the content.
    if (c.vertices == 0) {
      EXPECT_EQ(model, nullptr);
      EXPECT_TRUE(Logged(std::string("FAILED to read ") + c.game));
      continue;
    }
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshes.size(), 1u);
    EXPECT_EQ(model->meshes[0].vertices.size(), c.vertices);
    EXPECT_EQ(model->meshes[0].indices.size(), 3u);
  }
}

// A material without a texture before the textured one: the names list
// leaves it out, and each mesh still finds the texture of its own material.
TEST_F(SkinModels, EachMeshTakesTheTextureOfItsOwnMaterial) {
  // Two triangles, the first in M0 and the second in M1, give one mesh for each material. Taking
  // the texture block out of M0 leaves a material that is valid but has no texture.
  std::string x = GeneratedModel(1, 2);
  x = Replaced(x, " TextureFilename {\n  \"t0.dds\";\n }\n", "");
  game.Write("models/two.x", x);
  strSkinMesh* model = SkinMeshMgr.GetModel("models\\two.x");
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(Logged("Skinmesh models\\two.x FAILED to get texture for material 0"));
  // The list has one name, so the texture of material 1 is entry 0: a material number cannot be
  // used directly as an index into textureNames.
  EXPECT_EQ(model->textureNames, std::vector<std::string>{"t1.dds"});
  ASSERT_EQ(model->meshes.size(), 2u);
  // The order of the meshes is not assumed; each is judged by its own nMaterial. A mesh without a
  // texture gives an empty string, not null.
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_STREQ(model->MeshTexture(i), model->meshes[i].nMaterial == 1 ? "t1.dds" : "") << i;
}

TEST_F(SkinModels, MeshesWithoutBonesHangOnTheBoneOfTheirNode) {
  game.Write("models/box.x", testing_support::kTriangleX);
  strSkinMesh* model = SkinMeshMgr.GetModel("models\\box.x");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->meshes.size(), 1u);
  // The model has a single mesh, so the first bone with a mesh in its list is the one that holds
  // it.
  uint32_t holder = 0;
  for (const auto& bone : model->bones)
    if (!bone->meshes.empty()) {
      holder = bone->nIndex;
      break;
    }
  for (const SkinVertex& v : model->meshes[0].vertices) {
    EXPECT_EQ(v.blendIndices[0], holder);
    EXPECT_EQ(v.blendWeights[0], 1.0f);
  }
  // Missing normals and texture coordinates are logged as errors, yet the model still loads.
  EXPECT_TRUE(Logged("ERROR - models\\box.x - no vertex normals!"));
  EXPECT_TRUE(Logged("ERROR - models\\box.x - no texture coords!"));
}

// A damaged count is refused before Assimp sizes a table by it (a face
// count of 2,375,000,000 asked for 57 GB): the file's line, then which
// count cannot fit in the bytes that follow it.
TEST_F(SkinModels, CountsThatCannotFitInTheFileAreRefusedBeforeAssimp) {
  struct Case {
    const char* name;  // also the file's name
    bool animation;
    std::string from, to;  // the damage, around the count
    std::string count;
    std::string line;  // what is logged, before " in <bytes left> bytes"
  };
  // Two bones and one material make two triangles and six vertices, which are the counts quoted in
  // the cases below.
  const std::string model = GeneratedModel(2, 1);
  const std::string animation = testing_support::NeckTurnAnimationX("turn");
  // Each searched text takes in the lines around its count, because a bare "2;" or "3;" would
  // match in several places and Replaced changes all of them. The count field is the number as
  // written in the file and the line field holds the number as logged; they differ for -1, which
  // wraps to 4294967295 in 32 bits.
  const Case cases[] = {
      {"vertices", false, " Mesh Body {\n  6;", " Mesh Body {\n  2375000000;", "2375000000",
       "Mesh declares 2375000000 vertices"},
      {"faces", false, "  2;\n  3;0,1,2;", "  2375000000;\n  3;0,1,2;", "2375000000", "Mesh declares 2375000000 faces"},
      {"face_indices", false, "  3;0,1,2;", "  4000000000;0,1,2;", "4000000000",
       "Mesh declares 4000000000 face indices"},
      {"material_indices", false, "MeshMaterialList {\n   1;\n   2;", "MeshMaterialList {\n   1;\n   3000000000;",
       "3000000000", "MeshMaterialList declares 3000000000 material indices"},
      // Assimp reads a minus sign as a count wrapped round.
      {"weights", false, "\"B0\";\n   3;", "\"B0\";\n   -1;", "-1", "SkinWeights declares 4294967295 weights"},
      {"keys", true, "   0;\n   2;\n   0;4;", "   0;\n   2375000000;\n   0;4;", "2375000000",
       "AnimationKey declares 2375000000 keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& original = c.animation ? animation : model;
    // Without a match Replaced would return the file undamaged, and the case would fail further
    // down for a misleading reason.
    ASSERT_NE(original.find(c.from), std::string::npos);
    const std::string damaged = Replaced(original, c.from, c.to);
    const std::string folder = c.animation ? "prefabs\\models\\animations\\" : "models\\";
    const std::string file = folder + c.name + ".x";
    game.Write((c.animation ? "prefabs/models/animations/" : "models/") + std::string(c.name) + ".x", damaged);
    if (c.animation) {
      // Here the refusal is seen through FindAnimation, which goes by the name of the clip inside
      // the file, "turn", and not by the file's name.
      SkinMeshMgr.ReadAnimationFile(file.c_str());
      EXPECT_EQ(SkinMeshMgr.FindAnimation("turn"), nullptr);
    } else {
      EXPECT_EQ(SkinMeshMgr.GetModel(file.c_str()), nullptr);
    }
    // The logged number of bytes runs from just after the last digit of the count to the end of
    // the file. For the face indices the replacement starts with two spaces and a ten-digit count,
    // so the count ends 12 bytes after the start of the replaced text, and the semicolon is the
    // first byte counted.
    const size_t countEnd = damaged.find(c.to) + c.to.find(c.count) + c.count.size();
    EXPECT_TRUE(Logged("FAILED to read " + file));
    EXPECT_TRUE(Logged(c.line + " in " + std::to_string(damaged.size() - countEnd) + " bytes"));
  }
  // The same files undamaged load.
  game.Write("models/whole.x", model);
  // Loading the undamaged texts shows that the refusals above come from the damage and not from
  // the generator.
  EXPECT_NE(SkinMeshMgr.GetModel("models\\whole.x"), nullptr);
  WriteAnimation("turn", animation);
  SkinMeshMgr.ReadAnimationFile("prefabs\\models\\animations\\turn.x");
  EXPECT_NE(SkinMeshMgr.FindAnimation("turn"), nullptr);
}

// Past the record's tables a model is refused: 257 meshes, 129 bones.
TEST_F(SkinModels, ModelsBeyondTheTablesAreRefused) {
  // 257 triangles, each in a material of its own, are split into 257 meshes, one past the limit.
  // The skeleton is small, so the bone limit plays no part.
  game.Write("models/meshes.x", GeneratedModel(1, 257));
  EXPECT_EQ(SkinMeshMgr.GetModel("models\\meshes.x"), nullptr);
  EXPECT_TRUE(Logged("ERROR: models\\meshes.x - 257 meshes, more than 256!"));

  game.Write("models/bones.x", GeneratedModel(128, 1));  // the root and 128 frames
  EXPECT_EQ(SkinMeshMgr.GetModel("models\\bones.x"), nullptr);
  EXPECT_TRUE(Logged("MAX_BONES EXCEEDED!"));
  EXPECT_TRUE(Logged("ERROR: models\\bones.x - more than 128 bones!"));
  EXPECT_EQ(SkinMeshMgr.FindModel("models\\bones.x"), nullptr) << "no record is left behind";

  game.Write("models/full.x", GeneratedModel(126, 1));  // 127 nodes and the mesh's frame
  strSkinMesh* full = SkinMeshMgr.GetModel("models\\full.x");
  ASSERT_NE(full, nullptr);
  EXPECT_LE(full->bones.size(), static_cast<size_t>(MAX_BONES));
  // Slots without weight must hold a valid bone number too, so all four are checked and not just
  // the first.
  for (const SkinVertex& v : full->meshes[0].vertices)
    for (int s = 0; s < 4; ++s) EXPECT_LT(v.blendIndices[s], full->bones.size());
}

TEST_F(SkinModels, AFileWrittenAnewBetweenReadsIsReadAsItIsNow) {
  // Assimp reads the bytes the count look read: each read takes the file as
  // it is then, not as an earlier read found it.
  game.Write("models/changing.x", GeneratedModel(2, 1));
  const strSkinMesh* two = SkinMeshMgr.GetModel("models\\changing.x");
  ASSERT_NE(two, nullptr);
  // The count is copied now because FreeAll drops the records, after which the pointer must not be
  // used.
  const size_t twoBones = two->bones.size();
  // Without this the next GetModel would return the record already held and never look at the new
  // file.
  SkinMeshMgr.FreeAll();
  game.Write("models/changing.x", GeneratedModel(5, 1));
  const strSkinMesh* five = SkinMeshMgr.GetModel("models\\changing.x");
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->bones.size(), twoBones + 3) << "three frames more";
  SkinMeshMgr.FreeAll();
  // A mesh that declares 99999999 vertices and holds none of them, so the count cannot fit in what
  // follows.
  game.Write("models/changing.x", "xof 0303txt 0032\nMesh {\n 99999999;\n}\n");
  EXPECT_EQ(SkinMeshMgr.GetModel("models\\changing.x"), nullptr);
  // No FreeAll stands before this read: a refused name is not remembered, so the repaired file
  // loads at once.
  game.Write("models/changing.x", GeneratedModel(1, 1));
  EXPECT_NE(SkinMeshMgr.GetModel("models\\changing.x"), nullptr) << "after a refusal";
}

// The count look keeps the last bytes it passed and looks again at any
// others: the same bytes under another name load, and one byte changed in
// place, the length the same, is refused again.
TEST_F(SkinModels, TheCountLookSeesAByteChangedAfterItPassedTheFile) {
  const std::string model = GeneratedModel(2, 1);
  game.Write("models/kept.x", model);
  game.Write("models/twin.x", model);
  ASSERT_NE(SkinMeshMgr.GetModel("models\\kept.x"), nullptr);
  EXPECT_NE(SkinMeshMgr.GetModel("models\\twin.x"), nullptr);
  SkinMeshMgr.FreeAll();
  // The face now names vertex 9 while the mesh has vertices 0 to 5. The digit changes but the
  // length does not, so a check that compared sizes alone would miss it.
  const std::string damaged = Replaced(model, "  3;0,1,2;", "  3;0,1,9;");
  ASSERT_EQ(damaged.size(), model.size());
  game.Write("models/kept.x", damaged);
  EXPECT_EQ(SkinMeshMgr.GetModel("models\\kept.x"), nullptr);
  EXPECT_TRUE(Logged("Mesh indexes vertex 9 of 6"));
  EXPECT_NE(SkinMeshMgr.GetModel("models\\twin.x"), nullptr) << "the bytes passed before, looked at again";
}

TEST_F(SkinModels, SocketsComeFromTheModelFoldersSocketsFile) {
  // A line holds the socket's name, its bone, the offset and the angles. Both kinds of line end
  // occur, along with an empty line and a bone the model does not have. With "hand" there are 65
  // valid lines, one more than the 64 slots.
  std::string sockets = "hand Neck 0 0.1 0 10 20 30\r\n\r\nghost Tail 0 0 0 0 0 0\r\n";
  for (int i = 0; i < 64; ++i) sockets += "s" + std::to_string(i) + " mixamorig_Hips 0 0 0 0 0 0\n";
  game.Write("models/sockets.txt", sockets);
  strSkinMesh* model = SkinMeshMgr.GetModel("models\\farmer.x");
  ASSERT_NE(model, nullptr);
  const StrSkinSocket& hand = model->sockets[0];
  EXPECT_TRUE(hand.bUsed);
  EXPECT_STREQ(hand.szName, "hand");
  EXPECT_STREQ(hand.pBone->szName, "Neck");
  EXPECT_FLOAT_EQ(hand.offset.y, 0.1f);
  EXPECT_FLOAT_EQ(hand.angles.z, 30.0f);
  EXPECT_TRUE(Logged("LoadSockets: Cannot find bone Tail for models\\farmer.x"));
  EXPECT_STREQ(model->sockets[1].szName, "s0") << "the unknown bone's line took no slot";
  // "hand" has slot 0 and s0 to s62 fill slots 1 to 63, so s63 is the line that finds no room and
  // is logged.
  EXPECT_STREQ(model->sockets[63].szName, "s62");
  EXPECT_TRUE(Logged("MAX_SKINMESH_SOCKETS EXCEEDED for models\\farmer.x"));
}

TEST_F(SkinModels, AnimationFilesAreReadFromTheirFolder) {
  WriteAnimation("turn", testing_support::NeckTurnAnimationX("turn"));
  WriteAnimation("Shrug", testing_support::NeckTurnAnimationX("shrug"));
  game.Write("prefabs/models/animations/notes.txt", "not an animation");
  // The folder's own name ends in .x, so the extension alone does not make an entry an animation
  // file.
  game.Write("prefabs/models/animations/folder.x/inside.x", testing_support::NeckTurnAnimationX("inside"));
  PreLoad();
  EXPECT_TRUE(Logged("Cannot find node_substitutes.txt script!"));
  const strSkinMesh* turn = SkinMeshMgr.FindAnimation("TURN");
  ASSERT_NE(turn, nullptr);
  EXPECT_TRUE(turn->bAnimation);
  EXPECT_STREQ(turn->szFileName, "prefabs\\models\\animations\\turn.x");
  EXPECT_EQ(turn->dDuration, 30.0);
  EXPECT_EQ(turn->dTicksPerSecond, 30.0);
  // The length is in seconds: 30 ticks at 30 ticks a second.
  EXPECT_FLOAT_EQ(turn->fLength, 1.0f);
  EXPECT_FALSE(turn->bReversed);
  ASSERT_EQ(turn->channels.size(), 1u);
  const StrAnimChannel& channel = turn->channels[0];
  EXPECT_STREQ(channel.szNodeName, "Neck");
  ASSERT_EQ(channel.rotations.size(), 2u);
  EXPECT_EQ(channel.rotations[0].time, 0.0);
  // The duration is 30 ticks, so the last key lands on 30 - 1 = 29.
  EXPECT_EQ(channel.rotations[1].time, 29.0) << "the last key moves to the duration less one tick";
  EXPECT_TRUE(QuaternionNear(channel.rotations[1].value, NeckKey(1)));
  EXPECT_NE(SkinMeshMgr.FindAnimation("shrug"), nullptr);
  EXPECT_EQ(SkinMeshMgr.FindAnimation("inside"), nullptr) << "folders are not read";
  EXPECT_EQ(SkinMeshMgr.FindAnimation(""), nullptr);

  // Reading a file whose animation is already held stops early with a console line in Polish,
  // saying that an existing mesh with the animation was found.
  SkinMeshMgr.ReadAnimationFile("prefabs\\models\\animations\\turn.x");
  EXPECT_STREQ(Console.GetLine(0), "Znaleziono istniejacy mesh z animacja: exit.");
  SkinMeshMgr.FreeAll();
  EXPECT_EQ(SkinMeshMgr.FindAnimation("turn"), nullptr);
}

// What an animation record holds: its name, times, skeleton and keys.
std::string AnimationSummary(const strSkinMesh* record) {
  if (!record) return "none";
  // The file name is left out so that the same clip read from different files gives equal text.
  // Numbers go through std::to_string, so they are compared to six decimals.
  std::string out = std::string(record->szName) + " " + std::to_string(record->dDuration) + " " +
                    std::to_string(record->dTicksPerSecond) + " " + std::to_string(record->fLength) + " bones";
  for (const auto& bone : record->bones) out += " " + std::string(bone->szName);
  // Walks one list of keys; the second argument turns a key's value into floats, which lets
  // positions, rotations and scalings share the loop.
  const auto keys = [&out](const auto& list, auto values) {
    for (const auto& key : list) {
      out += " " + std::to_string(key.time) + ":";
      for (float v : values(key.value)) out += std::to_string(v) + ",";
    }
  };
  const auto float3 = [](const math::Float3& v) { return std::vector<float>{v.x, v.y, v.z}; };
  for (const StrAnimChannel& c : record->channels) {
    out += " channel " + std::string(c.szNodeName) + "/" + std::to_string(c.nBone);
    keys(c.positions, float3);
    keys(c.rotations, [](const math::Quaternion& q) { return std::vector<float>{q.x, q.y, q.z, q.w}; });
    keys(c.scalings, float3);
  }
  return out;
}

// A model file read again as an animation file gives what a read of the
// animation file alone gives; one of other bytes is read as itself.
TEST_F(SkinModels, AModelReadAgainAsAnAnimationFileIsReadAsItIsNow) {
  const std::string turn = testing_support::NeckTurnAnimationX("turn");
  const std::string still(testing_support::kSkinnedModelX);  // no animation
  WriteAnimation("alone", turn);
  SkinMeshMgr.ReadAnimationFile("prefabs\\models\\animations\\alone.x");
  const std::string alone = AnimationSummary(SkinMeshMgr.FindAnimation("turn"));
  // Had the reference been "none", a case that expects the clip could pass without one.
  ASSERT_NE(alone, "none");
  SkinMeshMgr.FreeAll();
  const struct {
    const char* name;
    std::string model, animation;
    bool found;
  } cases[] = {
      {"same_bytes", turn, turn, true},
      {"model_without_animation", still, turn, true},
      {"animation_without_animation", turn, still, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game.Write(std::string("models/") + c.name + ".x", c.model);
    WriteAnimation(c.name, c.animation);
    const std::string animation = std::string("prefabs\\models\\animations\\") + c.name + ".x";
    // The model is read first so that the animation read comes straight after a read of the same
    // bytes, or of others, under a different name.
    ASSERT_NE(SkinMeshMgr.GetModel((std::string("models\\") + c.name + ".x").c_str()), nullptr);
    SkinMeshMgr.ReadAnimationFile(animation.c_str());
    EXPECT_EQ(AnimationSummary(SkinMeshMgr.FindAnimation("turn")), c.found ? alone : "none");
    // The error must be logged exactly when the clip is missing. The line contains the case's own
    // file name, so a line from an earlier case cannot satisfy it.
    EXPECT_EQ(Logged("ERROR: " + animation + " -  has NO animations!"), !c.found);
    SkinMeshMgr.FreeAll();
  }
}

TEST_F(SkinModels, AnimationFilesThatCannotServeAreLogged) {
  // Assimp refuses a file without a mesh; its reason follows our line.
  std::string meshless = testing_support::NeckTurnAnimationX("still");
  // Cuts from the start of the mesh up to the closing braces, which stay. The text still parses,
  // so Assimp's complaint is about the number of meshes and not about the syntax.
  meshless.erase(meshless.find(" Mesh Dummy"), meshless.find(" }\n}\n") - meshless.find(" Mesh Dummy"));
  WriteAnimation("meshless", meshless);
  std::string twice = testing_support::NeckTurnAnimationX("first");
  // Appends a copy of the animation set and renames the copy, found by rfind as the last
  // occurrence; 18 is the length of "AnimationSet first". Of the two sets the file then holds,
  // just the first becomes a record.
  twice += twice.substr(twice.find("AnimationSet first"));
  twice.replace(twice.rfind("AnimationSet first"), 18, "AnimationSet second");
  WriteAnimation("twice", twice);
  game.Write("prefabs/models/animations/model.x", testing_support::kSkinnedModelX);
  PreLoad();

  EXPECT_TRUE(Logged("FAILED to read prefabs\\models\\animations\\meshless.x"));
  EXPECT_TRUE(Logged("Validation failed: aiScene::mNumMeshes is 0. At least one mesh must be there"));
  EXPECT_EQ(SkinMeshMgr.FindModel("prefabs\\models\\animations\\meshless.x"), nullptr);
  EXPECT_TRUE(Logged("ERROR! more than 1 animations in file prefabs\\models\\animations\\twice.x"));
  // This error also goes to !error.txt in the game folder, besides the log.
  EXPECT_NE(game.Read("!error.txt").find("ERROR! more than 1 animations in file"), std::string::npos);
  EXPECT_NE(SkinMeshMgr.FindAnimation("first"), nullptr);
  EXPECT_EQ(SkinMeshMgr.FindAnimation("second"), nullptr);
  EXPECT_TRUE(Logged("ERROR: prefabs\\models\\animations\\model.x -  has NO animations!"));

  // A channel whose node the file's own skeleton lacks stays empty.
  std::string lost = testing_support::NeckTurnAnimationX("lost");
  // 20 is the length of the replaced reference with its two leading spaces. The frame itself keeps
  // its name, so only the animation points to a node that does not exist.
  lost.replace(lost.find("  { mixamorig_Neck }"), 20, "  { Tail }");
  SkinMeshMgr.FreeAll();
  WriteAnimation("lost", lost);
  SkinMeshMgr.ReadAnimationFile("prefabs\\models\\animations\\lost.x");
  const strSkinMesh* record = SkinMeshMgr.FindAnimation("lost");
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->channels.size(), 1u);
  EXPECT_EQ(record->channels[0].nBone, kNoBone);
  EXPECT_TRUE(record->channels[0].rotations.empty());
  EXPECT_TRUE(Logged("ERROR: animation lost cannot find bone Tail"));
}

TEST_F(SkinModels, DescriptionsGiveSpeedsAndDirections) {
  for (const char* name : {"turn", "back", "still", "rush"})
    WriteAnimation(name, testing_support::NeckTurnAnimationX(name));
  // An animation line belongs to the model line above it. Speed divides the one-second length and
  // its sign gives the direction: -2 plays backwards in 0.5 s, 0 is taken as 1, and 500 is cut to
  // 100, which gives 0.01 s.
  PreLoad(
      "// speeds\n"
      "animation turn 3\n"  // before any model line: no entry
      "model prefabs\\models\\animations\\back.x\n"
      "animation back -2\n"
      "model prefabs\\models\\animations\\still.x\n"
      "animation still 0\n"
      "model prefabs\\models\\animations\\rush.x\n"
      "animation rush 500\n");
  EXPECT_EQ(SkinMeshMgr.m_nDescriptions, 3u);
  // The line without a model has no effect; a speed of 3 would have given a third of a second.
  EXPECT_FLOAT_EQ(SkinMeshMgr.FindAnimation("turn")->fLength, 1.0f);
  const strSkinMesh* back = SkinMeshMgr.FindAnimation("back");
  EXPECT_TRUE(back->bReversed);
  EXPECT_FLOAT_EQ(back->fLength, 0.5f);
  EXPECT_TRUE(Logged("Animation still of prefabs\\models\\animations\\still.x has speed 0, played at 1"));
  EXPECT_FLOAT_EQ(SkinMeshMgr.FindAnimation("still")->fLength, 1.0f);
  EXPECT_FLOAT_EQ(SkinMeshMgr.FindAnimation("rush")->fLength, 0.01f) << "at most 100";

  // Read again at the next world entry, the table does not grow.
  SkinMeshMgr.FreeAll();
  SkinMeshMgr.PreLoadWorld();
  EXPECT_EQ(SkinMeshMgr.m_nDescriptions, 3u);
  SkinMeshMgr.Release();
  EXPECT_EQ(SkinMeshMgr.m_nDescriptions, 0u);
}

TEST_F(SkinModels, TheDescriptionTableHolds256) {
  std::string script = "model prefabs\\models\\animations\\many.x\n";
  for (int i = 0; i < 300; ++i) script += "animation a" + std::to_string(i) + " 1\n";
  PreLoad(script);
  EXPECT_EQ(SkinMeshMgr.m_nDescriptions, 256u);
  // 44 lines are over the limit, yet the message appears once.
  EXPECT_EQ(CountLogged("MAX_ANIMATION_DESCRIPTIONS exceeded!"), 1u);
  // Entries keep the order of the script, so the first 256 lines win and a255 is in the last slot.
  EXPECT_STREQ(SkinMeshMgr.m_Descriptions[255].szAnimation, "a255");
}

TEST_F(SkinModels, SubstitutesPairNamesBothWaysSixteenLinesAtMost) {
  // The first line starts with a slash and is skipped; read as a pair it would link "/" with
  // "pairs", which the lookup of "/" below rules out. A line with a single name makes no pair.
  std::string script = "/ pairs of bone names\nlonely\n";
  for (int i = 0; i < 17; ++i) script += "From" + std::to_string(i) + " To" + std::to_string(i) + "\n";
  PreLoad({}, script);
  // Each line takes two entries, one for each direction, so 16 lines fill all 32.
  EXPECT_EQ(SkinMeshMgr.m_nSubstitutes, 32u);
  EXPECT_EQ(CountLogged("MAX_NODE_SUBSTITUTES EXCEEDED!"), 1u);
  EXPECT_STREQ(SkinMeshMgr.FindNodeSubstitute("from3"), "To3");
  EXPECT_STREQ(SkinMeshMgr.FindNodeSubstitute("TO15"), "From15");
  EXPECT_EQ(SkinMeshMgr.FindNodeSubstitute("From16"), nullptr) << "the 17th line";
  EXPECT_EQ(SkinMeshMgr.FindNodeSubstitute("/"), nullptr);
  EXPECT_EQ(SkinMeshMgr.FindNodeSubstitute("lonely"), nullptr);

  strSkinMesh* model = SkinMeshMgr.GetModel("models\\farmer.x");
  // The table was full, so the new pair is found only because PreLoad reads the substitutes
  // afresh. The model loaded before it stays valid.
  PreLoad({}, "Neck Collar\n");
  EXPECT_EQ(SkinMeshMgr.FindBone(model, "Collar", false), nullptr);
  // The last argument allows substitutes: the prefix is stripped, Collar is not a bone of the
  // model, and its partner Neck is returned. With false, as above, the same name finds nothing.
  EXPECT_EQ(SkinMeshMgr.FindBone(model, "mixamorig_Collar", true), SkinMeshMgr.FindBone(model, "Neck", false));
}

}  // namespace
}  // namespace mesh_testing
