// The object table: slot ranges, defaults, refusals, deletion and end marks,
// lookups, names and the name-prefix file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "render/camera.h"
#include "render/mesh_mgr.h"
#include "tests/engine/object_fixture.h"

// Exercises the global object table through the engine's own calls: adding, naming, finding,
// flagging and deleting objects. Each object type owns a fixed range of slots, and the tests check
// which slot a new object gets, what a refusal leaves untouched and how the end marks follow the
// highest used slot. Lookups by name must agree with the records after each rename, deletion and
// reuse of a slot. Slot numbers and totals are compared exactly, so the tests count on starting
// with an empty table. The last group works on the prefix file that supplies the start of
// generated names, in a temporary current directory.
TEST_F(ObjectTable, EachTypeTakesItsRangeWithItsDefaults) {
  struct Case {
    uint8_t type;
    int32_t slot;
    const char* name;
    int32_t range;
    float power;
  } cases[] = {
      {OBJ_MESH, 0, "m0000", 0, 2.0f},
      {OBJ_SKINNED, FIRST_SKINNED_SLOT, "sm0000", 0, 2.0f},
      {OBJ_LIGHT, FIRST_LIGHT_SLOT, "l0000", 80, 1.0f},
      {OBJ_PROJECTOR, FIRST_PROJECTOR_SLOT, "spr0000", 0, 1.0f},
  };
  for (const Case& c : cases) {
    HOBJECT o = Add(c.type);
    ASSERT_NE(o, nullptr) << int(c.type);
    EXPECT_EQ(o, &Engine.m_Objects[c.slot]);
    EXPECT_EQ(o->nSlot, c.slot);
    EXPECT_EQ(o->pesel.slot, uint32_t(c.slot));
    EXPECT_TRUE(o->bUsed);
    EXPECT_EQ(o->nRange, c.range);
    EXPECT_EQ(o->fPower, c.power);
    // 13 is bits 0, 2 and 3 (1 + 4 + 8), the flags a new object has in each of the four ranges.
    EXPECT_EQ(o->flags, 13u);
    EXPECT_EQ(o->szName[0], 0) << "objects are named by their creators";
    Engine.MakeUniqueName(o, 0);
    EXPECT_STREQ(o->szName, c.name);
  }
  EXPECT_EQ(Engine.m_TotalObjects, 4);
  // The end marks are one past the highest used slot of their own range. The skinned object does
  // not raise the mesh mark, nor does the projector raise the light mark.
  EXPECT_EQ(g_nEndMeshes, 1);
  EXPECT_EQ(g_nEndLights, FIRST_LIGHT_SLOT + 1);
  EXPECT_TRUE(Engine.m_Objects[FIRST_LIGHT_SLOT].bLightLike);
  EXPECT_FLOAT_EQ(Engine.m_Objects[FIRST_PROJECTOR_SLOT].fConeAngle, 1.5707964f);
}

// The ranges are filled one after another without being emptied, so total grows with each row. The
// capacities are the gaps between the ranges' first slots and add up to MAX_OBJECTS, which is why
// every slot is in use at the end.
TEST_F(ObjectTable, AFullRangeRefusesAndDisturbsNothingElse) {
  struct Case {
    uint8_t type;
    int32_t capacity;
    const char* line;
  } cases[] = {
      {OBJ_MESH, FIRST_SKINNED_SLOT, "END_MESHES exceeded!"},
      {OBJ_SKINNED, FIRST_LIGHT_SLOT - FIRST_SKINNED_SLOT, "*** Over Objects Limit! Type == 6"},
      {OBJ_LIGHT, FIRST_PROJECTOR_SLOT - FIRST_LIGHT_SLOT, "*** Over Objects Limit! Type == 2"},
      {OBJ_PROJECTOR, MAX_OBJECTS - FIRST_PROJECTOR_SLOT, "*** Over Objects Limit! Type == 1"},
  };
  int32_t total = 0;
  for (const Case& c : cases) {
    for (int32_t i = 0; i < c.capacity; ++i) ASSERT_NE(Add(c.type), nullptr) << int(c.type) << " #" << i;
    total += c.capacity;
    // The marks are noted with the range full, so the checks after the refused Add show that it
    // changed neither them nor the object count.
    int32_t meshEnd = g_nEndMeshes, lightEnd = g_nEndLights;
    EXPECT_EQ(Add(c.type), nullptr);
    EXPECT_STREQ(Console.GetLine(0), c.line);
    EXPECT_EQ(Engine.m_TotalObjects, total);
    EXPECT_EQ(g_nEndMeshes, meshEnd);
    EXPECT_EQ(g_nEndLights, lightEnd);
  }
  // A type without a range of its own is refused with the same message as a full range.
  EXPECT_EQ(Add(3), nullptr);
  EXPECT_STREQ(Console.GetLine(0), "*** Over Objects Limit! Type == 3");
  for (const StrObject& o : Engine.m_Objects) EXPECT_TRUE(o.bUsed);
}

TEST_F(ObjectTable, TheLastMeshSlotIsTakenThenTheNextFails) {
  for (int32_t i = 0; i < FIRST_SKINNED_SLOT - 1; ++i) ASSERT_NE(Add(OBJ_MESH), nullptr);
  HOBJECT last = Add(OBJ_MESH);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->nSlot, FIRST_SKINNED_SLOT - 1);
  EXPECT_EQ(Add(OBJ_MESH), nullptr);
  EXPECT_STREQ(Console.GetLine(0), "END_MESHES exceeded!");
  // A slot freed anywhere below is the next one taken.
  Engine.DeleteObject(&Engine.m_Objects[517]);
  // Deleting from a full range lowers the next-free hint to the freed slot. Without that the next
  // Add would still believe the range to be full.
  EXPECT_EQ(Engine.m_nNextFreeMesh, 517);
  EXPECT_EQ(Add(OBJ_MESH)->nSlot, 517);
}

// Slots 0 to 5 are taken, then 4 and 1 are freed in that order. The new objects get 1, then 4,
// then 6, so the order of deletion does not matter and the search skips the slots still in use.
TEST_F(ObjectTable, DeletedMeshSlotsAreReusedLowestFirst) {
  for (int i = 0; i < 6; ++i) Add(OBJ_MESH);
  Engine.DeleteObject(&Engine.m_Objects[4]);
  Engine.DeleteObject(&Engine.m_Objects[1]);
  EXPECT_EQ(Add(OBJ_MESH)->nSlot, 1);
  EXPECT_EQ(Add(OBJ_MESH)->nSlot, 4) << "the next free slot above the one taken";
  EXPECT_EQ(Add(OBJ_MESH)->nSlot, 6);
}

TEST_F(ObjectTable, EndMarksFallPastFreeSlotsButNotBelowTheirRange) {
  HOBJECT lights[3] = {Add(OBJ_LIGHT), Add(OBJ_LIGHT), Add(OBJ_LIGHT)};
  Engine.DeleteObject(lights[1]);
  EXPECT_EQ(g_nEndLights, FIRST_LIGHT_SLOT + 3) << "only the highest light lowers the mark";
  // The mark drops past the light just deleted and past the one freed before it, so it ends one
  // above lights[0]. Deleting that one too takes it to the first light slot and not to zero.
  Engine.DeleteObject(lights[2]);
  EXPECT_EQ(g_nEndLights, FIRST_LIGHT_SLOT + 1);
  Engine.DeleteObject(lights[0]);
  EXPECT_EQ(g_nEndLights, FIRST_LIGHT_SLOT);

  HOBJECT meshes[3] = {Add(OBJ_MESH), Add(OBJ_MESH), Add(OBJ_MESH)};
  // Deleting the lowest mesh leaves the mark alone. When slot 2 goes it falls to 2, and when slot
  // 1 goes it passes the free slot 0 as well and reaches 0.
  Engine.DeleteObject(meshes[0]);
  Engine.DeleteObject(meshes[2]);
  EXPECT_EQ(g_nEndMeshes, 2);
  Engine.DeleteObject(meshes[1]);
  EXPECT_EQ(g_nEndMeshes, 0);
  EXPECT_EQ(Engine.m_TotalObjects, 0);
}

TEST_F(ObjectTable, AMeshThatCannotBeLoadedLeavesItsSlotFree) {
  Add(OBJ_MESH);
  EXPECT_EQ(Add(OBJ_MESH, "meshes\\missing.x"), nullptr);
  EXPECT_STREQ(Console.GetLine(0), "EEngine::AddObject Failed to create mesh meshes\\missing.x");
  // The failure goes to the error file in the game directory as well as to the console.
  EXPECT_NE(game.Read("!error.txt").find("EEngine::AddObject Failed to create mesh meshes\\missing.x\n"),
            std::string::npos);
  EXPECT_FALSE(Engine.m_Objects[1].bUsed);
  EXPECT_EQ(Engine.m_Objects[1].szFileName[0], 0);
  int walked = 0;
  // A used record adds 1 and a free one 100, so a sum of 1 means that the walk met exactly one
  // object and no free slot.
  for (const StrObject& o : Engine.UsedObjects()) walked += o.bUsed ? 1 : 100;
  EXPECT_EQ(walked, 1) << "the walk over used slots passes the refused one";
  EXPECT_EQ(Add(OBJ_MESH)->nSlot, 1);
  EXPECT_EQ(Engine.m_TotalObjects, 2);
  EXPECT_EQ(g_nEndMeshes, 2);
}

// The program's random numbers, worked out from the generator's rule (a
// linear congruence, the high 15 bits of the state).
std::vector<int32_t> RandomNumbersAfter(uint32_t seed, int count) {
  std::vector<int32_t> numbers;
  // The unsigned state wraps at 32 bits, as the rule needs. From seed 77 the first state is 77 x
  // 214013 + 2531011 = 19010012, and its upper half gives 290 as the first number.
  for (uint32_t state = seed; count-- > 0;) {
    state = state * 214013u + 2531011u;
    numbers.push_back(static_cast<int32_t>((state >> 16) & 0x7fffu));
  }
  return numbers;
}

TEST_F(ObjectTable, AMeshThatCannotBeLoadedStillDrawsItsRandomNumber) {
  // Every object after a refused mesh gets the number it got before the
  // refusal left its slot alone.
  os::srand(77);
  // Three numbers for three calls to AddObject: expected[0] is used up by the refused mesh,
  // expected[1] goes to the mesh and expected[2] to the light. If a refusal drew nothing, each
  // later object would get the number before its own.
  const std::vector<int32_t> expected = RandomNumbersAfter(77, 3);
  EXPECT_EQ(Add(OBJ_MESH, "meshes\\missing.x"), nullptr);
  HOBJECT mesh = Add(OBJ_MESH);
  HOBJECT light = Add(OBJ_LIGHT);
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(mesh->pesel.random, expected[1]);
  EXPECT_EQ(light->pesel.random, expected[2]);
  EXPECT_EQ(mesh->nSlot, 0);
}

TEST_F(ObjectTable, ALongMissingMeshNameIsReportedCutAfterItsLengthWarning) {
  // The name has 7 + 190 + 2 = 199 characters. Cut to 127 it keeps the directory and 120 of the
  // letters and loses its extension, so the messages show the cut name.
  const std::string name = "meshes\\" + std::string(190, 'q') + ".x";
  EXPECT_EQ(Add(OBJ_MESH, name.c_str()), nullptr);
  const std::string cut = name.substr(0, 127);
  // The error file holds the mesh's lines, the console the warning too
  // (long lines wrap there): the warning is older than the mesh's lines.
  const std::string log = game.Read("!error.txt");
  const size_t mesh = log.find("*** Mesh " + cut + " failed!\n");
  ASSERT_NE(mesh, std::string::npos) << log;
  // The search starts at the mesh's own line, so the message from AddObject has to come after it
  // in the file.
  EXPECT_NE(log.find("EEngine::AddObject Failed to create mesh " + cut + "\n", mesh), std::string::npos) << log;
  int warningAge = -1, meshAge = -1;
  // Age 0 is the newest console line, so a larger age means an earlier message. The mesh line is
  // matched by its beginning because the console wraps it. An age of -1 stands for not found, and
  // the checks below reject it for both messages.
  for (int age = 0; age < 40; ++age) {
    const std::string line = Console.GetLine(age);
    if (meshAge < 0 && line.rfind("*** Mesh meshes\\q", 0) == 0) meshAge = age;
    if (warningAge < 0 && line == "AddObject FileName>126") warningAge = age;
  }
  ASSERT_GE(meshAge, 0);
  EXPECT_GT(warningAge, meshAge);
  EXPECT_FALSE(Engine.m_Objects[0].bUsed);
  EXPECT_EQ(Engine.m_Objects[0].szFileName[0], 0);
}

TEST_F(ObjectTable, AModelThatCannotBeCreatedIsRefused) {
  EXPECT_EQ(Add(OBJ_SKINNED, "models\\ghost.x"), nullptr);
  EXPECT_STREQ(Console.GetLine(1), "models\\ghost.x");
  EXPECT_STREQ(Console.GetLine(0), "SkinMesh Nie Created!");
  // The next model gets the first slot of the range, so the refusal did not use it up.
  EXPECT_EQ(Add(OBJ_SKINNED)->nSlot, FIRST_SKINNED_SLOT);
}

// A light is created even though no such file exists, which lets the test reach the stored name.
// 200 characters are cut to 127, and the warning is printed for the cut.
TEST_F(ObjectTable, LongFileNamesAreCutTo127) {
  std::string name(200, 'p');
  HOBJECT o = Add(OBJ_LIGHT, name.c_str());
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(Console.GetLine(0), "AddObject FileName>126");
  EXPECT_EQ(std::string(o->szFileName), std::string(127, 'p'));
}

// Two objects share a name apart from case. The mesh wins because its range comes before the
// lights, and once it is deleted the light is found. The match is on the whole name, so "barn"
// finds nothing, and an empty name does not match the unnamed object.
TEST_F(ObjectTable, FindObjectByNameWithoutCase) {
  HOBJECT unnamed = Add(OBJ_MESH);
  HOBJECT barn = Add(OBJ_MESH);
  HOBJECT spot = Add(OBJ_PROJECTOR);
  HOBJECT twin = Add(OBJ_LIGHT);
  Engine.SetObjectName(barn, "Barn_Door");
  Engine.SetObjectName(spot, "lamp");
  Engine.SetObjectName(twin, "BARN_DOOR");
  EXPECT_EQ(Engine.FindObject("barn_door"), barn) << "the first in slot order";
  EXPECT_EQ(Engine.FindObject("LAMP"), spot);
  EXPECT_EQ(Engine.FindObject("lamp", true), nullptr) << "projectors left out";
  EXPECT_EQ(Engine.FindObject(""), nullptr) << "even though " << unnamed->nSlot << " has no name";
  EXPECT_EQ(Engine.FindObject(nullptr), nullptr);
  EXPECT_EQ(Engine.FindObject("barn"), nullptr);
  EXPECT_EQ(Engine.FindObject("barn_door", false, true), nullptr) << "no vehicle definitions";
  Engine.DeleteObject(barn);
  EXPECT_EQ(Engine.FindObject("barn_door"), twin);
}

// Lookups follow renames and deletions, keep the slot order among equal
// names, and find a name written straight into the record.
TEST_F(ObjectTable, FindObjectFollowsNamingAndDeletion) {
  HOBJECT first = Add(OBJ_MESH);
  HOBJECT second = Add(OBJ_MESH);
  HOBJECT skinned = Add(OBJ_SKINNED);
  // The higher slot is named first on purpose: when both are called gate the lower slot still
  // wins, so the result depends on the slot and not on the order of naming.
  Engine.SetObjectName(second, "gate");
  Engine.SetObjectName(first, "cart");
  EXPECT_EQ(Engine.FindObject("GATE"), second);
  Engine.SetObjectName(first, "Gate");
  EXPECT_EQ(Engine.FindObject("cart"), nullptr) << "the old name is gone";
  EXPECT_EQ(Engine.FindObject("gate"), first) << "the lower slot of two";
  Engine.DeleteObject(first);
  EXPECT_EQ(Engine.FindObject("gate"), second);
  // A generated name replaces the old one in lookups just as SetObjectName does, so gate is no
  // longer found but the new name is.
  Engine.MakeUniqueName(second, 0);
  EXPECT_EQ(Engine.FindObject("gate"), nullptr);
  EXPECT_STREQ(Engine.FindObject(second->szName)->szName, second->szName);
  Engine.SetObjectName(skinned, "Farmer");
  EXPECT_EQ(Engine.FindObject("farmer"), skinned);
  // The freed slot last held an object called Gate. The new object must not be found under that
  // name.
  HOBJECT reused = Add(OBJ_MESH);
  EXPECT_EQ(reused, first) << "the freed slot";
  EXPECT_EQ(Engine.FindObject("gate"), nullptr) << "a new object in the slot has no name";
}

// Many names at once, some deleted or renamed from the middle of the index:
// each other name still finds its own object, and a record renamed in place
// leaves its old name behind at the next naming.
TEST_F(ObjectTable, FindObjectKeepsEveryNameAmongMany) {
  std::vector<HOBJECT> lights;
  char name[32];
  // Leaves three groups by i % 3: lights with remainder 0 are deleted, those with 1 are renamed to
  // lantern, and those with 2 keep their first name. The loop further down then asks for both
  // names of every number, in another case than they were given.
  for (int i = 0; i < 300; ++i) {
    HOBJECT o = Add(OBJ_LIGHT);
    ASSERT_NE(o, nullptr);
    std::snprintf(name, sizeof name, "Lamp%d", i);
    Engine.SetObjectName(o, name);
    lights.push_back(o);
  }
  for (int i = 0; i < 300; i += 3) Engine.DeleteObject(lights[i]);
  for (int i = 1; i < 300; i += 3) {
    std::snprintf(name, sizeof name, "lantern%d", i);
    Engine.SetObjectName(lights[i], name);
  }
  for (int i = 0; i < 300; ++i) {
    std::snprintf(name, sizeof name, "LAMP%d", i);
    EXPECT_EQ(Engine.FindObject(name), i % 3 == 2 ? lights[i] : nullptr) << name;
    std::snprintf(name, sizeof name, "Lantern%d", i);
    EXPECT_EQ(Engine.FindObject(name), i % 3 == 1 ? lights[i] : nullptr) << name;
  }
  // Writing into the record goes round SetObjectName, so the index still knows this light as
  // lamp2. The next naming must drop that entry as well as porch, or a lookup would return an
  // object that no longer has the name.
  std::strcpy(lights[2]->szName, "porch");
  Engine.SetObjectName(lights[2], "stable");
  EXPECT_EQ(Engine.FindObject("lamp2"), nullptr);
  EXPECT_EQ(Engine.FindObject("porch"), nullptr);
  EXPECT_EQ(Engine.FindObject("STABLE"), lights[2]);
  // A second object takes a name that is already in use. The lower slot hides it until that object
  // is deleted, and then it has to be found.
  Engine.SetObjectName(lights[5], "stable");
  EXPECT_EQ(Engine.FindObject("stable"), lights[2]) << "the lower slot of two";
  Engine.DeleteObject(lights[2]);
  EXPECT_EQ(Engine.FindObject("stable"), lights[5]);
}

// Every range's names are found, and a name no object has is not, while
// higher objects of its type come and go.
TEST_F(ObjectTable, NamesAreFoundInEveryRange) {
  // Each range goes through the same steps and is emptied before the next, so a leftover name from
  // one type would show up in the final lookups. The lower object has to stay findable while the
  // slot above it is freed and filled again.
  for (uint8_t type : {OBJ_MESH, OBJ_SKINNED, OBJ_LIGHT, OBJ_PROJECTOR}) {
    SCOPED_TRACE(int(type));
    HOBJECT low = Add(type);
    HOBJECT high = Add(type);
    ASSERT_TRUE(low && high);
    Engine.SetObjectName(low, "written");
    Engine.SetObjectName(high, "above");
    EXPECT_EQ(Engine.FindObject("WRITTEN"), low);
    EXPECT_EQ(Engine.FindObject("above"), high);
    EXPECT_EQ(Engine.FindObject("nowhere"), nullptr);
    Engine.DeleteObject(high);
    EXPECT_EQ(Engine.FindObject("above"), nullptr);
    EXPECT_EQ(Engine.FindObject("written"), low);
    HOBJECT again = Add(type);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Engine.FindObject("above"), nullptr) << "a new object in the slot has no name";
    Engine.SetObjectName(again, "again");
    EXPECT_EQ(Engine.FindObject("again"), again);
    Engine.DeleteObject(again);
    Engine.DeleteObject(low);
    EXPECT_EQ(Engine.FindObject("written"), nullptr);
  }
}

TEST_F(ObjectTable, FindObjectById) {
  HOBJECT a = Add(OBJ_MESH);
  Pesel first = a->pesel;
  Engine.DeleteObject(a);
  // Same slot, same millisecond: only the random word tells them apart.
  HOBJECT b = Add(OBJ_MESH);
  ASSERT_EQ(b, a);
  // The clock is virtual and stands still until it is advanced, so both ids carry the same time.
  EXPECT_EQ(b->pesel.time, first.time);
  EXPECT_EQ(b->pesel.slot, first.slot);
  EXPECT_NE(b->pesel.random, first.random);
  EXPECT_EQ(Engine.FindObjectById(b->pesel), b);
  // The old id points to a slot that is in use again. It is refused because the random word
  // differs, so an id kept from a deleted object does not reach its successor.
  EXPECT_EQ(Engine.FindObjectById(first), nullptr);
  os::AdvanceVirtualClock(2.0);
  HOBJECT c = Add(OBJ_LIGHT);
  // Advancing the clock by 2.0 s moves the id's time by at least 2000, so that field counts
  // milliseconds.
  EXPECT_GE(c->pesel.time - b->pesel.time, 2000u);
  EXPECT_EQ(Engine.FindObjectById(c->pesel), c);
}

// An object that already uses the mesh is returned, whatever the case of the path. Otherwise a
// placeholder is made to hold the mesh: it has no flags, is marked in flags2 and sits far below
// the scene at y = -999. The tree file is written first because the mesh has to load.
TEST_F(ObjectTable, FindOrCreateMeshObject) {
  HOBJECT placed = Add(OBJ_MESH);
  EXPECT_EQ(Engine.FindOrCreateMeshObject("MESHES\\BOX.X"), placed);
  game.Write("meshes/tree.x", testing_support::kTriangleX);
  HOBJECT holder = Engine.FindOrCreateMeshObject("meshes\\tree.x");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->flags, 0u);
  EXPECT_EQ(holder->flags2, FLAG2_PLACEHOLDER);
  EXPECT_FLOAT_EQ(holder->position.y, -999.0f);
  EXPECT_FLOAT_EQ(holder->scale.x, 1.0f);
  EXPECT_EQ(Engine.FindOrCreateMeshObject(""), nullptr);
}

// The number is padded to four digits and counts up until the name is free: 12 is taken by the
// first object, so the second becomes 13. A longer number such as 12345 is kept whole. Given names
// are cut to 31 characters.
TEST_F(ObjectTable, UniqueNamesSkipTakenOnes) {
  HOBJECT a = Add(OBJ_SKINNED);
  HOBJECT b = Add(OBJ_SKINNED);
  Engine.MakeUniqueName(a, 12);
  EXPECT_STREQ(a->szName, "sm0012");
  Engine.MakeUniqueName(b, 12);
  EXPECT_STREQ(b->szName, "sm0013");
  Engine.MakeUniqueName(b, 12345);
  EXPECT_STREQ(b->szName, "sm12345");
  Engine.SetObjectName(a, std::string(40, 'n').c_str());
  EXPECT_EQ(std::string(a->szName), std::string(31, 'n'));
}

TEST_F(ObjectTable, DeleteObjectTakesTheChildAlongAndIgnoresFreeSlots) {
  HOBJECT parent = Add(OBJ_MESH);
  HOBJECT child = Add(OBJ_LIGHT);
  parent->hChild = child;
  // Neither a null handle nor a slot that is not in use may change the count. A caller can
  // therefore delete without checking first.
  Engine.DeleteObject(nullptr);
  Engine.DeleteObject(&Engine.m_Objects[3]);
  EXPECT_EQ(Engine.m_TotalObjects, 2);
  Engine.DeleteObject(parent);
  EXPECT_FALSE(child->bUsed);
  EXPECT_EQ(Engine.m_TotalObjects, 0);
  // A record pointing at itself is deleted once.
  HOBJECT self = Add(OBJ_MESH);
  // Deleting follows hChild, so a record that is its own child would be deleted twice or without
  // end if it were not caught. The total would then not be 0.
  self->hChild = self;
  Engine.DeleteObject(self);
  EXPECT_EQ(Engine.m_TotalObjects, 0);
}

TEST_F(ObjectTable, DeleteAllObjectsEmptiesEveryRange) {
  // Mesh appears twice, so one range holds more than one object when everything is emptied.
  for (uint8_t type : {OBJ_MESH, OBJ_SKINNED, OBJ_LIGHT, OBJ_PROJECTOR, OBJ_MESH}) Add(type);
  Engine.DeleteAllObjects();
  EXPECT_EQ(Engine.m_TotalObjects, 0);
  EXPECT_EQ(g_nEndMeshes, 0);
  EXPECT_EQ(g_nEndLights, FIRST_LIGHT_SLOT);
  for (const StrObject& o : Engine.m_Objects) EXPECT_FALSE(o.bUsed);
}

TEST_F(ObjectTable, MaskedFlagsAndCustomParams) {
  HOBJECT o = Add(OBJ_MESH);
  // The third argument is a mask: bits outside it keep their value, and bits inside it come from
  // the second argument. With 13 set and the mask covering 1 and 4, 8 is left. Hiding the object
  // clears bDrawn at once, without a visibility pass.
  Engine.SetObjectFlags(o, 0, FLAG_VISIBLE | FLAG_MATRICES);
  EXPECT_EQ(o->flags, 8u);
  EXPECT_FALSE(o->bDrawn);
  // Gaining bit 2 recomputes the matrices even when nothing moved.
  uint32_t updates = Engine.m_nMatrixUpdates;
  Engine.SetObjectFlags(o, 0xFFFFFFFF, FLAG_VISIBLE | FLAG_MATRICES);
  EXPECT_EQ(o->flags, 13u);
  EXPECT_TRUE(o->bDrawn);
  EXPECT_EQ(Engine.m_nMatrixUpdates, updates + 1);
  // Just the bits inside the mask are taken: 0x880 under 0x0F0 leaves 0x080.
  Engine.SetObjectFlags3(o, 0x880, 0x0F0);
  EXPECT_EQ(o->flags3, 0x080u);

  struct Case {
    float value;
    int index;
    uint8_t stored;
  } cases[] = {{0.5f, 0, 127}, {1.7f, 31, 255}, {-2.0f, 5, 0}, {0.999f, 6, 254}};
  for (const Case& c : cases) {
    Engine.SetObjectCustomParam(o, c.value, c.index);
    EXPECT_EQ(o->customParams[c.index], c.stored) << c.index;
  }
  // 32 and -1 lie just outside the 32 entries, so a copy taken beforehand shows that neither call
  // wrote into the array.
  uint8_t before[32];
  std::memcpy(before, o->customParams, 32);
  Engine.SetObjectCustomParam(o, 1.0f, 32);
  Engine.SetObjectCustomParam(o, 1.0f, -1);
  EXPECT_EQ(std::memcmp(before, o->customParams, 32), 0) << "other indexes are ignored";

  Engine.SetObjectTextureOverride(o, 3);
  EXPECT_TRUE(o->bTextureOverride);
  EXPECT_EQ(o->nOverrideSubset, 3);
  // A negative subset switches the override off.
  Engine.SetObjectTextureOverride(o, -1);
  EXPECT_FALSE(o->bTextureOverride);
}

TEST_F(ObjectTable, WipeOutDeletesWhatIsFarEnough) {
  Camera.m_vPosition = {10.0f, 0.0f, 0.0f};
  StrAddObjectParams params;
  params.type = OBJ_LIGHT;
  params.fRadius = 5.0f;
  params.position = {110.9f, 0.0f, 0.0f};  // 100.9 away, 100 whole units, less the radius: 95
  HOBJECT far = Engine.AddObject(&params);
  // 99 units from the camera, less the radius of 5, is 94 and below the limit, so this light
  // stays. The first one comes out at exactly 95 and is deleted, so the limit itself counts as far
  // enough.
  params.position = {109.0f, 0.0f, 0.0f};
  HOBJECT near = Engine.AddObject(&params);
  Engine.WipeOut(95.0f);
  EXPECT_FALSE(far->bUsed);
  EXPECT_TRUE(near->bUsed);
  EXPECT_STREQ(Console.GetLine(0), "WipeOut complete for 95.000000");
}

TEST_F(ObjectTable, PreloadingAMeshLeavesItLoadedAndNoObject) {
  // The mesh has to outlast the call in the mesh manager, while the object count and the mesh end
  // mark read as if no object had been added.
  Engine.PreloadResource("meshes\\box.x", 4);
  EXPECT_NE(MeshMgr.FindMesh("meshes\\box.x"), nullptr);
  EXPECT_EQ(Engine.m_TotalObjects, 0);
  EXPECT_EQ(g_nEndMeshes, 0);
}

// --- the name-prefix file ---

class NamePrefixes : public testing::Test {
 protected:
  // Writing an empty file makes sure the save directory exists, since the prefix file is read from
  // there and written back to it.
  void SetUp() override { game.Write("save/keep", ""); }
  // Joins the prefixes with a bar after each, so an empty or shifted entry is visible in the
  // compared string.
  std::string Prefixes() {
    std::string all;
    for (auto& p : Engine.m_NamePrefixes) all += std::string(p) + "|";
    return all;
  }
  // Declared before cwd, which is built from its path. Members are destroyed in reverse order, so
  // the current directory is let go before the temporary one.
  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

TEST_F(NamePrefixes, AMissingFileIsWrittenWithTheDefaults) {
  Engine.LoadNamePrefixes();
  EXPECT_EQ(Prefixes(), "m|sm|l|spr|pr|");
  // The file is five fields of four bytes, each filled up with zeros. The length of 20 is passed
  // explicitly because the string would otherwise end at its first zero byte.
  EXPECT_EQ(game.Read("save/NamePrefixes.cfg"), std::string("m\0\0\0sm\0\0l\0\0\0spr\0pr\0\0", 20));
}

TEST_F(NamePrefixes, FilesAreReadAsTheyStand) {
  struct Case {
    std::string bytes;
    const char* prefixes;
  } cases[] = {
      {std::string("a\0\0\0bb\0\0c\0\0\0ddd\0\0\0\0\0", 20), "a|bb|c|ddd|pr|"},  // empty fifth: "pr"
      {std::string("mesh"
                   "skin"
                   "lite"
                   "proj"
                   "xyzw",
                   20),
       "mes|ski|lit|pro|xyz|"},                              // each cut to three
      {std::string("a\0\0\0bb\0\0c", 9), "m|sm|l|spr|pr|"},  // short: defaults
  };
  // The short file comes last on purpose: its nine bytes are replaced by a full file of defaults,
  // which the size check after the loop then sees.
  for (const Case& c : cases) {
    game.Write("save/NamePrefixes.cfg", c.bytes);
    Engine.LoadNamePrefixes();
    EXPECT_EQ(Prefixes(), c.prefixes);
  }
  EXPECT_EQ(game.Read("save/NamePrefixes.cfg").size(), 20u) << "a short file is written anew";
}

TEST_F(NamePrefixes, NamesUseTheCurrentPrefixes) {
  // The file has to be in place before Construct, which reads the prefixes. Its first four fields
  // serve meshes, skinned objects, lights and projectors in that order, so a mesh gets x and a
  // projector w.
  game.Write("save/NamePrefixes.cfg", std::string("x\0\0\0y\0\0\0z\0\0\0w\0\0\0\0\0\0\0", 20));
  game.Write("box.x", testing_support::kTriangleX);
  Engine.Construct();
  StrAddObjectParams params;
  std::strcpy(params.szFileName, "box.x");
  HOBJECT o = Engine.AddObject(&params);
  Engine.MakeUniqueName(o, 7);
  EXPECT_STREQ(o->szName, "x0007");
  EXPECT_STREQ(Engine.GetNamePrefix(OBJ_PROJECTOR), "w");
  // A type that has no prefix gives an empty string and not a null pointer.
  EXPECT_STREQ(Engine.GetNamePrefix(3), "");
}
