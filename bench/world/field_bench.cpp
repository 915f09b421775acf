// One tick of the field worker over 160 fields of 10,000 sown plants each
// (growth of every plant and the current field's statistics, with an empty
// work queue), measured against a plain pass that reads and writes every
// one of those 1,600,000 flag words in the same run: the ratio is what the
// tick costs in plain passes over the plants.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/main_game.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

constexpr uint32_t kSide = 100;
constexpr uint32_t kPlants = kSide * kSide;

// Every field sown with a crop on a day of its own, a few days apart from
// plant to plant, so the plants stand at every stage.
void FillFields() {
  for (uint32_t f = 0; f < MAX_FIELDS; ++f) {
    FieldRec& field = FieldMgr.m_Fields[f];
    field.vMin = {200.0f * static_cast<float>(f), 0.0f, 0.0f};
    field.vMax = field.vMin + math::Float3{50.0f, 0.0f, 50.0f};
    field.vCentre = field.vMin + math::Float3{25.0f, 0.0f, 25.0f};
    field.dwColumns = field.dwRows = kSide;
    field.pPlants = std::make_unique<PlantRec[]>(kPlants);
    field.dwPlants = kPlants;
    for (uint32_t p = 0; p < kPlants; ++p) {
      const uint32_t flags = PF_IN_FIELD | PF_ARABLE | PF_SOWN | PF_CULTIVATED | PF_PLOUGHED;
      field.pPlants[p].dwFlags = WithSowingDay(WithCropCode(flags, 1 + (f + p) % 10), (p * 7) % 150);
    }
  }
  FieldMgr.m_dwFields = MAX_FIELDS;
  FieldMgr.m_bFieldsLoaded = true;
  FieldMgr.m_iCurrentField = 0;
  MainGame.m_nFrame = EFieldMgr::kFirstWorkerFrame;
  Env.m_dwDayOfYear = 160;
}

// True once a tick has grown the plants: none stands at stage 0 any more
// where it was sown long enough ago, so the tick passed its gates.
bool TickGrewThePlants() {
  const PlantRec& plant = FieldMgr.m_Fields[0].pPlants[0];  // sown on day 0
  return Stage(plant.dwFlags) != 0;
}

// Both read and write every one of the same 1,600,000 plants' flag words once.
void BM_FieldWorkerTick(benchmark::State& state) {
  FillFields();
  FieldMgr.ThreadUpdate();  // the stages settle; later ticks find them in place
  if (!TickGrewThePlants()) {
    state.SkipWithError("the worker's tick did not run");
    FieldMgr.OnLeaveWorld();
    return;
  }
  for (auto _ : state) {
    FieldMgr.ThreadUpdate();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * MAX_FIELDS * kPlants);
  state.SetLabel("160 fields of 10,000 plants");
  FieldMgr.OnLeaveWorld();
}
BENCHMARK(BM_FieldWorkerTick)->Unit(benchmark::kMillisecond);

void BM_PlainPassOverTheFlagWords(benchmark::State& state) {
  FillFields();
  for (auto _ : state) {
    for (uint32_t f = 0; f < MAX_FIELDS; ++f) {
      PlantRec* plants = FieldMgr.m_Fields[f].pPlants.get();
      for (uint32_t p = 0; p < kPlants; ++p) plants[p].dwFlags ^= 0x80000000u;
      benchmark::DoNotOptimize(plants);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * MAX_FIELDS * kPlants);
  state.SetLabel("read and write every flag word");
  FieldMgr.OnLeaveWorld();
}
BENCHMARK(BM_PlainPassOverTheFlagWords)->Unit(benchmark::kMillisecond);

}  // namespace
