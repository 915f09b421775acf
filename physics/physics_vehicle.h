#pragma once
// The raycast vehicle under every vehicle but a header: the library's
// raycast vehicle on the chassis body, whose wheels are rays with springs.
// It adds up to 16 wheels with springs, damping and grip chosen by the
// vehicle's kind, takes the engine force, brake and steering the driving
// code gives, and once per physics frame works out the vehicle's own speed
// and each wheel's grip from the ground under it, with the player's wheel
// spin and the ruts spinning wheels press into soft ground.
//
// One per vehicle record (`pVehicle`), made by `AddTruck` and freed by
// `Destroy`. Main thread only; nothing is allocated after `Init`. Wheel
// indices outside 0..GetNumWheels() - 1 are ignored by every per-wheel
// operation but `SetupWheel` and `RemoveWheel`, which take 0..15.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <cstdint>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "render/mesh_sockets.h"

struct HTRUCK;

struct WheelState {
  uint8_t bFront = 0;          // steered, from the definition's `front_wheel`
  float fBrake = 0.0f;         // the brake last stored (input x 0.0095)
  float fEngineForce = 0.0f;   // the engine force last given
  float fSteering = 0.0f;      // the steering last given, before its factor
  float fWidth = 0.0f;         // x extent of the wheel object's mesh
  float fRadius = 0.0f;        // as the physics uses it
  float fGrip = 0.0f;          // the build's grip factor
  float fFrictionSlip = 0.0f;  // last written to the library's wheel
  float fSoftness = 0.0f;      // of the ground at the last sample, 0..1
  uint8_t bRightSide = 0;      // the connection point lies right of the centre
  math::Float3 vSamplePos;     // where the ground was last sampled
  float fSampleTimer = 0.0f;   // seconds to the next ground sample
  float fRutTimer = 0.0f;      // seconds to the next rut pressing
  math::Float3 vLastStamp;     // where the last tyre stamp went
  // The last ground sample.
  uint8_t bOnTerrain = 0;
  int32_t dwLayer = 0;  // dominant terrain layer 0..6
  uint8_t bOverWater = 0;
  float fWaterTop = 0.0f;  // written only over water
  uint8_t bInField = 0;
  int32_t dwFieldIndex = 0;
  float fSpin = 0.0f;                                   // the player's wheel spin, -12..12; 0 on other vehicles
  float fSplashTimer = 0.0f;                            // seconds to the next splash or mud sound
  float fTravelCm = 0.0f;                               // suspension travel
  HOBJECT hWheelObject = nullptr;                       // the visible wheel; null once removed
  math::Float3 vPos;                                    // wheel position
  math::Float3 vContact;                                // below the wheel, on the ground
  btTransform mTransform = btTransform::getIdentity();  // the wheel object's placement
  // The orientation mTransform was made from, so that the wheel object is
  // placed without splitting the matrix back into one.
  Orientation orientation;
  MeshSocketRef socket;  // its socket on the vehicle object
  uint8_t bLocked = 0;                                  // brake and engine force setters leave the wheel alone
};

class EPhysicsVehicle {
 public:
  static constexpr int kMaxWheels = 16;
  static constexpr int kHistory = 10;

  // Builds the ray caster and the library's vehicle, without wheels, on the
  // object's chassis. Logs and stops, leaving no library vehicle, for a null
  // object ("ERROR - no m_hObject inside EPhysicsVehicle::Init"), an object
  // without a record ("ERROR - no m_hTruck inside EPhysicsVehicle::Init") or
  // a vehicle that cannot be made ("  !m_vehicle inside EPhysicsVehicle::Init").
  void Init(HOBJECT vehicle);
  // The next wheel, with its suspension values; false when 16 exist or the
  // wheel object is null, not in use or not a mesh object.
  bool AddWheel(HOBJECT wheel, const math::Float3& connection, uint8_t front, float upperTravel, float lowerTravel,
                float grip);
  // Wheel `index`: with `suspension` its rest length comes from the two
  // travels, else 2 cm. An index that has a library wheel sets that wheel
  // up again; the next index adds one. False for an index outside 0..15 or
  // past the next, a bad wheel object or no library vehicle.
  bool SetupWheel(HOBJECT wheel, int index, const math::Float3& connection, uint8_t front, bool suspension,
                  float upperTravel, float lowerTravel, float grip);
  // Springs, damping and grip of every library wheel by the vehicle's kind;
  // then engine force 0, brake 400 and steering 0 on each.
  void ApplyWheelTuning();
  // The brake (x 0.0095) on an unlocked wheel: 0 for a trailer hanging on
  // its tower by the drawbar, 1000 to the library (the stored value kept)
  // on the player's vehicle while it cannot start.
  void SetBrake(int index, float brake);
  void SetBrakeAll(float brake);
  // The force on an unlocked wheel; above 1 in size it unlocks every wheel,
  // wakes a frozen chain and activates the chassis.
  void SetEngineForce(int index, float force);
  // The steering (value x factor); a change of 0.002 or more unlocks every
  // wheel, wakes a frozen chain and activates the chassis.
  void SetSteering(int index, float value, float factor);
  void LockWheels();
  void UnlockWheels();
  // Signed, forward positive: the library's speed, or the vehicle's own
  // measure without a library vehicle.
  float GetSpeed() const;  // m/s
  float GetSpeedKmh() const;
  int GetNumWheels() const { return m_dwWheels; }
  // After a teleport: the library's suspension at rest.
  void ResetSuspension();
  // The library's wheel transform, and `vPos` and `mTransform` (with its
  // `orientation`) at the wheel's socket on the vehicle (the vehicle's
  // position when it has none).
  void UpdateWheelTransform(int index);
  // Once per physics frame: the speed, then the wheels' grip.
  void Update();
  // The wheel's splash effect for its ground, speed, spin and the weather,
  // and the interval to the next one.
  void PickWheelEffect(int index, char (&name)[64], float* interval) const;
  // Presses the ground under a spinning wheel of a running vehicle.
  void PressGroundUnderWheel(int index);
  // The wheel object goes (the library wheel stays).
  void RemoveWheel(int index);
  void RemoveAllWheels();
  // Takes the library vehicle out of the world and frees everything, this
  // object included; the caller forgets its pointer.
  void Destroy();
  // Lines and texts of every wheel, for the physics debug overlay.
  void DrawDebug();

  HOBJECT m_hObject = nullptr;
  HTRUCK* m_hTruck = nullptr;
  btRaycastVehicle::btVehicleTuning m_tuning;
  btDefaultVehicleRaycaster* m_raycaster = nullptr;
  btRaycastVehicle* m_vehicle = nullptr;
  float m_fBaseFrictionSlip = 0.0f;  // an ordinary wheel's grip after the tuning
  WheelState m_wheels[kMaxWheels];
  int32_t m_dwWheels = 0;
  math::Float3 m_vPosHistory[kHistory];  // newest first
  float m_fTimeHistory[kHistory] = {};
  float m_fSpeed = 0.0f;  // m/s, never negative
  float m_fSpeedKmh = 0.0f;
  uint32_t m_dwHistory = 0;
  uint8_t m_bForward = 0;     // the last movement pointed forward
  float m_fFrameTime = 0.0f;  // of the last update

 private:
  bool IsWheel(int index) const { return index >= 0 && index < m_dwWheels; }
  bool IsPlayers() const;
  void UpdateSpeed();
  void UpdateWheelFriction();
  // The ground under the wheel: the surface outputs and the softness.
  void SampleGround(WheelState& wheel);
  float FrictionSlip(const WheelState& wheel, float weather, float grip, bool frontWeightBonus,
                     float frontWeight) const;
  void PlaySplashSounds(WheelState& wheel);
};
