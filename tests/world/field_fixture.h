#pragma once
// Field files written byte by byte at the offsets the format gives (apart
// from the reader), and a game folder whose world "maps\test.map" loads
// them, with the field mutex made so that the hand-over and the worker's
// tick run inline.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "tests/support/temp_dir.h"
#include "world/field_records.h"

namespace field_testing {

// A field as a file holds it, with its plants.
struct FieldSpec {
  int32_t value = 0;
  uint8_t owned = 0, flag5 = 0;
  math::Float3 centre, min, max;
  uint32_t columns = 0, rows = 0;
  std::string name;
  float factor = 1.0f;
  uint8_t workable = 1;
  int32_t flag124 = 1;
  std::vector<float> heights;
  std::vector<uint32_t> flags;
  std::optional<uint32_t> plantCount;  // written in place of the plants' number
  uint8_t filler = 0;                  // the padding and reserved bytes
  uint8_t runtime = 0;                 // the bytes at 128..395, which readers ignore

  // A w x d metre rectangle with its minimum corner at (x, 0, z): 2w x 2d
  // plants at height 0, every flag word `flags`.
  static FieldSpec Grid(float x, float z, float w, float d, uint32_t flags, const char* name = "field");
};

// The 396 bytes of the record.
std::string RecordBytes(const FieldSpec& field);
// The file: the version, the count (the fields' number unless given), then
// each field's record, plant count and plants.
std::string FieldFileBytes(const std::vector<FieldSpec>& fields, uint32_t version = 12,
                           std::optional<uint32_t> count = std::nullopt);
// A flag word of an arable plant in the field with these extras.
constexpr uint32_t Arable(uint32_t extra = 0) { return PF_IN_FIELD | PF_ARABLE | extra; }
// A plant of the crop kind sown on the day of the year.
constexpr uint32_t Sown(uint32_t kind, uint32_t day, uint32_t year = 0, uint32_t stage = 0) {
  return WithStage(WithSownToday(WithCropCode(Arable(PF_SOWN), kind + 1), day, year), stage);
}

class FieldTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes "maps\test.fld" and enters the world; the fields must load.
  void Enter(const std::vector<FieldSpec>& fields);
  void EnterBytes(const std::string& bytes);
  // One frame's hand-over, then one tick of the worker, both inline.
  static void Tick();
  std::string Log() const;
  // How many lines of the log file are exactly the text.
  int CountLogged(const std::string& line) const;
  static PlantRec& Plant(uint32_t field, uint32_t index);
  static uint32_t Flags(uint32_t field, uint32_t index);

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

}  // namespace field_testing
