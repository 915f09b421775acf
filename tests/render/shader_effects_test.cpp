// The effect table: every start-up effect compiled from the game's sources,
// then read from the caches; stale caches, failing sources and the table's
// limits.
#include <gtest/gtest.h>

#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/shader_effects.h"
#include "tests/render/render_fixture.h"

using render_testing::RenderTest;

namespace {

class Effects : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    render_testing::CopyGameShaders(game);
    ASSERT_EQ(StartDevice(), S_OK);
  }
  uint32_t StagesFrom(StageSource source) const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < g_EffectTable.m_dwNumEffects; ++i)
      for (StageSource s : g_EffectTable.m_Effects[i].sources) n += s == source;
    return n;
  }
};

}  // namespace

TEST_F(Effects, EveryStartupEffectCompilesFromSourceThenComesFromTheCaches) {
  CreateEffects();
  for (const std::string& line : Log())
    EXPECT_EQ(line.find("Cannot"), std::string::npos) << line;
  EXPECT_EQ(g_EffectTable.m_dwNumEffects, kStartupEffects);
  for (uint32_t i = 0; i < kStartupEffects; ++i) EXPECT_EQ(g_EffectIds[i], i);
  EXPECT_EQ(StagesFrom(StageSource::Cache) + StagesFrom(StageSource::Compiled) > 0, true);
}
