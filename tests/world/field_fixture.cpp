/*
 * Builds field files in memory and gives the tests a world to load them into. Grid describes a
 * field, RecordBytes lays out its record, and FieldFileBytes joins the records and their plants
 * behind a version and a count. Enter passes such a file through EnterBytes, which writes it as
 * maps/test.fld and lets FieldMgr load it. SetUp has to run before that, because it names the
 * program folder and the current world.
 */
#include "tests/world/field_fixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/core/program.h"
#include "engine/engine.h"
#include "engine/frame/update_threads.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "engine/worker_handles.h"
#include "platform/os/env.h"
#include "platform/os/thread.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace field_testing {

namespace {

template <typename T>
void Put(std::string& out, size_t offset, const T& value) {
  // Never grows the string: it has to hold offset + sizeof value bytes already.
  std::memcpy(out.data() + offset, &value, sizeof value);
}

template <typename T>
void Append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

FieldSpec FieldSpec::Grid(float x, float z, float w, float d, uint32_t flags, const char* name) {
  FieldSpec f;
  f.min = {x, 0.0f, z};
  f.max = {x + w, 0.0f, z + d};
  f.centre = {x + w / 2, 0.0f, z + d / 2};
  // Two plants a unit, with fractions cut off: a width of 10 gives 20 columns, 0.5 gives 1.
  f.columns = static_cast<uint32_t>(2 * w);
  f.rows = static_cast<uint32_t>(2 * d);
  f.name = name;
  f.heights.assign(size_t{f.columns} * f.rows, 0.0f);
  f.flags.assign(size_t{f.columns} * f.rows, flags);
  return f;
}

std::string RecordBytes(const FieldSpec& f) {
  // The filler and the runtime bytes go in first and the members are put over them, so what
  // remains of either marks bytes that no member covers.
  std::string r(396, static_cast<char>(f.filler));
  std::fill(r.begin() + 128, r.end(), static_cast<char>(f.runtime));
  Put(r, 0, f.value);
  Put(r, 4, f.owned);
  Put(r, 5, f.flag5);
  for (int i = 0; i < 3; ++i) {
    Put(r, 8 + 4 * i, (&f.centre.x)[i]);
    Put(r, 20 + 4 * i, (&f.min.x)[i]);
    Put(r, 32 + 4 * i, (&f.max.x)[i]);
  }
  Put(r, 56, f.columns);
  Put(r, 60, f.rows);
  // Clears the filler from the name's 40 bytes, so a shorter name ends in zeros. One of 40
  // characters or more fills them and has no terminator.
  std::fill(r.begin() + 76, r.begin() + 116, '\0');
  std::memcpy(r.data() + 76, f.name.data(), std::min<size_t>(f.name.size(), 40));
  Put(r, 116, f.factor);
  Put(r, 120, f.workable);
  Put(r, 124, f.flag124);
  return r;
}

std::string FieldFileBytes(const std::vector<FieldSpec>& fields, uint32_t version, std::optional<uint32_t> count) {
  std::string out;
  Append(out, version);
  Append(out, count.value_or(static_cast<uint32_t>(fields.size())));
  for (const FieldSpec& f : fields) {
    out += RecordBytes(f);
    // plantCount changes only the number written; the plants that follow are still those in flags,
    // which lets a test make a false claim. heights must be at least as long as flags.
    Append(out, f.plantCount.value_or(static_cast<uint32_t>(f.flags.size())));
    for (size_t p = 0; p < f.flags.size(); ++p) {
      Append(out, f.heights[p]);
      Append(out, f.flags[p]);
    }
  }
  return out;
}

void FieldTest::SetUp() {
  os::SetProgramFolder(game.path());
  game.Write("prefabs/special/marker.x", testing_support::kTriangleX);
  game.Write("user/save/.keep", "");
  g_UserFolder = game.path() + "/user";
  Engine.Construct();
  std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "maps\\test.map");
  MainGame.m_nFrame = EFieldMgr::kFirstWorkerFrame;
  Env.m_dwDayOfYear = 0;
  Env.m_dwYear = 0;
  g_hFUpdateMutex = os::CreateMutex(false);
}

void FieldTest::TearDown() {
  // The world is left while the engine's objects and the mutex still exist; the mutex is closed
  // last.
  FieldMgr.OnLeaveWorld();
  Engine.DeleteAllObjects();
  os::CloseHandle(g_hFUpdateMutex);
  g_hFUpdateMutex = nullptr;
}

// For files expected to load whole. Tests of damaged files call EnterBytes, which asserts nothing
// about the result.
void FieldTest::Enter(const std::vector<FieldSpec>& fields) {
  EnterBytes(FieldFileBytes(fields));
  ASSERT_TRUE(FieldMgr.m_bFieldsLoaded);
  ASSERT_EQ(FieldMgr.m_dwFields, fields.size());
}

void FieldTest::EnterBytes(const std::string& bytes) {
  game.Write("maps/test.fld", bytes);
  FieldMgr.OnEnterWorld();
}

void FieldTest::Tick() {
  // The work is handed over first and then done on the calling thread, so its results are there
  // when Tick returns.
  FieldMgr.HandOverWork();
  FieldMgr.ThreadUpdate();
}

std::string FieldTest::Log() const { return game.Read("!ConsoleLog.txt"); }

int FieldTest::CountLogged(const std::string& line) const {
  std::istringstream lines(Log());
  int count = 0;
  for (std::string l; std::getline(lines, l);) count += l == line;
  return count;
}

// Checks neither index, and a field without plants has a null pPlants.
PlantRec& FieldTest::Plant(uint32_t field, uint32_t index) { return FieldMgr.m_Fields[field].pPlants[index]; }
uint32_t FieldTest::Flags(uint32_t field, uint32_t index) { return PlantFlags(Plant(field, index)); }

}  // namespace field_testing
