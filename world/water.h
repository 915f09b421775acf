#pragma once
// Water: the rivers and ponds that the world's bezier paths mark with
// "generate_river" become two ribbon meshes on the graphics card and two
// static collision meshes 1.1 below them. Mesh 0 holds the rivers; mesh 1
// the second water (ponds that fill with rain), drawn only while the water
// level, which follows the weather, is above 0.1, and raised with it. Built
// once per world entry, never saved; main thread only.
#include <cstdint>
#include <memory>

#include "engine/object.h"
#include "platform/math/vector.h"

namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu
struct AR_VERTEX;
struct BezierNode;
struct PhysVertex;
struct btDefaultMotionState;
class btTriangleIndexVertexArray;
class btBvhTriangleMeshShape;
class btRigidBody;

// The constants of a water mesh (16 bytes, vertex and pixel slot 5): the
// texture scroll, the vertical offset of the second water and the world time.
struct WaterConstants {
  float fScrollU;
  float fScrollV;
  float fLevelOffset;  // 0 for the first mesh
  float fWorldTime;    // seconds
};
static_assert(sizeof(WaterConstants) == 16);

constexpr int32_t kWaterMeshes = 2;
constexpr uint32_t MAX_WATER_VERTICES = 40000;
constexpr uint32_t kWaterIndices = 60000;
// A quad is refused from this many vertices on, so a mesh holds at most
// 9999 quads.
constexpr uint32_t kWaterFullFrom = 39994;
constexpr float kWaterBodyDepth = 1.1f;  // the collision surface lies this far below the drawn one

// The static collision body of one mesh and what it is made of.
struct WaterPhysics {
  btDefaultMotionState* pMotionState = nullptr;
  btTriangleIndexVertexArray* pIndexVertexArray = nullptr;
  btBvhTriangleMeshShape* pShape = nullptr;
  btRigidBody* pBody = nullptr;
};

class EWater {
 public:
  EWater();
  ~EWater();
  EWater(const EWater&) = delete;
  EWater& operator=(const EWater&) = delete;

  // World entry: the buffers, the surfaces, then the bodies of mesh 0 and 1.
  void OnEnterWorld();
  // World leave: the buffers, then the bodies of mesh 1 and 0. The meshes,
  // the scroll and the level stay until the next entry.
  void OnLeaveWorld();
  // The two vertex, constant and index buffers (those left from before are
  // released first); the counts become 0. A failure logs and stops.
  void CreateBuffers();
  void ReleaseBuffers();
  // Both meshes from the river nodes in list order, then uploaded whole.
  void BuildSurface();
  // One quad between the old edge and the new one; the caller checks room.
  void AddQuad(const math::Float3& oldLeft, const math::Float3& oldRight, const math::Float3& newLeft,
               const math::Float3& newRight, int32_t mesh);
  // The marker object "WaterPhysics<mesh>" and the static body 1.1 below the
  // mesh, friction 2.0; nothing for a mesh without triangles.
  void CreatePhysics(int32_t mesh);
  // The body and what it is made of, and the object while its handle still
  // names it.
  void ReleasePhysics(int32_t mesh);
  // Per engine frame: the scroll, both constant buffers, the query bit of
  // mesh 1's object, and the level one step toward the weather.
  void Update();
  // The post-process stage: the water objects, then the surfaces.
  void Render(gpu::DeviceContext* context);
  // The fast-render path: the surfaces only.
  void RenderFastRender(gpu::DeviceContext* context);
  // The cab mirrors and the map screen, on the immediate context with the
  // simple camera: mesh 0, opaque.
  void RenderSimple();

  int32_t iNumTriangles[kWaterMeshes] = {};
  std::unique_ptr<AR_VERTEX[]> m_pVertices[kWaterMeshes];  // MAX_WATER_VERTICES each
  std::unique_ptr<uint32_t[]> m_pIndices[kWaterMeshes];    // kWaterIndices each
  std::unique_ptr<PhysVertex[]> m_pPhysVertices[kWaterMeshes];
  gpu::Buffer* m_pVB[kWaterMeshes] = {};
  gpu::Buffer* m_pIB[kWaterMeshes] = {};
  gpu::Buffer* m_pCBsf[kWaterMeshes] = {};
  WaterPhysics m_Physics[kWaterMeshes];
  HOBJECT m_hWater[kWaterMeshes] = {};
  float fScrollU = 0.0f;
  float fScrollV = 0.0f;
  float fLevel = 0.2f;  // 0..1, follows the weather; not reset on entry

 private:
  // The edge across the path at a distance along the node.
  static void EdgeAt(const BezierNode* node, double distance, float halfWidth, math::Float3* left,
                     math::Float3* right);
  // Builds the strip of the path that starts at the node.
  void BuildPath(BezierNode* first);
  // The surfaces with the effect, the textures and the depth state the
  // path gives; mesh 1 too while the level is above 0.1.
  void DrawSurfaces(gpu::DeviceContext* context, uint32_t effect, bool fastRender);
};

extern EWater Water;
