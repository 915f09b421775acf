// Mesh sockets: the files of the container and of the mods folders, the
// swap of the file's numbers, lookups over several files, and the limits.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/strings.h"
#include "engine/object.h"
#include "platform/math/matrix.h"
#include "render/mesh_sockets.h"
#include "tests/render_mesh/mesh_fixture.h"

namespace mesh_testing {
namespace {

// Checks the socket table by writing small script files, loading them into the global MeshSockets
// and asking for sockets by an object's file name. Files have to be written before Read, which
// packs them and then fills the table. Lookups give either the offset as stored or the position
// moved by the object's world matrix. The fixture holds a single object that Object() rewrites, so
// references from earlier calls refer to the same object and change with it.
class Sockets : public MeshTest {
 protected:
  // A mesh object of the file, moved by (10, 0, 0).
  StrObject& Object(const char* mesh, uint8_t type = OBJ_MESH) {
    object.bUsed = true;
    object.type = type;
    // The limit is one less than the array, which leaves its last byte out of the copy.
    CopyLeft(object.szFileName, mesh, sizeof object.szFileName - 1);
    // The move is along x alone, so a position differs from its offset only there: 0.5 becomes
    // 10.5.
    object.world = math::MatrixTranslation(10, 0, 0);
    return object;
  }
  // Packing has to come first: ReadMeshSockets on its own, with no container made, leaves the
  // table empty, as the last test shows.
  void Read() {
    PackScripts();
    ReadMeshSockets();
  }
  StrObject object;
};

// Uses EXPECT and not ASSERT, so a wrong x doesn't hide a wrong y or z. A failure is reported at
// these lines and not at the caller's.
void ExpectPoint(const math::Float3& p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
  EXPECT_FLOAT_EQ(p.z, z);
}

// The line "0.5 1.2 -0.3" gives x 0.5, y -0.3, z 1.2. The mesh and socket names differ in case
// between file and lookup on purpose.
TEST_F(Sockets, TheFilesSecondAndThirdNumbersAreSwapped) {
  game.Write("scripts/mesh_sockets/tractor.txt",
             "socket early 1 1 1\nmesh_filename vehicles\\tractor.x\nsocket hitch 0.5 1.2 -0.3\n");
  Read();
  StrObject& tractor = Object("VEHICLES\\Tractor.x");
  math::Float3 p;
  ASSERT_TRUE(GetMeshSocketOffset(&tractor, "HITCH", &p));
  ExpectPoint(p, 0.5f, -0.3f, 1.2f);
  ASSERT_TRUE(GetMeshSocketPosition(&tractor, "hitch", &p));
  ExpectPoint(p, 10.5f, -0.3f, 1.2f);
  EXPECT_FALSE(GetMeshSocketOffset(&tractor, "early", &p)) << "lines before mesh_filename are ignored";
  EXPECT_FALSE(GetMeshSocketPosition(&tractor, "seat", &p));
  // A null name, output or object makes the lookup return false.
  EXPECT_FALSE(GetMeshSocketPosition(&tractor, nullptr, &p));
  EXPECT_FALSE(GetMeshSocketPosition(&tractor, "hitch", nullptr));
  EXPECT_FALSE(GetMeshSocketPosition(nullptr, "hitch", &p));
}

TEST_F(Sockets, EveryFileOfAMeshIsSearched) {
  game.Write("scripts/mesh_sockets/a_tractor.txt", "mesh_filename tractor.x\nsocket seat 0 2 1\n");
  game.Write("scripts/mesh_sockets/b_notes.txt", "socket stray 1 2 3\n");
  game.Write("scripts/mesh_sockets/c_tractor_lights.txt",
             "mesh_filename plough.x\nmesh_filename tractor.x\nsocket light_left -1 1.5 2\n");
  Read();
  EXPECT_EQ(MeshSockets.m_nFiles, 2u) << "the file without mesh_filename takes no entry";
  // Index 1 is c_tractor_lights.txt, since b_notes.txt before it took no entry.
  EXPECT_STREQ(MeshSockets.m_Files[1].szMeshFileName, "tractor.x") << "the last mesh_filename names the mesh";
  StrObject& tractor = Object("tractor.x");
  math::Float3 p;
  ASSERT_TRUE(GetMeshSocketOffset(&tractor, "light_left", &p));
  ExpectPoint(p, -1.0f, 2.0f, 1.5f);
  EXPECT_TRUE(GetMeshSocketOffset(&tractor, "seat", &p));
}

// Names compare without case and whole: the first file of the mesh that has
// the name gives it, and within a file its first socket of that name.
TEST_F(Sockets, TheFirstFileAndSocketWithTheNameGiveThePoint) {
  game.Write("scripts/mesh_sockets/a_first.txt",
             "mesh_filename Tractor.X\nsocket Seat 1 0 0\nsocket seat 2 0 0\nsocket seat_rear 5 0 0\n");
  game.Write("scripts/mesh_sockets/b_second.txt", "mesh_filename tractor.x\nsocket SEAT 3 0 0\nsocket hook 4 0 0\n");
  game.Write("scripts/mesh_sockets/c_other.txt", "mesh_filename tractor.x.old\nsocket cab 6 0 0\n");
  Read();
  StrObject& tractor = Object("TRACTOR.x");
  math::Float3 p;
  ASSERT_TRUE(GetMeshSocketOffset(&tractor, "seat", &p));
  EXPECT_FLOAT_EQ(p.x, 1.0f) << "the first socket of the first file";
  ASSERT_TRUE(GetMeshSocketOffset(&tractor, "Hook", &p));
  EXPECT_FLOAT_EQ(p.x, 4.0f) << "a name only the second file has";
  EXPECT_FALSE(GetMeshSocketOffset(&tractor, "seat_r", &p)) << "a name's beginning is not the name";
  EXPECT_FALSE(GetMeshSocketOffset(&tractor, "cab", &p)) << "another mesh's socket";
  // Object() renames the shared object, so tractor now refers to tractor.X.old too. Checks on
  // tractor.x have to stand above this line.
  ASSERT_TRUE(GetMeshSocketOffset(&Object("tractor.X.old"), "CAB", &p));
  EXPECT_FLOAT_EQ(p.x, 6.0f);
}

// The file name matches the table's entry, so only the object's type can make these lookups fail.
TEST_F(Sockets, OnlyMeshObjectsHaveSockets) {
  game.Write("scripts/mesh_sockets/farmer.txt", "mesh_filename farmer.x\nsocket hand 0 1 0\n");
  Read();
  math::Float3 p;
  for (uint8_t type : {OBJ_SKINNED, OBJ_LIGHT}) {
    StrObject& other = Object("farmer.x", type);
    EXPECT_FALSE(GetMeshSocketPosition(&other, "hand", &p));
    EXPECT_FALSE(GetMeshSocketOffset(&other, "hand", &p));
  }
}

TEST_F(Sockets, ModsFoldersAreReadFromTheDisk) {
  game.Write("scripts/mesh_sockets/tractor.txt", "mesh_filename tractor.x\nsocket seat 0 2 1\n");
  // One mod keeps its file in a sockets subfolder and the next directly in its own folder; both
  // are found. The folder starting with a dot is passed over, which leaves three entries with the
  // container's file.
  game.Write("mods/m1/sockets/trailer.txt", "mesh_filename mods\\m1\\trailer.x\nsocket hitch 0 0 3\n");
  game.Write("mods/m2/cart.txt", "mesh_filename cart.x\nsocket hitch 1 0 0\n");
  game.Write("mods/.hidden/cart.txt", "mesh_filename cart.x\nsocket hidden 1 0 0\n");
  Read();
  EXPECT_TRUE(Logged("  *** Katalog mods istnieje, przeszukuje sockety!"));
  ASSERT_EQ(MeshSockets.m_nFiles, 3u);
  math::Float3 p;
  ASSERT_TRUE(GetMeshSocketOffset(&Object("mods\\m1\\trailer.x"), "hitch", &p));
  ExpectPoint(p, 0, 3, 0);
  EXPECT_TRUE(GetMeshSocketOffset(&Object("cart.x"), "hitch", &p));
  EXPECT_FALSE(GetMeshSocketOffset(&Object("cart.x"), "hidden", &p));
}

TEST_F(Sockets, LimitsOfOneFile) {
  std::string text = "mesh_filename harrow.x\n";
  // With the long name below, the file has 96 sockets. The first 90 are kept, tine0 to tine89, so
  // the long name never gets in and needs long.txt to show how it is cut to 43 characters.
  for (int i = 0; i < 95; ++i) text += "socket tine" + std::to_string(i) + " 0 0 0\n";
  text += "socket a_name_of_more_than_forty_three_characters_in_all 1 2 3\n";
  game.Write("scripts/mesh_sockets/harrow.txt", text);
  game.Write("scripts/mesh_sockets/long.txt",
             "mesh_filename long.x\nsocket a_name_of_more_than_forty_three_characters_in_all 1 2 3\n");
  Read();
  EXPECT_TRUE(Logged("ERROR in  MeshSocketsMgr.cpp: MAX_SOCKETS_IN_ONE_FILE exceeded!"));
  EXPECT_EQ(MeshSockets.m_Files[0].dwSockets, 90u);
  math::Float3 p;
  EXPECT_TRUE(GetMeshSocketOffset(&Object("harrow.x"), "tine89", &p));
  EXPECT_FALSE(GetMeshSocketOffset(&Object("harrow.x"), "tine90", &p));
  EXPECT_STREQ(MeshSockets.m_Files[1].sockets[0].szName, "a_name_of_more_than_forty_three_characters_");
}

// One reference is passed through changes of place, name, object and table, so the order of the
// steps matters: each starts from what the previous one left in it.
TEST_F(Sockets, AKeptReferenceLooksUpAgainForAnotherNameObjectOrTable) {
  game.Write("scripts/mesh_sockets/tractor.txt", "mesh_filename tractor.x\nsocket hitch 0.5 1.2 -0.3\nsocket seat 0 2 1\n");
  Read();
  StrObject& tractor = Object("tractor.x");
  MeshSocketRef kept;
  math::Float3 p;
  ASSERT_TRUE(GetMeshSocketPosition(&tractor, "hitch", &kept, &p));
  ExpectPoint(p, 10.5f, -0.3f, 1.2f);
  tractor.world = math::MatrixTranslation(20, 0, 0);
  ASSERT_TRUE(GetMeshSocketPosition(&tractor, "hitch", &kept, &p)) << "the kept socket at the object's new place";
  ExpectPoint(p, 20.5f, -0.3f, 1.2f);
  ASSERT_TRUE(GetMeshSocketPosition(&tractor, "SEAT", &kept, &p)) << "another name";
  ExpectPoint(p, 20.0f, 1.0f, 2.0f);
  EXPECT_FALSE(GetMeshSocketPosition(&tractor, "drawbar", &kept, &p));
  // A second object is needed here, as Object() would overwrite tractor.
  StrObject plough;
  plough.bUsed = true;
  plough.type = OBJ_MESH;
  CopyLeft(plough.szFileName, "plough.x", sizeof plough.szFileName - 1);
  EXPECT_FALSE(GetMeshSocketPosition(&plough, "seat", &kept, &p)) << "another object's mesh has no seat";
  ASSERT_TRUE(GetMeshSocketPosition(&tractor, "seat", &kept, &p));

  // Seat moves from second place to first and drawbar takes the second. A reference still using
  // the old place would give drawbar's point, (20, 0, -2), and not (20, 1, 3).
  game.Write("scripts/mesh_sockets/tractor.txt", "mesh_filename tractor.x\nsocket seat 0 3 1\nsocket drawbar 0 -2 0\n");
  Read();
  ASSERT_TRUE(GetMeshSocketPosition(&tractor, "seat", &kept, &p)) << "the table read anew";
  ExpectPoint(p, 20.0f, 1.0f, 3.0f);
  MeshSocketRef missing;
  // This failed lookup goes through the reference used again below, so a remembered miss must not
  // outlive the change to the table.
  EXPECT_FALSE(GetMeshSocketPosition(&tractor, "hitch", &missing, &p));
  // Replaces drawbar, so the socket count stays right. Values written here are already in the
  // table's order and aren't swapped.
  MeshSockets.m_Files[0].sockets[1] = {"hitch", 1, 0, 0};
  // An edit in place doesn't go through ReadMeshSockets, so the change has to be announced before
  // the reference is used again.
  MeshSocketsChanged();
  ASSERT_TRUE(GetMeshSocketPosition(&tractor, "hitch", &missing, &p)) << "the table edited in place";
  ExpectPoint(p, 21.0f, 0.0f, 0.0f);
}

// Calls ReadMeshSockets without packing: the failure is logged, the table stays empty and a lookup
// in it returns false.
TEST_F(Sockets, WithoutTheContainerNothingIsRead) {
  ReadMeshSockets();
  EXPECT_EQ(MeshSockets.m_nFiles, 0u);
  math::Float3 p;
  EXPECT_FALSE(GetMeshSocketPosition(&Object("tractor.x"), "hitch", &p));
  EXPECT_TRUE(Logged("Search for socket files failed in scripts\\mesh_sockets"));
}

}  // namespace
}  // namespace mesh_testing
