// The start-up effects, compiled from the game's sources, against the C++
// that feeds them: every module keeps Direct3D's registers apart (each
// resource of a stage on a binding of its own, in the stage's descriptor
// set and its register class's range), and every constant buffer a module
// declares has its members where the C++ layout that fills the buffer puts
// them, read back from the SPIR-V.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/reflection.h"
#include "platform/gpu/states.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/post_process.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/render_fixture.h"
#include "world/terrain_shading.h"
#include "world/water.h"

namespace {

// One row of a layout table. Offset and size are in bytes and are compared as they stand with the
// numbers reflected from the SPIR-V, so both have to match exactly.
struct Member {
  const char* name;  // as the HLSL names it
  uint32_t offset, size;
};
// A member of a C++ layout under the name the HLSL gives it.
#define MEMBER(hlsl, type, member) Member{hlsl, offsetof(type, member), sizeof(type::member)}
// A member the HLSL names as the C++ does.
#define SAME(type, member) MEMBER(#member, type, member)

// A constant buffer as the C++ fills it: the HLSL cbuffer's name, the slot
// the C++ binds it to, the bytes it writes, and the members a shader may
// declare.
struct Layout {
  // The key LayoutOf searches by. It has to equal the reflected resource name, so cbuffers that
  // share one C++ struct, as CBMatricesCube and CBMatricesCubeProbe do, need a row each.
  const char* cbuffer;
  // A register number within the constant buffer class, not a binding; the member test converts it
  // with gpu::BindingOf. Two rows may share a slot, as CBMatrices and CBSkyVS share
  // kSlotCBMatrices.
  uint32_t slot;
  // An upper bound: a shader may declare a shorter buffer than this, but not a longer one.
  uint32_t bytes;
  // Looked up by name, so the order is free. A shader may leave members out, but one it declares
  // without a row here fails the test.
  std::vector<Member> members;
};

std::vector<Member> CubeMembers() {
  return {MEMBER("mCubeView", CBMatricesCubeData, faces), MEMBER("mCubeProjection", CBMatricesCubeData, projection)};
}
// MEMBER only copies its first argument into the initializer, so a run-time pointer serves as well
// as a literal. The pointer itself is kept, and the text has to outlive the static table; the
// string literals passed below do.
std::vector<Member> Float4Member(const char* name) { return {MEMBER(name, CBFloat4Data, values)}; }
// Here the buffer is a bare matrix with no struct around it, so there is no member for offsetof:
// the offset is 0 and the size is the whole matrix.
std::vector<Member> MatrixMember(const char* name) { return {{name, 0, sizeof(Matrix4x4)}}; }

// The table is built on the first call and lives until the program ends, which is why LayoutOf can
// hand out pointers into it.
const std::vector<Layout>& CppLayouts() {
  // The rows are held to the shaders in both directions: a cbuffer without a row fails the member
  // test, and so does a row that no start-up module declares. Adding, renaming or dropping a
  // cbuffer in the HLSL therefore means changing this table with it.
  static const std::vector<Layout> layouts = {
      {"CBMatrices", kSlotCBMatrices, sizeof(CBMatricesData),
       {MEMBER("mViewProjection", CBMatricesData, camera), MEMBER("mLightNear", CBMatricesData, lightNear),
        MEMBER("mLightFar", CBMatricesData, lightFar), MEMBER("vCameraUp", CBMatricesData, up),
        MEMBER("fZero", CBMatricesData, zero)}},
      {"CBLightParams", kSlotCBLightParams, sizeof(CBLightParamsData),
       {SAME(CBLightParamsData, vSunDirection),      SAME(CBLightParamsData, vSkyAmbient),
        SAME(CBLightParamsData, vGrassDensityTexel), SAME(CBLightParamsData, fDeferredLights),
        SAME(CBLightParamsData, fShadowSoftness),    SAME(CBLightParamsData, vFogColour),
        SAME(CBLightParamsData, vCameraPosition),    SAME(CBLightParamsData, vCameraForward),
        SAME(CBLightParamsData, fUnused23),
        SAME(CBLightParamsData, fFogNear),           SAME(CBLightParamsData, fFogInverseRange),
        SAME(CBLightParamsData, fFogMax),            SAME(CBLightParamsData, fFogCone),
        SAME(CBLightParamsData, fTreeNormalAdjustment), SAME(CBLightParamsData, fZero29),
        SAME(CBLightParamsData, fSkinmeshLightCoef), SAME(CBLightParamsData, fBloomCone),
        SAME(CBLightParamsData, fShadowBias),        SAME(CBLightParamsData, fRainWetness),
        SAME(CBLightParamsData, fSkyBrightness),     SAME(CBLightParamsData, fWeather),
        SAME(CBLightParamsData, fNightFactor),       SAME(CBLightParamsData, fWorkProgress),
        SAME(CBLightParamsData, fEnvColour0),        SAME(CBLightParamsData, fEnvColour1),
        SAME(CBLightParamsData, fEnvColour2),        SAME(CBLightParamsData, fEnvColour3),
        SAME(CBLightParamsData, fSunRayDensity),     SAME(CBLightParamsData, fHumidity)}},
      {"CBMatricesCube", kSlotCBMatricesCube, sizeof(CBMatricesCubeData), CubeMembers()},
      {"CBMatricesCubeProbe", kSlotCBMatricesCubeProbe, sizeof(CBMatricesCubeData), CubeMembers()},
      {"CBMovementParams", kSlotCBMovementParams, sizeof(CBFloat4Data), Float4Member("vMovement")},
      {"CBMovementParamsShadow", kSlotCBMovementParamsShadow, sizeof(CBFloat4Data), Float4Member("vMovement")},
      {"CBWorld", kSlotCBWorld, sizeof(Matrix4x4), MatrixMember("mWorld")},
      {"CBWorldViewProjection", kSlotCBShadowWorld, sizeof(Matrix4x4), MatrixMember("mWorldLight")},
      {"CBDirtyWorn", kSlotCBDirtyWorn, sizeof(CBDirtyWornData),
       {MEMBER("iHasDirt", CBDirtyWornData, hasDirt), MEMBER("fDirt", CBDirtyWornData, dirt),
        MEMBER("fDirtyWornZero", CBDirtyWornData, zero), MEMBER("fWear", CBDirtyWornData, wear),
        MEMBER("iHasColor", CBDirtyWornData, hasColor), MEMBER("vColor", CBDirtyWornData, color)}},
      {"CBTempCB", kSlotCBTempCB, sizeof(strTempCB), {{"vTemp", offsetof(strTempCB, x), sizeof(strTempCB)}}},
      {"CBTStep", kSlotCBTStep, sizeof(CBFloat4Data), Float4Member("vFade")},
      {"CBLightLevel", kSlotCBLightLevel, sizeof(CBFloat4Data), Float4Member("vLightLevel")},
      {"CBTextureParams", kSlotCBTextureParams, sizeof(CBTextureParamsData),
       {MEMBER("iMetalnessPresent", CBTextureParamsData, metalnessPresent),
        MEMBER("fMetalness", CBTextureParamsData, metalness),
        MEMBER("iGlossinessPresent", CBTextureParamsData, glossinessPresent),
        MEMBER("fGlossiness", CBTextureParamsData, glossiness),
        MEMBER("fDetailDensity", CBTextureParamsData, detailDensity),
        MEMBER("iDetailPresent", CBTextureParamsData, detailPresent),
        MEMBER("fNormalDensity", CBTextureParamsData, normalDensity),
        MEMBER("iTransparent", CBTextureParamsData, transparent),
        MEMBER("vTessellation", CBTextureParamsData, tessellation)}},
      {"CBBones", kSlotCBBones, sizeof(CBBonesData), {SAME(CBBonesData, mBones)}},
      {"CBSunFlare", kSlotCBSunFlare, sizeof(CBSunFlareData),
       {SAME(CBSunFlareData, vSunPosition), SAME(CBSunFlareData, fSunZero), SAME(CBSunFlareData, fSunOne),
        SAME(CBSunFlareData, vSkyLight), SAME(CBSunFlareData, fSkyLightZero), SAME(CBSunFlareData, fSampleCount),
        SAME(CBSunFlareData, fExposure), SAME(CBSunFlareData, fSunDistance), SAME(CBSunFlareData, fDecay),
        SAME(CBSunFlareData, fWeight), SAME(CBSunFlareData, fFlare), SAME(CBSunFlareData, fSampleStep),
        SAME(CBSunFlareData, fGamma)}},
      {"CBBloom", kSlotCBBloom, sizeof(CBBloomData), {SAME(CBBloomData, vBloomOffsets), SAME(CBBloomData, vBloomWeights)}},
      {"CBInvView", kSlotCBInvView, sizeof(CBInvViewData),
       {SAME(CBInvViewData, mInvViewProjection), SAME(CBInvViewData, fDesaturation), SAME(CBInvViewData, fFocus),
        SAME(CBInvViewData, fRange), SAME(CBInvViewData, fCinematicFilter), SAME(CBInvViewData, fCineA),
        SAME(CBInvViewData, fCineB), SAME(CBInvViewData, fCineC), SAME(CBInvViewData, fCineD),
        SAME(CBInvViewData, fCineE), SAME(CBInvViewData, fCineF), SAME(CBInvViewData, fCineLinearWhite),
        SAME(CBInvViewData, fFogDist)}},
      {"CBDeferredLights", kSlotCBDeferredLights, sizeof(DeferredLight) * kMaxDeferredLights,
       {{"vLights", 0, sizeof(DeferredLight) * kMaxDeferredLights}, MEMBER("vLights.vPosition", DeferredLight, position),
        MEMBER("vLights.fRange", DeferredLight, range), MEMBER("vLights.vColour", DeferredLight, colour),
        MEMBER("vLights.fPower", DeferredLight, power)}},
      {"CBFXAA", kSlotCBFXAA, sizeof(CBFXAAData), {SAME(CBFXAAData, vInverseScreen), SAME(CBFXAAData, vZero)}},
      {"CBLWorld", kSlotCBLWorld, sizeof(CBLWorldData),
       {SAME(CBLWorldData, mProjectorWorld), SAME(CBLWorldData, vProjectorPosition), SAME(CBLWorldData, fUnused0),
        SAME(CBLWorldData, vProjectorDirection), SAME(CBLWorldData, fUnused1), SAME(CBLWorldData, vProjectorColour),
        SAME(CBLWorldData, fUnused2),
        SAME(CBLWorldData, fProjectorRadius), SAME(CBLWorldData, fProjectorPower), SAME(CBLWorldData, fProjectorCone),
        SAME(CBLWorldData, fProjectorCosHalfCone)}},
      {"CBProjMatrices", kSlotCBProjMatrices, sizeof(CBProjMatricesData),
       {SAME(CBProjMatricesData, mProjectorViewProjection), SAME(CBProjMatricesData, mProjectorView)}},
      {"CBSkyVS", kSlotCBMatrices, sizeof(CBSkyVSData),
       {MEMBER("mWorld", CBSkyVSData, world), MEMBER("mWorldViewProjection", CBSkyVSData, worldViewProjection)}},
      {"CBSkyPS", kSlotCBLightParams, sizeof(CBSkyPSData),
       {MEMBER("vSkyTint", CBSkyPSData, skyTint), MEMBER("vSunTint", CBSkyPSData, sunTint),
        MEMBER("vSunDirection", CBSkyPSData, sunDirection), MEMBER("vFogTint", CBSkyPSData, fogTint),
        MEMBER("vCameraPosition", CBSkyPSData, cameraPosition), MEMBER("fSkyFogHeight", CBSkyPSData, skyFogHeight),
        MEMBER("fSkyFogCoef", CBSkyPSData, skyFogCoef), MEMBER("fSunDisc", CBSkyPSData, sunDisc),
        MEMBER("fNight", CBSkyPSData, night), MEMBER("fPresetBlend", CBSkyPSData, presetBlend),
        MEMBER("fWeather", CBSkyPSData, weather), MEMBER("fLowSun", CBSkyPSData, lowSun),
        MEMBER("fSubset", CBSkyPSData, subset), MEMBER("fDesaturate", CBSkyPSData, desaturate),
        MEMBER("fBrightness", CBSkyPSData, brightness), MEMBER("vSunUV", CBSkyPSData, sunUV),
        MEMBER("vCloudOffset", CBSkyPSData, cloudOffset), MEMBER("vZero", CBSkyPSData, zero),
        MEMBER("vSunsetColor", CBSkyPSData, sunsetColor), MEMBER("vWhite", CBSkyPSData, white)}},
      {"CBWater", kSlotCBWater, sizeof(WaterConstants),
       {SAME(WaterConstants, fScrollU), SAME(WaterConstants, fScrollV), SAME(WaterConstants, fLevelOffset),
        SAME(WaterConstants, fWorldTime)}},
      {"TerrainRenderParams", 0, sizeof(TerrainRenderParams),
       {MEMBER("mViewProjection", TerrainRenderParams, viewProjection),
        MEMBER("vInverseScaleA", TerrainRenderParams, inverseScaleA),
        MEMBER("vInverseScaleB", TerrainRenderParams, inverseScaleB), MEMBER("fUnused", TerrainRenderParams, unused)}},
      {"TerrainAlbedo", 4, sizeof(TerrainAlbedo),
       {MEMBER("vAlbedoNear", TerrainAlbedo, near), MEMBER("vAlbedoFar", TerrainAlbedo, far),
        MEMBER("vAlbedoLast", TerrainAlbedo, last), MEMBER("vAlbedoZero", TerrainAlbedo, zero)}},
      {"CBTerrainShadow", kSlotCBShadowWorld, sizeof(TerrainShadowMatrices),
       {MEMBER("mLightView", TerrainShadowMatrices, view),
        MEMBER("mLightProjection", TerrainShadowMatrices, projection)}},
  };
  return layouts;
}
#undef SAME
#undef MEMBER

// Compares the text of the names and returns the first row that fits, or null for a cbuffer the
// table does not know. The caller reports the null as a failure of the module.
const Layout* LayoutOf(const std::string& cbuffer) {
  for (const Layout& layout : CppLayouts())
    if (cbuffer == layout.cbuffer) return &layout;
  return nullptr;
}

// One compiled module of the start-up effects, named for the messages.
struct Module {
  std::string label;  // "mesh VS (vertex)"
  // Borrowed from the effect table, so a Module is of use only until TearDown calls
  // ReleaseEffects.
  const gpu::Shader* shader;
};

// Runs the real start-up for each test, so the modules examined are those the game creates and not
// ones compiled for the test with settings of their own.
class ShaderContract : public render_testing::RenderTest {
 protected:
  // The order matters: the base fixture comes first, the sources have to be in the game directory
  // before CreateEffects compiles them, and the post-processing effects are then added to the same
  // table.
  void SetUp() override {
    RenderTest::SetUp();
    render_testing::CopyGameShaders(game);
    ASSERT_EQ(StartDevice(), S_OK);
    CreateEffects();
    PostProcess.CreateResources();
    // An effect that fails to load takes no entry, so a short count reveals it. Without this check
    // its modules would simply be absent and the tests would pass over them. A fatal failure here
    // also keeps the test body from running.
    ASSERT_EQ(g_EffectTable.m_dwNumEffects, kStartupEffects + kPostEffects);
  }
  // Undoes SetUp in reverse. GoogleTest calls it even when an assertion in SetUp failed, so it
  // also has to cope with a start-up that stopped half way.
  void TearDown() override {
    PostProcess.Release();
    ReleaseEffects();
    RenderTest::TearDown();
  }

  // Every distinct module of the effect table (effects share many).
  static std::vector<Module> Modules() {
    std::vector<Module> modules;
    // Keyed by the SPIR-V words and not by the pointer, so two shader objects with identical code
    // count as one module, whichever effects hold them.
    std::set<std::vector<uint32_t>> seen;
    for (uint32_t i = 0; i < g_EffectTable.m_dwNumEffects; ++i) {
      const ShaderEffect& e = g_EffectTable.m_Effects[i];
      // An effect need not have every stage; those it lacks are null here and are skipped below.
      for (const gpu::Shader* shader : std::initializer_list<const gpu::Shader*>{
               e.vertexShader, e.pixelShader, e.hullShader, e.domainShader, e.geometryShader}) {
        // The null test has to come first, as spirv() is called on the pointer. insert() reports
        // false for code already seen.
        if (!shader || !seen.insert(shader->spirv()).second) continue;
        // The label carries the first effect in table order that uses the module. A failure
        // reported under it concerns every other effect that shares the same code.
        modules.push_back({std::string(e.name) + " " + shader->entry() + " (" + gpu::StageName(shader->stage()) + ")",
                           shader});
      }
    }
    return modules;
  }
};

}  // namespace

// Works on each module by itself: a module is a single stage, and stages are told apart by their
// descriptor set, so the same binding number in two modules is no collision.
TEST_F(ShaderContract, EveryModuleKeepsItsRegistersApartInItsStagesSet) {
  const std::vector<Module> modules = Modules();
  // A floor against an empty pass: with no modules the loops below would check nothing and
  // succeed.
  EXPECT_GT(modules.size(), 100u);
  std::vector<std::string> colliding;
  for (const Module& m : modules) {
    std::map<uint32_t, std::string> taken;  // binding -> resource
    bool collides = false;
    for (const gpu::ShaderResource& r : m.shader->resources()) {
      // The set follows from the stage alone, so each resource of a module has to name the same
      // one.
      EXPECT_EQ(r.set, gpu::DescriptorSetOf(m.shader->stage())) << m.label << " " << r.name;
      // Turns the binding back into a register. No value comes back for a number outside the
      // ranges, and since the result is dereferenced next, this is a fatal assertion: it ends the
      // whole test, leaving later modules unexamined.
      const std::optional<gpu::Register> reg = gpu::RegisterAt(r.binding);
      ASSERT_TRUE(reg) << m.label << " " << r.name << " at binding " << r.binding;
      // A binding can decode to a register and still be wrong, for instance a texture that landed
      // among the constant buffers; comparing the classes catches that.
      EXPECT_EQ(reg->kind, r.kind) << m.label << " " << r.name << " lies outside the range of its register class";
      // emplace leaves an existing entry alone and returns it. With resources A, B and C at
      // bindings 3, 7 and 3, the first two are added; for C, added is false and at->second is A,
      // so the message can name both.
      const auto [at, added] = taken.emplace(r.binding, r.name);
      if (!added) {
        ADD_FAILURE() << m.label << ": " << r.name << " and " << at->second << " share binding " << r.binding;
        collides = true;
      }
    }
    // Done after the resource loop, so a module is listed once however many of its resources
    // collide.
    if (collides) colliding.push_back(m.label);
  }
  // Each collision has already failed above; this adds the total, which shows whether one module
  // is at fault or the whole scheme.
  EXPECT_TRUE(colliding.empty()) << colliding.size() << " of " << modules.size() << " modules collide";
}

// Starts from what the shaders declare and looks up the C++ side, then turns round at the end and
// asks that each C++ row was met at least once.
TEST_F(ShaderContract, EveryConstantBufferMemberSitsWhereTheCppThatFillsItPutsIt) {
  // Filled as soon as a row is found, before its slot and members are compared, so a mismatch is
  // not reported a second time as an undeclared layout.
  std::set<std::string> declared;
  int members = 0;
  for (const Module& m : Modules()) {
    for (const gpu::ShaderResource& r : m.shader->resources()) {
      // Textures, samplers and the other classes have no member layout to compare.
      if (r.kind != gpu::RegisterClass::ConstantBuffer) continue;
      const Layout* layout = LayoutOf(r.name);
      if (!layout) {
        ADD_FAILURE() << m.label << " declares cbuffer " << r.name << ", which no C++ layout fills";
        // Goes on with the next resource, so one run reports every unknown cbuffer.
        continue;
      }
      declared.insert(r.name);
      // The layout holds a register number and the reflection a binding, so the slot is converted
      // before the two are compared.
      EXPECT_EQ(r.binding, gpu::BindingOf(gpu::RegisterClass::ConstantBuffer, layout->slot))
          << m.label << " " << r.name << " is not at the slot the C++ binds it to";
      // Less is allowed: a shader that declares only the leading members of a buffer reads a part
      // of what the C++ writes.
      EXPECT_LE(r.bytes, layout->bytes) << m.label << " " << r.name << " reads past what the C++ writes";
      for (const gpu::BufferMember& member : r.members) {
        const Member* expected = nullptr;
        // Array elements appear under dotted names: vLights.fRange is matched with the offset
        // inside one DeferredLight. As vLights itself starts at 0, that is also the offset of the
        // first light from the start of the buffer.
        for (const Member& cpp : layout->members)
          if (member.name == cpp.name) expected = &cpp;
        if (!expected) {
          ADD_FAILURE() << m.label << " " << r.name << "." << member.name << " has no member in the C++ layout";
          continue;
        }
        // Offset and size are checked apart, because a member can start at the right place and
        // still have another length, such as an array with a different count.
        EXPECT_EQ(member.offset, expected->offset) << m.label << " " << r.name << "." << member.name;
        EXPECT_EQ(member.size, expected->size) << m.label << " " << r.name << "." << member.name;
        // Counts only members that were really compared, not those without a counterpart.
        ++members;
      }
    }
  }
  // If reflection returned buffers without members, the inner loop would never run; this floor
  // turns that into a failure.
  EXPECT_GT(members, 100);
  // A layout no shader declares is a row that has drifted from the sources.
  for (const Layout& layout : CppLayouts()) EXPECT_TRUE(declared.count(layout.cbuffer)) << layout.cbuffer;
}
