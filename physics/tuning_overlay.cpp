// The physics debug overlay: bodies and vehicles as lines through the
// physics layer's two-vertex buffer, in the effects pass.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>

#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "physics/body_transform.h"
#include "physics/physics_vehicle.h"
#include "physics/tuning.h"
#include "platform/math/matrix.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/line_drawer.h"
#include "render/render_states.h"
#include "render/shader_slots.h"

namespace {

constexpr math::Float4 kBodyColour{0.25f, 0.25f, 0.5f, 0.5f};
constexpr math::Float4 kAxisColour{1.0f, 0.1f, 0.1f, 1.0f};
constexpr math::Float4 kChassisColour{0.5f, 1.0f, 0.5f, 0.5f};
constexpr math::Float4 kDrawbarColour{0.7f, 0.6f, 0.5f, 0.5f};
constexpr uint32_t kTruckTextColour = 0xffffff00;

void Line(const math::Float3& a, const math::Float3& b, const math::Float4& c) { DrawPhysicsLine(a, b, c.x, c.y, c.z, c.w); }

// Three lines through the point along the orientation's axes, each from -length to +length.
void DrawAxes(const math::Float3& at, const Orientation& o, float length, const math::Float4& colour) {
  for (const math::Float3& axis : {o.up, o.right, o.forward}) Line(at - axis * length, at + axis * length, colour);
}

// Far bodies get longer axis crosses, so they stay visible.
float AxisLength(float cameraDistance) {
  // Exactly 100 metres still gives 2.4. DrawAxes goes this far to both sides, so the whole line is
  // twice as long.
  return cameraDistance > 1600.0f ? 20.4f : cameraDistance > 800.0f ? 10.4f : cameraDistance > 100.0f ? 5.4f : 2.4f;
}

// Bodies that are about to fall asleep, or that may never sleep, count as awake; only the two
// states that Bullet does not simulate are left out.
bool BodyAwake(const btRigidBody* body) {
  const int state = body->getActivationState();
  return state != ISLAND_SLEEPING && state != DISABLE_SIMULATION;
}

// Puts the position into the fourth row, where the row-vector transform of the corners in
// DrawShapeBox expects the translation.
math::Matrix MatrixOf(const btTransform& transform) {
  math::Float3 position;
  Orientation orientation;
  MatrixToPosOrientation(transform, &position, &orientation);
  math::Matrix m = orientation.matrix;
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  return m;
}

}  // namespace

// Draws one line at once. The one small buffer is overwritten for each line, so lines cannot be
// gathered into a batch without a larger buffer. Only the vertex buffer is bound here; the line
// state has to be set beforehand, as DrawPhysicsDebug does. Without a context or buffer the line
// is dropped.
void DrawPhysicsLine(const math::Float3& from, const math::Float3& to, float r, float g, float b, float a) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  gpu::Buffer* buffer = Physics.m_pPhysicsLineVB;
  if (!context || !buffer) return;
  const LineVertex vertices[2] = {{{from.x, from.y, from.z}, {r, g, b, a}}, {{to.x, to.y, to.z}, {r, g, b, a}}};
  g_D3DMain.MapAndCopy(context, buffer, vertices, sizeof vertices, "physics line");
  const uint32_t stride = sizeof(LineVertex), offset = 0;
  context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  context->Draw(2, 0);
}

void DrawShapeBox(const btCollisionShape* shape, const math::Matrix& world, const btRigidBody*,
                  const math::Float4& colour) {
  if (!shape) return;
  btVector3 min, max;
  // The identity transform yields the bounds in the shape's own space. Carrying the corners
  // through the matrix afterwards keeps the box turned with the body, where world bounds would
  // always lie along the world axes.
  shape->getAabb(btTransform::getIdentity(), min, max);
  math::Float3 corners[8];
  // Bit 1 chooses x, bit 2 y and bit 4 z: corner 5 takes the largest x, the smallest y and the
  // largest z. Below, an edge is drawn only from the corner whose bit is clear, so each of the
  // twelve appears once.
  for (int i = 0; i < 8; ++i)
    corners[i] = math::TransformCoord({i & 1 ? max.x() : min.x(), i & 2 ? max.y() : min.y(), i & 4 ? max.z() : min.z()},
                                      world);
  // Corners are numbered by their x, y and z bits: an edge joins two that
  // differ in one bit.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit)) Line(corners[i], corners[i | bit], colour);
}

void DrawTruckDebug(HOBJECT vehicle) {
  HTRUCK* truck = vehicle ? vehicle->hTruck : nullptr;
  // A truck without a chassis body or shape draws nothing at all, not even its axes.
  if (!truck || !truck->m_carChassis || !truck->m_carChassis->getCollisionShape()) return;
  const Orientation& o = vehicle->orientation;
  const math::Float3& at = vehicle->position;
  DrawAxes(at, o, 0.2f, {0.0f, 1.0f, 0.0f, 1.0f});
  // A frozen truck shows a darker arrow, which tells it from one that is being simulated.
  const math::Float4 arrow = truck->bFrozen ? math::Float4{0.3f, 0.0f, 0.0f, 0.0f} : math::Float4{1.0f, 0.0f, 0.0f, 0.0f};
  // The arrow floats 2 metres above the vehicle's position and is 1.5 metres long; the two short
  // lines from its head run 0.4 back and 0.3 to either side.
  const math::Float3 tail = at + o.up * 2.0f, head = tail + o.forward * 1.5f;
  Line(tail, head, arrow);
  Line(head, head - o.forward * 0.4f + o.right * 0.3f, arrow);
  Line(head, head - o.forward * 0.4f - o.right * 0.3f, arrow);

  DrawShapeBox(truck->pChassisShape, vehicle->world, truck->m_carChassis, kChassisColour);
  if (truck->pVehicle) truck->pVehicle->DrawDebug();
  if (btRigidBody* drawbar = truck->btDrawbar) {
    btTransform transform = drawbar->getWorldTransform();
    // When the drawbar has a motion state, the transform from there replaces the body's own one
    // read above.
    if (drawbar->getMotionState()) drawbar->getMotionState()->getWorldTransform(transform);
    DrawShapeBox(drawbar->getCollisionShape(), MatrixOf(transform), drawbar, kDrawbarColour);
  }

  // The text belongs only to the vehicle the player is driving; the others end here with their
  // lines drawn.
  if (!Player.m_bDrive || Player.m_hObject != vehicle) return;
  const ScreenProjection screen{Camera.m_mView, Camera.m_mProjection, g_D3DMain.ScaleX, g_D3DMain.ScaleY};
  float x = 0.0f, y = 0.0f;
  ProjectToScreen(at + o.up * 1.2f, screen, &x, &y);
  char text[64];
  // Metres per second to km/h: 10 shows as 36.00.
  std::snprintf(text, sizeof text, "Speed: %.2f Km/h", Player.m_fSpeed * 3.6f);
  Font.DrawText(text, kTruckTextColour, 16.0f, 0, false, false, x, y);
  // Shown in thousands: 2500 appears as 2.50, one text line of 18 below the speed.
  std::snprintf(text, sizeof text, "Torque: %.2f", Player.m_fTorque * 0.001f);
  Font.DrawText(text, kTruckTextColour, 16.0f, 0, false, false, x, y + 18.0f);
}

// Draws the trucks first, then the other moving bodies, between one change of render states and
// its reversal.
void DrawPhysicsDebug(gpu::DeviceContext* context) {
  // The setting is switch and range in one: 0 or less draws nothing, 50 draws what lies within 50
  // metres of the camera.
  if (g_Settings.DrawPhysics <= 0 || !context) return;
  const auto range = static_cast<float>(g_Settings.DrawPhysics);
  SetLineState(true);
  // Both depth switches are off so that the boxes show through the meshes around them. They are
  // turned on again at the end, so a return added in between would leave them off for later
  // drawing.
  SetDepthStencilState(context, false, false);
  auto distance = [](const StrObject& o) { return math::Length(o.worldCentre - Camera.m_vPosition); };
  for (uint32_t i = 0; i < Physics.m_dwTrucks; ++i) {
    HOBJECT vehicle = Physics.m_hTrucks[i];
    if (vehicle && distance(*vehicle) <= range) DrawTruckDebug(vehicle);
  }
  for (StrObject& o : Engine.m_Objects) {
    // Static bodies are left out, which leaves the used mesh objects that physics can move.
    if (!o.bUsed || o.type != OBJ_MESH || !o.pbtRigidBody || o.bStaticBody) continue;
    const float d = distance(o);
    if (d > range) continue;
    DrawShapeBox(o.pbtRigidBody->getCollisionShape(), o.world, o.pbtRigidBody, kBodyColour);
    // Only the axis cross depends on being awake; a sleeping body still shows its box, so the two
    // can be told apart.
    if (BodyAwake(o.pbtRigidBody)) DrawAxes(o.position, o.orientation, AxisLength(d), kAxisColour);
  }
  SetLineState(false);
  SetDepthStencilState(context, true, true);
}
