// A skinned object's mesh: creation through the object table, playback of
// an animation (time, loop, reverse, speed, the keys' rate, blending, node
// substitutes), the neck turn, the hierarchy with the object's transform,
// bone positions and sockets, the bone palette's upload, drawing a mesh and
// the skeleton, and the engine's animation services.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/renderer.h"
#include "tests/render_mesh/skin_fixture.h"

namespace mesh_testing {
namespace {

class SkinPlayback : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    WriteAnimation("turn", testing_support::NeckTurnAnimationX("turn"));
  }
  // The object's neck after playing `name` for `seconds` in one step.
  math::Quaternion NeckAfter(HOBJECT object, const char* name, float seconds, float speed = 1.0f) {
    EXPECT_TRUE(object->pSkinMesh->SetAnimation(0.0f, name, false, speed));
    Step(object, seconds);
    return object->pSkinMesh->GetPose(BoneIndex(*object->pSkinMesh, "Neck")).rotation;
  }
};

void ExpectNear(const math::Float3& a, const math::Float3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(SkinPlayback, AnObjectOfAMissingModelIsNotCreated) {
  EXPECT_EQ(Skinned("models\\nobody.x"), nullptr);
  EXPECT_TRUE(Logged("SkinMesh Nie Created!"));
  HOBJECT farmer = Skinned();
  ASSERT_NE(farmer, nullptr);
  EXPECT_TRUE(farmer->pSkinMesh->IsCreated());
  EXPECT_EQ(farmer->fRadius, 1.0f);
  gpu::BufferDesc desc;
  farmer->pSkinMesh->GetBoneBuffer()->GetDesc(&desc);
  EXPECT_EQ(desc.byteWidth, 8192u);
  EXPECT_EQ(desc.usage, gpu::Usage::Dynamic);
  EXPECT_EQ(desc.bindFlags, static_cast<uint32_t>(gpu::BIND_CONSTANT_BUFFER));
}

// Half-way through the clip (0.5 of its 1 s, tick 15 of keys at 0 and 29)
// the neck's rotation lies 15/29 of the arc between the two keys; its
// world place, and a socket's, follow the object's turn and position.
TEST_F(SkinPlayback, ANeckTurnHalfWayGivesTheInterpolatedPoseAndItsWorldPlace) {
  game.Write("models/sockets.txt", "chin Neck 0.1 0 0 0 0 0\n");
  PreLoad();
  HOBJECT farmer = Skinned("models\\farmer.x", {2.0f, 0.0f, 5.0f}, 90.0f);
  ASSERT_NE(farmer, nullptr);
  ESkinMesh& skin = *farmer->pSkinMesh;
  EXPECT_TRUE(skin.SetAnimation(0.0f, "turn", false, 1.0f));
  Step(farmer, 0.5f);
  const int neck = BoneIndex(skin, "Neck");
  const BonePose& pose = skin.GetPose(neck);
  EXPECT_TRUE(QuaternionNear(pose.rotation, SlerpByHand(NeckKey(0), NeckKey(1), 15.0f / 29.0f)));
  ExpectNear(pose.position, {0.0f, 0.5f, 0.0f});

  // Turned 90 degrees about y, the model's x axis points along -z.
  math::Float3 at;
  ASSERT_TRUE(skin.GetBonePosition("Neck", &at));
  ExpectNear(at, {2.0f, 1.5f, 5.0f});
  ASSERT_TRUE(skin.GetBonePosition("hips", &at));
  ExpectNear(at, {2.0f, 1.0f, 5.0f});
  EXPECT_FALSE(skin.GetBonePosition("Tail", &at));

  // The chin sits 0.1 along the neck's own x axis: the neck turned by the
  // pose's rotation, then by the object's 90 degrees.
  const math::Matrix neckTurn = math::MatrixRotationQuaternion(pose.rotation);
  const math::Matrix object = math::MatrixRotationY(90.0f * 0.017453292f);
  const math::Float3 along = math::TransformNormal(math::TransformNormal({0.1f, 0.0f, 0.0f}, neckTurn), object);
  math::Float3 chin;
  Orientation orientation;
  ASSERT_TRUE(Engine.GetObjectSocket(farmer, "chin", &chin, &orientation));
  ExpectNear(chin, math::Float3{2.0f, 1.5f, 5.0f} + along);
  ExpectNear(orientation.right, math::Normalize(along));
  EXPECT_FALSE(Engine.GetObjectSocket(farmer, "ear", &chin, nullptr));
  EXPECT_TRUE(Logged("No socket ear in models\\farmer.x"));
}

TEST_F(SkinPlayback, SocketAnglesTurnTheSocketsOrientation) {
  game.Write("models/sockets.txt", "flat Hips 0 0.1 0 0 0 0\nturned Hips 0 0 0 90 0 0\n");
  PreLoad();
  HOBJECT farmer = Skinned();
  Step(farmer, 0.0f);
  math::Float3 point;
  Orientation flat, turned;
  ASSERT_TRUE(farmer->pSkinMesh->GetSocket("flat", &point, &flat));
  ExpectNear(point, {0.0f, 1.1f, 0.0f});  // 0.1 along the bone's world y row
  ExpectNear(flat.forward, {0.0f, 0.0f, 1.0f});
  ASSERT_TRUE(farmer->pSkinMesh->GetSocket("turned", &point, &turned));
  ExpectNear(turned.forward, {1.0f, 0.0f, 0.0f});  // the first angle turns about y
  ExpectNear(turned.up, {0.0f, 1.0f, 0.0f});
}

struct SpeedCase {
  const char* name;
  float speed;
  float step;      // seconds of one frame
  int framesToEnd; // frames until the clip is finished
};
void PrintTo(const SpeedCase& c, std::ostream* out) { *out << c.name; }

class SkinSpeeds : public SkinPlayback, public testing::WithParamInterface<SpeedCase> {};

// A non-looping clip of 1 s finishes within 0.01 s of its end and holds
// there; at speed 2 that takes half the time.
TEST_P(SkinSpeeds, ANonLoopingClipFinishesAtItsEnd) {
  PreLoad();
  HOBJECT farmer = Skinned();
  ESkinMesh& skin = *farmer->pSkinMesh;
  ASSERT_TRUE(skin.SetAnimation(0.0f, "turn", false, GetParam().speed));
  for (int frame = 1; frame <= GetParam().framesToEnd; ++frame) {
    EXPECT_FALSE(skin.IsAnimationFinished()) << frame;
    Step(farmer, GetParam().step);
  }
  EXPECT_TRUE(skin.IsAnimationFinished());
  Step(farmer, GetParam().step);
  EXPECT_FLOAT_EQ(skin.GetTime(), 1.0f) << "it holds at the end";
  EXPECT_TRUE(Engine.IsAnimationFinished(farmer));
}

INSTANTIATE_TEST_SUITE_P(Speeds, SkinSpeeds,
                         testing::Values(SpeedCase{"Normal", 1.0f, 0.1f, 10}, SpeedCase{"Double", 2.0f, 0.1f, 5},
                                         SpeedCase{"DoubleWithinTheLastHundredth", 2.0f, 0.248f, 2}),
                         [](const testing::TestParamInfo<SpeedCase>& p) { return p.param.name; });

TEST_F(SkinPlayback, ALoopingClipStartsAgainAndNeverFinishes) {
  PreLoad();
  HOBJECT farmer = Skinned();
  ESkinMesh& skin = *farmer->pSkinMesh;
  ASSERT_TRUE(skin.SetAnimation(0.0f, "turn", true, 1.0f));
  Step(farmer, 0.6f);
  EXPECT_FALSE(skin.IsAnimationFinished());
  Step(farmer, 0.6f);
  EXPECT_EQ(skin.GetTime(), 0.0f);
  EXPECT_FALSE(skin.IsAnimationFinished());
  skin.SetAnimationTime(0.25f);
  EXPECT_EQ(skin.GetTime(), 0.25f);
}

// A negative speed in the description reverses the clip: it starts at its
// length, plays backwards at twice the rate and ends at 0.
TEST_F(SkinPlayback, AReversedClipRunsFromItsEndToZero) {
  WriteAnimation("back", testing_support::NeckTurnAnimationX("back"));
  PreLoad("model prefabs\\models\\animations\\back.x\nanimation back -2\n");
  HOBJECT farmer = Skinned();
  ESkinMesh& skin = *farmer->pSkinMesh;
  ASSERT_TRUE(skin.SetAnimation(0.0f, "back", false, 1.0f));
  EXPECT_FLOAT_EQ(skin.GetTime(), 0.5f);
  EXPECT_FALSE(skin.IsAnimationFinished());
  Step(farmer, 0.25f);
  // Half-way back: the same pose as half-way forward.
  const int neck = BoneIndex(skin, "Neck");
  EXPECT_TRUE(QuaternionNear(skin.GetPose(neck).rotation, SlerpByHand(NeckKey(0), NeckKey(1), 15.0f / 29.0f)));
  Step(farmer, 0.3f);
  EXPECT_EQ(skin.GetTime(), 0.0f);
  EXPECT_TRUE(skin.IsAnimationFinished());
}

// The keys run at the rate the length is measured with: the file's ticks
// a second times the description's speed, or without a rate in the file,
// half the duration a second.
TEST_F(SkinPlayback, KeysRunAtTheRateOfTheLength) {
  WriteAnimation("fast", testing_support::NeckTurnAnimationX("fast"));
  WriteAnimation("free", testing_support::NeckTurnAnimationX("free", false));
  PreLoad("model prefabs\\models\\animations\\fast.x\nanimation fast 2\n");
  HOBJECT farmer = Skinned();
  const math::Quaternion halfWay = SlerpByHand(NeckKey(0), NeckKey(1), 15.0f / 29.0f);

  EXPECT_FLOAT_EQ(SkinMeshMgr.FindAnimation("fast")->fLength, 0.5f);
  EXPECT_TRUE(QuaternionNear(NeckAfter(farmer, "fast", 0.25f), halfWay)) << "the whole clip in half the time";

  const strSkinMesh* free = SkinMeshMgr.FindAnimation("free");
  EXPECT_EQ(free->dTicksPerSecond, 0.0);
  EXPECT_FLOAT_EQ(free->fLength, 2.0f);
  EXPECT_TRUE(QuaternionNear(NeckAfter(farmer, "free", 1.0f), halfWay)) << "not frozen on its first key";
}

// Starting a second clip blends from the pose the first left, linearly
// over the blend time; the first clip never blends.
TEST_F(SkinPlayback, ASecondClipBlendsFromTheFrozenPose) {
  WriteAnimation("other", testing_support::NeckTurnAnimationX("other"));
  PreLoad();
  HOBJECT farmer = Skinned();
  ESkinMesh& skin = *farmer->pSkinMesh;
  const int neck = BoneIndex(skin, "Neck");
  ASSERT_TRUE(skin.SetAnimation(5.0f, "turn", false, 1.0f));
  Step(farmer, 1.0f);  // the end: the second key, unblended
  const math::Quaternion end = skin.GetPose(neck).rotation;
  EXPECT_TRUE(QuaternionNear(end, NeckKey(1)));

  ASSERT_TRUE(skin.SetAnimation(0.4f, "other", false, 1.0f));
  Step(farmer, 0.1f);  // tick 3 of the new clip, 3/4 still the old pose
  const math::Quaternion fresh = SlerpByHand(NeckKey(0), NeckKey(1), 3.0f / 29.0f);
  EXPECT_TRUE(QuaternionNear(skin.GetPose(neck).rotation, SlerpByHand(fresh, end, 0.75f), 1e-3f));
  Step(farmer, 0.4f);  // past the blend time
  EXPECT_TRUE(QuaternionNear(skin.GetPose(neck).rotation, SlerpByHand(NeckKey(0), NeckKey(1), 15.0f / 29.0f)));

  EXPECT_FALSE(skin.SetAnimation(0.0f, "dance", true, 1.0f)) << "an unknown clip";
  EXPECT_STREQ(skin.GetCurrentAnimation()->szName, "other") << "the current one plays on";
}

// A clip that names the neck "Collar" drives the model's Neck once a
// substitute pairs the two names; without it the channel drives nothing.
TEST_F(SkinPlayback, ANodeSubstituteLetsAClipOfOtherNamesPlay) {
  WriteAnimation("collar", testing_support::NeckTurnAnimationX("collar", true, "Collar"));
  for (const bool paired : {false, true}) {
    SCOPED_TRACE(paired);
    SkinMeshMgr.FreeAll();
    PreLoad({}, paired ? "Neck Collar\n" : "Hips Pelvis\n");
    HOBJECT farmer = Skinned();
    const math::Quaternion neck = NeckAfter(farmer, "collar", 1.0f);
    EXPECT_EQ(QuaternionNear(neck, NeckKey(1)), paired);
    Engine.DeleteObject(farmer);
  }
}

TEST_F(SkinPlayback, TheNeckTurnsTowardTheTargetValueOneRadianASecond) {
  PreLoad();
  HOBJECT farmer = Skinned();
  ESkinMesh& skin = *farmer->pSkinMesh;
  Engine.SetSkinMeshTargetValue(farmer, 0.5f);
  Step(farmer, 0.3f);
  EXPECT_FLOAT_EQ(skin.GetCurrentValue(), 0.3f);
  Step(farmer, 0.3f);
  EXPECT_FLOAT_EQ(skin.GetCurrentValue(), 0.5f) << "not past the target";

  // The neck's y axis (towards its child) leans by the value about -z; the
  // hips stay as they are.
  const int neck = BoneIndex(skin, "Neck"), hips = BoneIndex(skin, "Hips");
  const math::Matrix& world = skin.GetBoneWorld(neck);
  EXPECT_NEAR(world.m[1][0], std::sin(0.5f), 1e-4f);
  EXPECT_NEAR(world.m[1][1], std::cos(0.5f), 1e-4f);
  EXPECT_NEAR(skin.GetBoneWorld(hips).m[1][0], 0.0f, 1e-6f);
  Step(farmer, 0.0f);
  EXPECT_NEAR(skin.GetBoneWorld(neck).m[1][0], std::sin(0.5f), 1e-4f) << "the turn does not add up";

  Engine.SetSkinMeshTargetValue(farmer, 0.005f);
  Step(farmer, 1.0f);
  EXPECT_EQ(skin.GetBoneWorld(neck).m[1][0], 0.0f) << "within 0.01 of 0 the neck is not turned";
}

// One step uploads the whole palette once: each bone's offset x global,
// transposed, and zeros past the skeleton.
TEST_F(SkinPlayback, EachStepUploadsThePaletteOnce) {
  PreLoad();
  HOBJECT farmer = Skinned("models\\farmer.x", {0.0f, 0.0f, 3.0f});
  ESkinMesh& skin = *farmer->pSkinMesh;
  g_D3DMain.NumMapAndCopyThisFrame = 0;
  Step(farmer, 0.1f);
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, 1u);
  const std::vector<uint8_t> bytes = BufferBytes(skin.GetBoneBuffer());
  ASSERT_EQ(bytes.size(), 8192u);
  BonePalette palette;
  std::memcpy(&palette, bytes.data(), sizeof palette);
  const int neck = BoneIndex(skin, "Neck");
  // The neck's offset undoes its bind place, its world puts it at 1.5 above
  // the object: a vertex moves by the object's 3 along z, in the last column.
  EXPECT_FLOAT_EQ(palette.bones[neck].m[2][3], 3.0f);
  EXPECT_FLOAT_EQ(palette.bones[neck].m[1][3], 0.0f);
  EXPECT_FLOAT_EQ(palette.bones[neck].m[0][0], 1.0f);
  const size_t bones = skin.GetModel()->bones.size();
  for (size_t b = bones; b < MAX_BONES; ++b) EXPECT_EQ(palette.bones[b].m[3][3], 0.0f) << b;

  g_Settings.UpdateModels = 0;
  Step(farmer, 0.1f);
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, 1u) << "nothing while UpdateModels is off";
  g_Settings.UpdateModels = 1;
}

TEST_F(SkinPlayback, AMeshIsDrawnWithThePaletteInVertexSlot3) {
  PreLoad();
  HOBJECT farmer = Skinned();
  ESkinMesh& skin = *farmer->pSkinMesh;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  EXPECT_EQ(skin.RenderSubset(context, 1), 0) << "the model has one mesh";
  EXPECT_EQ(skin.RenderSubset(context, -1), 0);
  const size_t before = gpu::GetRecord().frame.draws.size();
  EXPECT_EQ(skin.RenderSubset(context, 0), 2);
  const std::vector<gpu::DrawCall>& draws = gpu::GetRecord().frame.draws;
  ASSERT_EQ(draws.size(), before + 1);
  const gpu::DrawCall& draw = draws.back();
  EXPECT_EQ(draw.kind, gpu::DrawKind::DrawIndexed);
  EXPECT_EQ(draw.count, 6u);
  EXPECT_EQ(draw.Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, 3), skin.GetBoneBuffer()->Id());
  ASSERT_EQ(draw.vertexBuffers.size(), 1u);
  EXPECT_EQ(draw.vertexBuffers[0].stride, 88u);
  EXPECT_EQ(draw.indexFormat, gpu::Format::R32_UINT);

  ESkinMesh empty;
  EXPECT_EQ(empty.RenderSubset(context, 0), 0);
  EXPECT_STREQ(Console.GetLine(0), "RenderSubset for skinmesh: !m_pStr");
}

// One line per parent and child: white between bones that both carry an
// offset, dark red otherwise; depth and topology are restored after.
TEST_F(SkinPlayback, TheSkeletonIsOneLinePerParentAndChild) {
  PreLoad();
  HOBJECT farmer = Skinned();
  ESkinMesh& skin = *farmer->pSkinMesh;
  Step(farmer, 0.0f);
  const size_t before = gpu::GetRecord().frame.draws.size();
  skin.DrawSkeleton(g_D3DMain.g_pImmediateContext);
  const std::vector<gpu::DrawCall>& draws = gpu::GetRecord().frame.draws;
  EXPECT_EQ(draws.size() - before, skin.GetModel()->bones.size() - 1);
  for (size_t i = before; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].topology, gpu::Topology::LineList);
    EXPECT_EQ(draws[i].count, 2u);
  }
}

TEST_F(SkinPlayback, TheEnginesServicesReachSkinnedObjectsOnly) {
  PreLoad();
  HOBJECT farmer = Skinned();
  HOBJECT light = Engine.CreateObject(OBJ_LIGHT, "", 0, 0, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Engine.HasAnimation(farmer, "turn"));
  EXPECT_FALSE(Engine.HasAnimation(farmer, "dance"));
  EXPECT_TRUE(Engine.HasAnimation(light, "dance")) << "true for other objects";
  EXPECT_TRUE(Engine.IsAnimationFinished(light));
  EXPECT_TRUE(Engine.IsAnimationFinished(farmer)) << "no clip yet";

  Engine.SetAnimation(farmer, "turn", false, 0.5f, 1.0f);
  Engine.SetAnimationTime(farmer, 0.75f);
  EXPECT_EQ(farmer->pSkinMesh->GetTime(), 0.75f);
  EXPECT_FALSE(Engine.IsAnimationFinished(farmer));
  Engine.SetAnimationTime(light, 0.75f);
  Engine.SetSkinMeshTargetValue(light, 1.0f);

  // While the camera is driven, a clip starts without blending.
  const int neck = BoneIndex(*farmer->pSkinMesh, "Neck");
  Step(farmer, 0.25f);  // the end of the clip
  Engine.m_bCameraTiedToObject = true;
  Engine.SetAnimation(farmer, "turn", false, 10.0f, 1.0f);
  Step(farmer, 0.0f);
  EXPECT_TRUE(QuaternionNear(farmer->pSkinMesh->GetPose(neck).rotation, NeckKey(0)));
  Engine.m_bCameraTiedToObject = false;
}

// The console's "Anim <object> [<clip>]" line.
TEST_F(SkinPlayback, TheConsoleListsAndPlaysClips) {
  WriteAnimation("nod", testing_support::NeckTurnAnimationX("nod"));
  PreLoad();
  HOBJECT farmer = Skinned();
  Engine.SetObjectName(farmer, "farmer");
  game.Write("meshes/box.x", testing_support::kTriangleX);
  HOBJECT box = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", FLAG_VISIBLE, 0, nullptr, nullptr, nullptr);
  Engine.SetObjectName(box, "box");
  auto enter = [](const char* line) {
    std::strcpy(Console.m_szInput, line);
    Console.Interpret();
    return std::string(Console.GetLine(0));
  };
  EXPECT_EQ(enter("Anim nobody"), "Object not found");
  EXPECT_EQ(enter("Anim box"), "Object corrupted!") << "a mesh has no skinned mesh";
  EXPECT_EQ(enter("Anim farmer dance"), "No such anim in model");
  EXPECT_EQ(farmer->pSkinMesh->GetCurrentAnimation(), nullptr);
  enter("anim farmer");
  EXPECT_STREQ(Console.GetLine(2), "Anim list:");
  EXPECT_STREQ(Console.GetLine(1), "  turn") << "newest first";
  EXPECT_STREQ(Console.GetLine(0), "  nod");
  EXPECT_EQ(enter("Anim farmer nod"), "Anim farmer nod");
  ASSERT_NE(farmer->pSkinMesh->GetCurrentAnimation(), nullptr);
  EXPECT_STREQ(farmer->pSkinMesh->GetCurrentAnimation()->szName, "nod");
  EXPECT_TRUE(farmer->pSkinMesh->IsLooping());
}

}  // namespace
}  // namespace mesh_testing
