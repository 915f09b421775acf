#pragma once
// Developer aids of the physics layer: live tuning of a vehicle's chassis
// box, and the wire-frame overlay of vehicles and bodies (drawn while
// "DrawPhysics" is above 0, within that many metres of the camera).
#include "physics/physics.h"

class btCollisionShape;
class btRigidBody;

// The chassis box of the definition for the object's mesh: half extents
// (x and z from the mesh's box, y the definition's own) and its offset.
void ChassisBoxOf(const VehicleDsc& dsc, HOBJECT object, math::Float3* halfExtents, math::Float3* offset);
// Writes the values into the vehicle's definition and gives its chassis a
// new box in a new compound (the old ones freed); mass and inertia stay.
void RebuildChassisShape(const VehicleBoxTuning& box, HOBJECT vehicle);
// The twelve edges of the shape's own box, carried by the matrix.
void DrawShapeBox(const btCollisionShape* shape, const math::Matrix& world, const btRigidBody* body,
                  const math::Float4& colour);
// The vehicle's axes, heading arrow, chassis and drawbar boxes, its wheels,
// and for the player's vehicle its speed and torque on the screen.
void DrawTruckDebug(HOBJECT vehicle);
