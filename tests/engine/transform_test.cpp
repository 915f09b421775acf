// Object transforms, matrices and bounds, ties to sockets, and the object
// constant buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "tests/engine/object_fixture.h"

namespace {

// Checks how placing an object through the global Engine updates its fields: final orientation,
// world matrices, corners, bounds and radius. The tests then follow those results into socket ties
// and GPU constant buffers. Objects come from the fixture's Add, are changed by Engine setters,
// and are compared with hand-worked numbers or with matrices built from the math helpers. Vector
// checks allow 1e-4 on each axis. Tie tests depend on Engine.m_bWorldLoaded and on messages in the
// shared Console, while buffer tests need a device and CreateWorldCBs before an upload can be read
// back.
void ExpectNear(const math::Float3& a, const math::Float3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// Compares bits, so a last-digit difference counts and 0.0 differs from -0.0. It suits results
// expected to be copied or computed the same way twice; values reached by different arithmetic
// need a tolerance instead.
bool SameMatrix(const Matrix4x4& a, const Matrix4x4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

using Transforms = ObjectTable;

TEST_F(Transforms, WithoutActionAnglesTheFinalOrientationIsThePlacedOne) {
  HOBJECT o = Add(OBJ_MESH);
  Orientation turn = Orientation::FromAngles(0.7f, 0.2f, -0.1f);
  Engine.SetObjectOrientation(o, turn);
  EXPECT_TRUE(SameMatrix(o->finalOrientation.matrix, turn.matrix));
  // A quarter turn about the up axis turns the forward axis onto the right one.
  Engine.SetObjectOrientation(o, Orientation{});
  // Action angles are in degrees, whereas fExtraYaw below is in radians. Writing the field
  // directly changes no matrix, so UpdateObjectMatrices has to follow.
  o->fActionAngles = {0.0f, 0.0f, 90.0f};
  Engine.UpdateObjectMatrices(o);
  ExpectNear(o->finalOrientation.forward, Orientation{}.right, "turned forward");
  // Cleared so that the extra yaw acts alone. Minus a quarter turn is the reverse of the first
  // case: it brings the right axis onto forward.
  o->fActionAngles = {};
  o->fExtraYaw = -1.5707964f;
  Engine.UpdateObjectMatrices(o);
  ExpectNear(o->finalOrientation.right, Orientation{}.forward, "yawed right");
}

TEST_F(Transforms, AScaledMeshBoxGivesItsWorldBoundsAndRadius) {
  HOBJECT o = Add(OBJ_MESH);
  o->pStrMesh->vMin = {-1.0f, -1.0f, -1.0f};
  o->pStrMesh->vMax = {1.0f, 1.0f, 1.0f};
  Engine.SetObjectScale(o, {2.0f, 2.0f, 2.0f});
  // The box reaches 1 from its centre, so scale 2 makes it reach 2: x runs from 10 - 2 = 8 to 10 +
  // 2 = 12. The radius is the half diagonal, sqrt(4 + 4 + 4) = sqrt(12).
  Engine.SetObjectTransform(o, {10.0f, 5.0f, -3.0f}, Orientation{}, true);
  ExpectNear(o->worldMin, {8.0f, 3.0f, -5.0f}, "world minimum");
  ExpectNear(o->worldMax, {12.0f, 7.0f, -1.0f}, "world maximum");
  ExpectNear(o->worldCentre, {10.0f, 5.0f, -3.0f}, "centre");
  EXPECT_NEAR(o->fRadius, std::sqrt(12.0f), 1e-4f);
  ExpectNear(o->startPosition, {10.0f, 5.0f, -3.0f}, "start");
  // Points through the world matrix and back.
  math::Float3 world, local;
  // The point is scaled before it is moved: 1 * 2 + 10 = 12 on x.
  ASSERT_TRUE(Engine.LocalToWorld(o, {1.0f, 0.0f, 0.0f}, &world));
  ExpectNear(world, {12.0f, 5.0f, -3.0f}, "local to world");
  ASSERT_TRUE(Engine.WorldToLocal(o, world, &local));
  ExpectNear(local, {1.0f, 0.0f, 0.0f}, "world to local");
  // A direction takes the scale but not the translation, and it isn't normalized: a unit y comes
  // back with length 2.
  ASSERT_TRUE(Engine.LocalDirToWorld(o, {0.0f, 1.0f, 0.0f}, &world));
  ExpectNear(world, {0.0f, 2.0f, 0.0f}, "direction");
  EXPECT_FALSE(Engine.LocalToWorld(Add(OBJ_LIGHT), {}, &world));
}

// The matrices of a turned, unevenly scaled, offset box against the product
// scale x rotation x translation, its general inverse and its own corners.
TEST_F(Transforms, ATurnedUnevenlyScaledMeshKeepsTheProductItsInverseAndItsCorners) {
  HOBJECT o = Add(OBJ_MESH);
  o->pStrMesh->vMin = {-0.5f, 0.2f, -2.0f};
  o->pStrMesh->vMax = {1.5f, 1.0f, 3.0f};
  Engine.SetObjectScale(o, {2.0f, 0.5f, 3.0f});
  const Orientation turn = Orientation::FromAngles(0.7f, 0.2f, -0.1f);
  const math::Float3 at{10.0f, -4.0f, 25.0f};
  Engine.SetObjectTransform(o, at, turn, false);
  // Vectors are rows here, so the leftmost matrix applies first: scale in the box's own axes, then
  // turn, then move. With uneven scale, swapping the first two factors would shear the box and
  // give other corners.
  const Matrix4x4 expected = math::MatrixMultiply(math::MatrixMultiply(math::MatrixScaling(2.0f, 0.5f, 3.0f), turn.matrix),
                                                  math::MatrixTranslation(at.x, at.y, at.z));
  const Matrix4x4 inverse = math::MatrixInverse(expected);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(o->world.m[i][j], expected.m[i][j], 1e-5f) << "world " << i << j;
      EXPECT_NEAR(o->worldTransposed.m[j][i], expected.m[i][j], 1e-5f) << "transposed " << i << j;
      EXPECT_NEAR(o->worldInverse.m[i][j], inverse.m[i][j], 1e-5f) << "inverse " << i << j;
    }
  // Starting limits far outside the box, so the first corner replaces both.
  math::Float3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose the maximum on x, y and z. For example i = 5 gives (1.5, 0.2,
    // 3.0). The engine's corners array must keep this order, since it is compared index by index.
    const math::Float3 corner{i & 1 ? 1.5f : -0.5f, i & 2 ? 1.0f : 0.2f, i & 4 ? 3.0f : -2.0f};
    const math::Float4 c = math::Vector4Transform({corner.x, corner.y, corner.z, 1.0f}, expected);
    ExpectNear(o->corners[i], {c.x, c.y, c.z}, "corner");
    low = {std::fmin(low.x, c.x), std::fmin(low.y, c.y), std::fmin(low.z, c.z)};
    high = {std::fmax(high.x, c.x), std::fmax(high.y, c.y), std::fmax(high.z, c.z)};
  }
  ExpectNear(o->worldMin, low, "world minimum");
  ExpectNear(o->worldMax, high, "world maximum");
  // Half the diagonal of the world-aligned box, not of the turned box itself, so the radius
  // depends on the orientation too.
  EXPECT_NEAR(o->fRadius, 0.5f * math::Length(high - low), 1e-4f);
  // A zero scale on one axis makes the matrix singular; the stored inverse then becomes the
  // identity rather than infinities or stale values.
  Engine.SetObjectScale(o, {0.0f, 1.0f, 1.0f});
  EXPECT_TRUE(SameMatrix(o->worldInverse, math::MatrixIdentity())) << "a flattened box has no inverse";
}

TEST_F(Transforms, TheSameTransformTwiceKeepsTheMatrices) {
  HOBJECT o = Add(OBJ_MESH);
  Engine.SetObjectTransform(o, {1.0f, 2.0f, 3.0f}, Orientation::FromAngles(0.3f, 0.0f, 0.0f), false);
  Matrix4x4 kept = o->world;
  uint32_t updates = Engine.m_nMatrixUpdates;
  // Row 3 holds the translation, so this nudges x from 1 to 1.0005. The nudge serves as a marker:
  // it survives if the matrix is kept and vanishes if it is rebuilt.
  o->world.m[3][0] += 0.0005f;  // within the tolerance: not rebuilt
  Engine.SetObjectTransform(o, {1.0f, 2.0f, 3.0f}, Orientation::FromAngles(0.3f, 0.0f, 0.0f), false);
  // The counter goes up even though the world matrix is left alone, so it counts update passes and
  // not rebuilds.
  EXPECT_EQ(Engine.m_nMatrixUpdates, updates + 1);
  EXPECT_FLOAT_EQ(o->world.m[3][0], kept.m[3][0] + 0.0005f);
  // Passing true forces the rebuild despite the tolerance, which removes the nudge and restores
  // the earlier bits exactly.
  Engine.UpdateObjectMatrices(o, true);
  EXPECT_TRUE(SameMatrix(o->world, kept));
}

TEST_F(Transforms, LightsGetOnlyTheirFinalOrientation) {
  HOBJECT light = Add(OBJ_LIGHT);
  light->fActionAngles = {0.0f, 0.0f, 45.0f};
  Engine.SetObjectPosition(light, {4.0f, 0.0f, 0.0f}, false);
  // Moving a light leaves its world matrix at the default value, although the action angles still
  // reach finalOrientation.
  EXPECT_TRUE(SameMatrix(light->world, Matrix4x4{}));
  EXPECT_FALSE(SameMatrix(light->finalOrientation.matrix, light->orientation.matrix));
  EXPECT_FALSE(light->bShadowMapValid);
}

TEST_F(Transforms, ProjectorsLookAlongTheirFinalForwardAxis) {
  HOBJECT p = Add(OBJ_PROJECTOR);
  Engine.SetLightRadius(p, 30.0f);
  Engine.SetObjectPosition(p, {0.0f, 10.0f, 0.0f}, false);
  // The target is the position plus the unit forward axis: (0, 10, 0) + (0, 0, 1).
  ExpectNear(p->lookTarget, {0.0f, 10.0f, 1.0f}, "look target");
  EXPECT_FLOAT_EQ(p->world.m[0][0], 30.0f) << "scaled by the radius";
  // The projection has a 90 degree field of view (1.5707964 radians), a near plane at 0.1 and a
  // far plane at the light radius of 30. View times projection is transposed as the last step.
  Matrix4x4 expected =
      MatrixTranspose(MatrixMultiply(math::MatrixLookAtLH({0.0f, 10.0f, 0.0f}, {0.0f, 10.0f, 1.0f}, {0.0f, 1.0f, 0.0f}),
                                     math::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 0.1f, 30.0f)));
  EXPECT_FALSE(MatrixDiffers(p->viewProjectionTransposed, expected));
  Engine.SetProjectorTexture(p, "spot_cookie.dds");
  EXPECT_STREQ(p->szFileName, "spot_cookie.dds");
}

TEST_F(Transforms, ShadowMapSizes) {
  HOBJECT p = Add(OBJ_PROJECTOR);
  // Powers of two from 16 to 2048 come back unchanged and the rest give 0. 100 is within the range
  // but no power of two; 8 and 4096 are powers of two outside it.
  struct Case {
    int size, result;
  } cases[] = {{16, 16}, {2048, 2048}, {512, 512}, {100, 0}, {4096, 0}, {8, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Engine.CheckShadowMapSize(p, c.size), c.result) << c.size;
  // 64 would pass for a projector, so the 0 here comes from the object type.
  EXPECT_EQ(Engine.CheckShadowMapSize(Add(OBJ_LIGHT), 64), 0);
}

TEST_F(Transforms, ScaleAndOrientationCopiesFollowTheType) {
  HOBJECT light = Add(OBJ_LIGHT);
  // Sentinel values: for a light the getter must leave the output untouched, so callers can't
  // count on it being filled in.
  math::Float3 scale{7.0f, 7.0f, 7.0f};
  Engine.GetObjectScale(light, &scale);
  EXPECT_FLOAT_EQ(scale.x, 7.0f) << "lights have no scale";
  HOBJECT mesh = Add(OBJ_MESH);
  Engine.SetObjectScale(mesh, {1.0f, 2.0f, 3.0f});
  Engine.GetObjectScale(mesh, &scale);
  EXPECT_FLOAT_EQ(scale.z, 3.0f);
  StrBlinkParams blink{true, {1, 2, 3, 4, 5, 6}};
  Engine.SetObjectBlinking(light, &blink);
  ASSERT_NE(light->pBlink, nullptr);
  EXPECT_FLOAT_EQ(light->pBlink->values[5], 6.0f);
  // Null switches blinking off and leaves pBlink null again.
  Engine.SetObjectBlinking(light, nullptr);
  EXPECT_EQ(light->pBlink, nullptr);
}

// --- ties ---

class Ties : public ObjectTable {
 protected:
  // The base fixture is set up first because Add and the names rely on it. Socket tables are
  // filled before the objects exist, and both counts must match the entries written. Objects are
  // named because ties look up their target by name.
  void SetUp() override {
    ObjectTable::SetUp();
    StrSocketFile& file = MeshSockets.m_Files[0];
    std::strcpy(file.szMeshFileName, "MESHES\\BOX.X");
    file.sockets[0] = {"Hitch", 0.5f, 1.2f, -0.3f};
    file.dwSockets = 1;
    MeshSockets.m_nFiles = 1;
    MeshSocketsChanged();  // edited in place
    trailer = Add(OBJ_MESH);
    Engine.SetObjectName(trailer, "trailer");
    tractor = Add(OBJ_MESH);
    Engine.SetObjectName(tractor, "tractor");
  }
  HOBJECT trailer = nullptr;
  HOBJECT tractor = nullptr;
};

TEST_F(Ties, ASocketIsFoundThroughTheTargetsPlacement) {
  Engine.SetObjectTransform(tractor, {10.0f, 0.0f, 0.0f}, Orientation{}, false);
  math::Float3 at;
  Orientation turn = Orientation::FromAngles(1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(Engine.GetObjectSocket(tractor, "HITCH", &at, &turn));
  // The stored socket (0.5, 1.2, -0.3) has its last two values swapped to (0.5, -0.3, 1.2), then
  // the tractor's x of 10 is added. "HITCH" finds "Hitch", so case is ignored.
  ExpectNear(at, {10.5f, -0.3f, 1.2f}, "socket (p1, p3, p2) in the world");
  // turn started at a different angle, so equality shows that the call overwrote it with the
  // target's orientation.
  EXPECT_TRUE(SameMatrix(turn.matrix, tractor->orientation.matrix));
  EXPECT_FALSE(Engine.GetObjectSocket(tractor, "", &at, nullptr));
  EXPECT_FALSE(Engine.GetObjectSocket(tractor, "wheel", &at, nullptr));
  EXPECT_FALSE(Engine.GetObjectSocket(Add(OBJ_LIGHT), "hitch", &at, nullptr));
}

TEST_F(Ties, BeforeTheWorldIsLoadedTheNamesWaitForIt) {
  // While the world isn't loaded a tie only stores its names. RecreateTieSocketParams later
  // resolves them to a handle and drops the kept copy.
  Engine.m_bWorldLoaded = false;
  Engine.TieObjectToSocket(trailer, true, "tractor", "hitch");
  EXPECT_FALSE(trailer->bTied);
  ASSERT_NE(trailer->szKeptTieTarget, nullptr);
  Engine.m_bWorldLoaded = true;
  RecreateTieSocketParams();
  EXPECT_TRUE(trailer->bTied);
  EXPECT_EQ(trailer->hTieTarget, tractor);
  EXPECT_STREQ(trailer->szTieSocket, "hitch");
  EXPECT_EQ(trailer->szKeptTieTarget, nullptr);
  EXPECT_STREQ(Console.GetLine(0), "trailer tie to: tractor na socket hitch");
  Engine.TieObjectToSocket(trailer, false, nullptr, nullptr);
  EXPECT_FALSE(trailer->bTied);
  EXPECT_EQ(trailer->hTieTarget, nullptr);
}

TEST_F(Ties, AMissingSocketOrTarget) {
  Engine.m_bWorldLoaded = true;
  // A target that exists but lacks the socket refuses the tie. A target that isn't found, as
  // below, still sets bTied with a null handle, so code using hTieTarget must allow for null on a
  // tied object.
  Engine.TieObjectToSocket(trailer, true, "tractor", "wheel");
  EXPECT_FALSE(trailer->bTied);
  EXPECT_STREQ(Console.GetLine(0), "Tie: tractor nie ma socketa wheel");
  Engine.TieObjectToSocket(trailer, true, "combine", "hitch");
  EXPECT_TRUE(trailer->bTied) << "tied by name, found later";
  EXPECT_EQ(trailer->hTieTarget, nullptr);
  EXPECT_STREQ(trailer->szTieTarget, "combine");
}

TEST_F(Ties, LongNamesAreCutToTheTieFields) {
  Engine.m_bWorldLoaded = true;
  std::string target(999, 't'), socket(70, 's');
  Engine.TieObjectToSocket(trailer, true, target.c_str(), socket.c_str());
  // An active tie cuts both names to 31 characters, while the kept target name set through
  // SetTieNames below holds up to 63.
  EXPECT_EQ(std::string(trailer->szTieTarget), std::string(31, 't'));
  EXPECT_EQ(std::string(trailer->szTieSocket), std::string(31, 's'));
  EXPECT_STREQ(Console.GetLine(1), "!!! 1");
  EXPECT_STREQ(Console.GetLine(0), "!!! 2");
  Engine.SetTieNames(tractor, target.c_str(), socket.c_str());
  EXPECT_EQ(std::string(tractor->szKeptTieTarget.get()), std::string(63, 't'));
}

// --- constant buffers ---

class WorldBuffers : public ObjectTable {
 protected:
  void SetUp() override {
    ObjectTable::SetUp();
    const gpu::FeatureLevel levels[] = {gpu::FeatureLevel::Level_11_0};
    ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, levels, 1, nullptr, nullptr, &device,
                                            nullptr, &context),
              S_OK);
  }
  void TearDown() override {
    // The buffers are released before the context and device they were made with.
    Engine.ReleaseWorldCBs();
    context->Release();
    device->Release();
  }
  // What the buffer holds, through a staging copy.
  std::vector<float> Read(gpu::Buffer* buffer, uint32_t bytes) {
    // The staging buffer is created with exactly the requested size, so callers pass the full size
    // of the source: 64 bytes for CBWorld, 128 for CBLWorld.
    gpu::BufferDesc desc{bytes, gpu::Usage::Staging, 0, gpu::CPU_ACCESS_READ};
    gpu::Buffer* staging = nullptr;
    EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &staging), S_OK);
    context->CopyResource(staging, buffer);
    gpu::MappedSubresource mapped;
    // Starts as zeros, which is what the caller gets if Map fails.
    std::vector<float> values(bytes / 4);
    if (context->Map(staging, 0, gpu::Map::Read, 0, &mapped) == S_OK) {
      std::memcpy(values.data(), mapped.data, bytes);
      context->Unmap(staging, 0);
    }
    staging->Release();
    return values;
  }
  gpu::Device* device = nullptr;
  gpu::DeviceContext* context = nullptr;
};

TEST_F(WorldBuffers, WithoutADeviceEachBufferFailsAndUploadsAreSkipped) {
  EXPECT_NE(Engine.CreateWorldCBs(nullptr), S_OK);
  // Creation carries on after a failure: three messages appear, oldest at index 2. CBWorld stays
  // null, and the upload below must cope with that.
  EXPECT_STREQ(Console.GetLine(2), "FAILED to create CBWorld ");
  EXPECT_STREQ(Console.GetLine(1), "FAILED to create m_pCBSkyShadowWorldView ");
  EXPECT_STREQ(Console.GetLine(0), "FAILED to create CBLWorld dla ");
  Engine.UploadWorldCB(Add(OBJ_MESH));
  EXPECT_EQ(CBWorld, nullptr);
}

TEST_F(WorldBuffers, AMeshUploadsItsTransposedWorldMatrix) {
  ASSERT_EQ(Engine.CreateWorldCBs(device), S_OK);
  HOBJECT o = Add(OBJ_MESH);
  Engine.SetObjectTransform(o, {1.0f, 2.0f, 3.0f}, Orientation::FromAngles(0.5f, 0.0f, 0.0f), false);
  Engine.UploadWorldCB(o);
  std::vector<float> cb = Read(CBWorld, 64);
  EXPECT_EQ(std::memcmp(cb.data(), &o->worldTransposed, 64), 0);
  // Transposing moves the x translation from row 3, column 0 to row 0, column 3, which is float 3
  // of the buffer.
  EXPECT_FLOAT_EQ(cb[3], 1.0f) << "the translation is in the last column";

  Orientation other = Orientation::FromAngles(2.0f, 0.0f, 0.0f);
  // The matrix comes from the orientation and position passed in, so the object's own place at (1,
  // 2, 3) must not appear in the buffer.
  Engine.UploadWorldCBFromOrientation(o, other, {4.0f, 5.0f, 6.0f});
  cb = Read(CBWorld, 64);
  Matrix4x4 expected = MatrixTranspose(MatrixMultiply(other.matrix, math::MatrixTranslation(4.0f, 5.0f, 6.0f)));
  EXPECT_FALSE(MatrixDiffers(*reinterpret_cast<const Matrix4x4*>(cb.data()), expected));
}

TEST_F(WorldBuffers, AProjectorUploadsItsLightParameters) {
  ASSERT_EQ(Engine.CreateWorldCBs(device), S_OK);
  HOBJECT p = Add(OBJ_PROJECTOR);
  p->colour = {1.0f, 0.5f, 0.25f};
  p->fPower = 2.0f;
  Engine.SetLightCone(p, 1.0f);
  Engine.SetObjectPosition(p, {4.0f, 5.0f, 6.0f}, false);
  Engine.UploadWorldCB(p);
  std::vector<float> cb = Read(CBLWorld, 128);
  EXPECT_EQ(std::memcmp(cb.data(), &p->worldTransposed, 64), 0);
  // Sixteen floats after the matrix, in groups of four. Position (4, 5, 6) comes first, then the
  // forward axis (0, 0, 1), then colour times power: (1, 0.5, 0.25) * 2 = (2, 1, 0.5). The last
  // group ends with the cosine of half the cone, 1.0 / 2 = 0.5 radians.
  const float tail[] = {4, 5, 6, 0, 0, 0, 1, 0, 2, 1, 0.5f, 0, 20, 2, 1, std::cos(0.5f)};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(cb[16 + i], tail[i]) << "float " << 16 + i;
  EXPECT_FLOAT_EQ(p->fCosHalfCone, std::cos(0.5f));
  // Lights upload nothing.
  std::vector<float> before = Read(CBWorld, 64);
  // CBWorld is read before and after, so a light writing into the mesh buffer would show up as a
  // difference.
  Engine.UploadWorldCB(Add(OBJ_LIGHT));
  EXPECT_EQ(Read(CBWorld, 64), before);
}
