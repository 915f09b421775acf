// Writes the fuzz targets' seeds that are made rather than copied: files of
// the program's own formats written by the program's own writers from the
// sample game, so each target starts past its header checks.
//   fuzz_make_seeds <source folder> <seed folder>
// Each seed goes to <seed folder>/<target>/; the work happens in a scratch
// folder under the seed folder, removed at the end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/frame/world_entry.h"
#include "engine/save_mgr.h"
#include "people/animals.h"
#include "player/action.h"
#include "player/fireplace.h"
#include "player/player.h"
#include "platform/gpu/device.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "platform/shader/compiler.h"
#include "render/d3dmain.h"
#include "render/mesh_cache.h"
#include "render/mesh_mgr.h"
#include "render/x_reader.h"
#include "render/camera.h"
#include "tests/fuzz/greenhouse_world.h"
#include "tests/fuzz/two_fields.h"
#include "tests/fuzz/villager_game.h"
#include "tests/fuzz/wild_plant_world.h"
#include "tests/support/x_meshes.h"
#include "world/field_mgr.h"
#include "world/env.h"
#include "world/greenhouse.h"
#include "world/ground_fx.h"
#include "world/wild_plants.h"

namespace fs = std::filesystem;

namespace {

fs::path g_Source, g_Seeds;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_make_seeds: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
std::string ReadSource(const std::string& relative) { return ReadHost(g_Source / relative); }

void WriteHost(const fs::path& path, const void* data, size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write " + path.string());
}
void WriteHost(const fs::path& path, const std::string& bytes) { WriteHost(path, bytes.data(), bytes.size()); }

void WriteSeed(const char* target, const std::string& name, const void* data, size_t size) {
  WriteHost(g_Seeds / target / name, data, size);
}
void WriteSeed(const char* target, const std::string& name, const std::string& bytes) {
  WriteSeed(target, name, bytes.data(), bytes.size());
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
}
void PutFloat(std::string& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}

// A container of sample scripts under the names the target looks up, and
// one binary entry.
void ContainerSeeds() {
  os::CreateDirectory("data");
  os::CreateDirectory("scripts");
  os::CreateDirectory("save");
  WriteHost("scripts/a.txt", ReadSource("game/scripts/textures.txt"));
  WriteHost("scripts/BloodDrops.txt", ReadSource("game/scripts/BloodDrops.txt"));
  WriteHost("save/ar.cfg", ReadSource("game/ar.cfg"));
  EFileMgr::DeleteContainer("GameData");
  EFileMgr::AddFile("GameData", "scripts\\a.txt", true);
  EFileMgr::AddFile("GameData", "scripts\\BloodDrops.txt", true);
  EFileMgr::AddFile("GameData", "save\\ar.cfg", false);
  const std::string bytes = ReadHost("data/GameData.dat");
  WriteSeed("fuzz_containers", "sample.dat", bytes);
}

// Each vehicle script as one file (the first byte says how many), and both
// as two.
void VehicleScriptSeeds() {
  const std::string tractor = ReadSource("game/scripts/vehicles/sample_tractor.txt");
  const std::string plough = ReadSource("game/scripts/vehicles/sample_plough.txt");
  WriteSeed("fuzz_vehicle_script", "tractor.txt", std::string(1, '\0') + tractor);
  WriteSeed("fuzz_vehicle_script", "plough.txt", std::string(1, '\0') + plough);
  WriteSeed("fuzz_vehicle_script", "both.txt", std::string(1, '\1') + tractor + plough);
}

// Mesh caches of small sample meshes, written as the program writes them.
void MeshCacheSeeds() {
  Console.SetVariable("UseOPT", 1.0f);
  for (const char* name : {"crate", "fence_post", "barn_door"}) {
    const std::string file = std::string("prefabs\\farm\\") + name + ".x";
    strMesh mesh;
    if (!ReadMeshFromXText(file.c_str(), ReadSource(std::string("game/prefabs/farm/") + name + ".x"), &mesh, true) ||
        !SaveMeshToOpt(file.c_str(), &mesh))
      Fail("cannot cache " + file);
    WriteSeed("fuzz_mesh_cache", std::string(name) + ".ard", ReadHost(os::HostPath(GetArdPath(file.c_str()))));
  }
}

// Compiled shaders of the sample game: a vertex shader (with its input
// signature) and a pixel shader.
void BytecodeSeeds() {
  struct Entry {
    const char* file;
    const char* entry;
    const char* profile;
  };
  for (const Entry& e : {Entry{"Rect.hlsl", "VS", "vs_5_0"}, Entry{"Rect.hlsl", "PS", "ps_5_0"},
                         Entry{"Sprite.hlsl", "VS_FX", "vs_5_0"}}) {
    shader::Blob* code = nullptr;
    if (FAILED(shader::CompileFromFile((g_Source / "game/shaders" / e.file).string(), e.entry, e.profile, 0, 0, &code,
                                       nullptr)))
      Fail(std::string("cannot compile ") + e.file);
    WriteSeed("fuzz_bytecode", std::string(e.file) + "." + e.entry, code->GetBufferPointer(), code->GetBufferSize());
    code->Release();
  }
}

// Terrain files in the sample terrain's layout: the settings (spacing 1.0),
// the sizes, positions, first colours, discarded words, no sector records,
// second colours, a discarded word and normals. A 2 x 2 grid, and a 130 x 2
// one of two sectors; each also with a few bytes more.
void TerrainSeeds() {
  for (const uint32_t width : {2u, 130u}) {
    const uint32_t length = 2;
    std::string bytes(1100, '\0');
    bytes[16 + 2] = '\x80';
    bytes[16 + 3] = '\x3f';  // 1.0f
    Put32(bytes, width);
    Put32(bytes, length);
    for (uint32_t z = 0; z < length; ++z)
      for (uint32_t x = 0; x < width; ++x) {
        PutFloat(bytes, static_cast<float>(x) - width / 2.0f);
        PutFloat(bytes, 0.25f * static_cast<float>((x + z) % 3));
        PutFloat(bytes, static_cast<float>(z) - length / 2.0f);
      }
    const uint32_t cells = width * length;
    for (uint32_t i = 0; i < cells; ++i) Put32(bytes, i % 2 ? 0xFF800000u : 0xFF0000FFu);
    for (uint32_t i = 0; i < cells; ++i) Put32(bytes, 0);
    Put32(bytes, 0);
    for (uint32_t i = 0; i < cells; ++i) Put32(bytes, i % 3 ? 0xFF000000u : 0xFF00FF00u);
    Put32(bytes, 0);
    for (uint32_t i = 0; i < cells; ++i) {
      PutFloat(bytes, 0.0f);
      PutFloat(bytes, 1.0f);
      PutFloat(bytes, 0.0f);
    }
    WriteSeed("fuzz_terrain_bin", "grid" + std::to_string(width) + ".bin", bytes);
    // The target switches a sector to detailed for inputs of a size of 8n + 1.
    WriteSeed("fuzz_terrain_bin", "grid" + std::to_string(width) + "-detailed.bin",
              bytes + std::string(8 - (bytes.size() + 7) % 8, '\0'));
  }
}

// Small PCM files of each format the sound buffers play, with an extra
// chunk before the data in one of them.
void WaveSeeds() {
  struct Format {
    uint16_t channels, bits;
    uint32_t rate;
    bool listChunk;
  };
  for (const Format& f : {Format{1, 8, 11025, false}, Format{2, 16, 22050, true}, Format{1, 16, 44100, false}}) {
    const uint16_t align = static_cast<uint16_t>(f.channels * f.bits / 8);
    std::string fmt;
    Put16(fmt, 1);
    Put16(fmt, f.channels);
    Put32(fmt, f.rate);
    Put32(fmt, f.rate * align);
    Put16(fmt, align);
    Put16(fmt, f.bits);
    std::string data;
    for (uint32_t i = 0; i < 64u * align; ++i) data += static_cast<char>((i * 37) & 0xFF);
    std::string chunks = "WAVEfmt ";
    Put32(chunks, static_cast<uint32_t>(fmt.size()));
    chunks += fmt;
    if (f.listChunk) {
      chunks += "LIST";
      Put32(chunks, 5);
      chunks += "INFOx";
      chunks += '\0';
    }
    chunks += "data";
    Put32(chunks, static_cast<uint32_t>(data.size()));
    chunks += data;
    std::string file = "RIFF";
    Put32(file, static_cast<uint32_t>(chunks.size()));
    file += chunks;
    WriteSeed("fuzz_wave_reader",
              std::to_string(f.channels) + "ch" + std::to_string(f.bits) + "bit" + std::to_string(f.rate) + ".wav",
              file);
  }
}

// The ground-effect block of a world with a few straw and hay items, one
// of them deleted, as a save writes it.
void GroundEffectSeeds() {
  gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                &g_D3DMain.g_pd3dDevice, nullptr, &g_D3DMain.g_pImmediateContext);
  PGroundMgr.Init();
  PGroundMgr.OnEnterWorld();
  const math::Float3 up{0, 1, 0}, along{1, 0, 0};
  for (int i = 0; i < 6; ++i) {
    const math::Float3 at{static_cast<float>(i), 0.0f, static_cast<float>(2 * i)};
    PGroundMgr.AddEffect(i % 2, &at, &along, &up);
  }
  PGroundMgr.MarkDeleted(0, 1);
  SaveStream block;
  PGroundMgr.Save(&block);
  WriteSeed("fuzz_ground_fx", "items.bin", block.Bytes().data(), block.Bytes().size());
  PGroundMgr.ClearAll();
  SaveStream empty;
  PGroundMgr.Save(&empty);
  WriteSeed("fuzz_ground_fx", "empty.bin", empty.Bytes().data(), empty.Bytes().size());
}

// A slot saved in the world the save-slot target plays: "maps\map1.map"
// with a mesh and a named object.
void SaveSlotSeeds() {
  for (const char* dir : {"maps", "meshes", "user", "user\\save"}) os::CreateDirectory(dir);
  WriteHost("meshes/box.x", std::string("xof 0303txt 0032\n"));
  WriteHost("maps/map1.map", std::string("mesh meshes\\box.x\r\nname barn\r\n"));
  g_UserFolder = (fs::current_path() / "user").string();
  ProcessStartWorld("maps\\map1.map");
  SaveMgr.m_nCurrentSlot = 0;
  if (SaveMgr.WriteSave() != CSaveMgr::WriteResult::Written) Fail("cannot save: " + SaveMgr.m_szLastError);
  WriteSeed("fuzz_save_slot", "save0.sav", ReadHost("user/save/save0.sav"));
}

// The sample power line's script behind the target's first byte, once
// without and once with the "world" line that byte may put before it.
void PoleScriptSeeds() {
  const std::string script = ReadSource("game/scripts/slupy/map1.txt");
  WriteSeed("fuzz_pole_script", "map1.txt", std::string(1, '\0') + script);
  WriteSeed("fuzz_pole_script", "map1-world.txt", std::string(1, '\1') + script);
}

// A burning fireplace's block as a save writes it, and the same block with
// the first byte's top bit set, which the target reads as naming its hearth.
void FireplaceSeeds() {
  os::CreateDirectory("meshes");
  WriteHost("meshes/hearth.x", std::string(testing_support::kTriangleX));
  const math::Float3 at{2.0f, 0.0f, -3.0f};
  HOBJECT hearth = Engine.CreateObject(OBJ_MESH, "meshes\\hearth.x", 13, 0, &at, nullptr, nullptr);
  if (!hearth) Fail("cannot make the hearth");
  Fireplace.Light(hearth);
  SaveStream block;
  Fireplace.Save(&block);
  Fireplace.Extinguish();
  Engine.DeleteObject(hearth);
  std::vector<uint8_t> bytes = block.Bytes();
  WriteSeed("fuzz_fireplace_block", "burning.bin", bytes.data(), bytes.size());
  bytes[0] |= 0x80;
  WriteSeed("fuzz_fireplace_block", "burning-here.bin", bytes.data(), bytes.size());
}

// The farm's action block as a save writes it: the home storage holding
// three items, the four storages of a world entry with grain in two, the
// stocks and two farm buildings repaired.
void ActionBlockSeeds() {
  Action.m_HomeFoodStorage.Reset(kInventoryOwner, "Home storage");
  for (uint32_t id : {0x1111u, 0x2222u, 0x3333u}) Action.m_HomeFoodStorage.items.AddById(id, id & 0xff);
  const float capacities[] = {50000.0f, 20000.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    HomeStorage& s = Action.m_HomeStorage[i];
    s = HomeStorage{.bUsed = i != 0, .fCapacity = capacities[i], .position = {25.0f, 0.0f, static_cast<float>(i)}};
  }
  Action.m_HomeStorage[1].fAmount = 1200.0f;
  Action.m_HomeStorage[1].nKind = 3;
  Action.m_HomeStorage[0].fAmount = 40.0f;
  Action.m_fSeedStock[0] = 740.0f;
  Action.m_fFertiliser = 220.0f;
  Action.m_fFuelTank = 40.0f;
  Action.m_bFarmBuildingDone[FB_GREENHOUSE] = Action.m_bFarmBuildingDone[FB_SILO] = true;
  SaveStream block;
  Action.Save(&block);
  WriteSeed("fuzz_action_block", "farm.bin", block.Bytes().data(), block.Bytes().size());
}

// The farm animals' block as a save writes it: five cows of several ages,
// one with milk, three hens with eggs in two nests, stocks drawn down.
void FarmAnimalsBlockSeeds() {
  Animals.AddFarmCows(5);
  Animals.AddFarmHens(3);
  for (int32_t i = 0; i < 5; ++i) Animals.m_Cows[i].nAgeMonths = 4 * i;
  Animals.m_Cows[2].nMilk = 3;
  Animals.m_Cows[3].nAnimation = COW_RESTING;
  Animals.m_Hens[kFirstNest].nMilk = 2;
  Animals.m_Hens[kFirstNest + 2].nMilk = 1;
  Animals.m_fCowHay = 412.0f;
  Animals.m_fManure = 8000.0f;
  SaveStream block;
  Animals.Save(&block);
  WriteSeed("fuzz_farm_animals_block", "farm.bin", block.Bytes().data(), block.Bytes().size());
}

// The player's block on foot, walking a path and at the wheel (of no
// vehicle there is: the load's search finds none).
void PlayerBlockSeeds() {
  auto write = [](const char* name) {
    SaveStream block;
    Player.Save(&block);
    WriteSeed("fuzz_player_block", name, block.Bytes().data(), block.Bytes().size());
  };
  Player.m_vPosition = {3.0f, 0.5f, -12.0f};
  write("on_foot.bin");
  Player.m_bBezierWalk = true;
  Player.m_iBezierPhase = 1;
  std::snprintf(Player.m_szBezierName, sizeof Player.m_szBezierName, "cart01");
  Player.m_dBezierLength = 30.0;
  Player.m_dBezierDistance = 12.5;
  write("bezier_walk.bin");
  Player.m_bBezierWalk = false;
  Player.m_bDrive = true;
  write("driving.bin");
  Player.m_bDrive = false;
}

// The villagers' block as a save writes it: a farmer waving, and one on
// its routine half way along a walk of four points.
void VillagerBlockSeeds() {
  fuzzing::EnterVillagerGame();
  Postac* waving = PMgr.CreateActor("farmer", {3.0f, 0.0f, 4.0f}, Orientation{});
  Postac* walking = PMgr.CreateActor("farmer", {10.0f, 0.0f, 3.0f}, Orientation{});
  if (!waving || !walking) Fail("cannot make the farmers");
  PMgr.InitPostac(waving, nullptr);
  PMgr.InitPostac(walking, nullptr);
  SetPhase(waving, "wave");
  const math::Float3 points[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  std::copy(std::begin(points), std::end(points), walking->path.points);
  walking->path.nPoints = 4;
  walking->path.nCurrentPoint = 1;
  walking->fSegmentLength = 10.0f;
  walking->fSegmentDone = 3.0f;
  walking->bWalking = 1;
  SaveStream block;
  PMgr.Save(&block);
  PMgr.DeleteAllNPCs();
  WriteSeed("fuzz_villager_block", "two_farmers.bin", block.Bytes().data(), block.Bytes().size());
}

// The two-field world the field targets play in: its field file, and the
// fields' block a save writes of it.
void FieldSeeds() {
  const std::string file = fuzzing::TwoFields();
  WriteSeed("fuzz_field_file", "two_fields.fld", file);
  WriteHost("maps/fuzz.fld", file);
  FieldMgr.OnLeaveWorld();
  std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "maps\\fuzz.map");
  FieldMgr.OnEnterWorld();
  if (FieldMgr.m_dwFields != 2) Fail("cannot load the two fields");
  SaveStream block;
  FieldMgr.SaveState(&block);
  FieldMgr.OnLeaveWorld();
  WriteSeed("fuzz_field_block", "two_fields.bin", block.Bytes().data(), block.Bytes().size());
}

// The wild plants of the wild-plant target's world as a save writes them:
// a marker grown large enough for a dozen plants scattered round it, their
// objects made near the camera, one of them picked on day 40.
void WildPlantSeeds() {
  HOBJECT marker = fuzzing::EnterWildPlantWorld();
  if (!marker) Fail("cannot make the wild-plant marker");
  Engine.SetObjectScale(marker, math::Float3{60.0f, 60.0f, 60.0f});
  WildPlants.OnEnterWorld();
  Camera.m_vPosition = fuzzing::kWildPlantMarker;
  WildPlants.Update();
  if (WildPlants.m_dwCount < 2 || !WildPlants.m_hObjects[1]) Fail("cannot scatter the wild plants");
  Env.m_dwDayOfYear = 40;
  WildPlants.PickUp(WildPlants.m_hObjects[1]);
  SaveStream block;
  WildPlants.SaveBlock(&block);
  WildPlants.OnLeaveWorld();
  WriteSeed("fuzz_wild_plant_block", "scattered.bin", block.Bytes().data(), block.Bytes().size());
}

// The greenhouse target's three planters as a save writes them: an empty
// one, a seedling replanted on day 38 and a tomato grown from day 10 through
// green to ripe on day 40, with seedlings in stock.
void GreenhouseSeeds() {
  if (!fuzzing::EnterGreenhouseWorld()) Fail("cannot build the greenhouse's planters");
  Greenhouse.m_nSeedlings[0] = 4;
  Greenhouse.m_nSeedlings[1] = 1;
  for (uint32_t i : {1u, 2u}) {
    GrhousePlanter& p = Greenhouse.m_pPlanters[i];
    p.bPlanted = 1;
    p.kindBits = static_cast<uint8_t>(i - 1);
    p.nPlantingDay = 10;
  }
  for (uint32_t day : {12u, 25u, 40u}) {
    if (day == 40) Greenhouse.m_pPlanters[1].nPlantingDay = 38;
    Env.m_dwDayOfYear = day;
    Greenhouse.OnNewDay();
  }
  if (Greenhouse.m_pPlanters[2].stage != kStageRipe) Fail("cannot grow the greenhouse's tomato");
  SaveStream block;
  Greenhouse.SaveBlock(&block);
  WriteSeed("fuzz_greenhouse_block", "three_planters.bin", block.Bytes().data(), block.Bytes().size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: fuzz_make_seeds <source folder> <seed folder>");
  g_Source = fs::absolute(argv[1]);
  g_Seeds = fs::absolute(argv[2]);
  const fs::path scratch = g_Seeds / "scratch";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  os::SetProgramFolder(scratch.string());
  os::SetCurrentDirectory(scratch.string());
  Engine.Construct();
  ContainerSeeds();
  VehicleScriptSeeds();
  MeshCacheSeeds();
  BytecodeSeeds();
  TerrainSeeds();
  WaveSeeds();
  PoleScriptSeeds();
  FireplaceSeeds();
  ActionBlockSeeds();
  FarmAnimalsBlockSeeds();
  PlayerBlockSeeds();
  VillagerBlockSeeds();
  SaveSlotSeeds();
  FieldSeeds();  // in the save slots' per-user folder
  WildPlantSeeds();  // each of these two makes the engine anew
  GreenhouseSeeds();
  GroundEffectSeeds();  // last: the others run without a device
  os::SetCurrentDirectory(g_Seeds.string());
  fs::remove_all(scratch);
  return 0;
}
