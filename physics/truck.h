#pragma once
// The vehicle record: one per vehicle in the world (tractor, combine,
// header, trailer, implement, traffic car), reached through its engine
// object's `hTruck`. It links the object to its definition, its physics and
// the engine objects of its moving parts, and holds the state of every
// vehicle feature. A member's initial value (or the
// constructor's, where its comment gives one) is its reset value.
//
// The record is never written whole to a file (the physics save writes
// named fields), so its groups are laid out as they read best. The hitch
// points are 16-byte vectors, so the record is 16-byte aligned; NewTruck
// allocates it so.
#include <cstdint>

#include "engine/object.h"
#include "physics/vehicle_dsc.h"
#include "platform/math/vector.h"
#include "render/mesh_sockets.h"

class btRigidBody;
class btBoxShape;
class btCompoundShape;
struct btDefaultMotionState;  // a struct in the library
class btGeneric6DofConstraint;
class btTypedConstraint;
class EPhysicsVehicle;

// A body's mass and local inertia as it was before its chain was frozen;
// thawing gives them back.
struct FrozenMass {
  uint8_t bSaved = 0;
  float fMass = 0.0f;
  math::Float3 vInertia;
};

struct HTRUCK {
  // The reset values, but for the random ones (left 0).
  HTRUCK();
  // Every field to its reset value; the twenty cargo offsets and the 32 slot
  // phases are drawn anew from the program's generator.
  void Reset();

  // --- definition and per-wheel bookkeeping ---
  VehicleDsc* pDsc = nullptr;
  float fRollAngle = 0.0f;            // advanced by the signed speed; the player's driving wraps it
  math::Float3 vStartCheckPos;        // the player's vehicle at the last start-surface count
  int32_t dwStartSurfaceWheels = 0;   // wheels on a marked start surface at that count
  uint8_t bDriverAnimating = 0;       // the driver figure shows a steering pose
  uint8_t bFirstFrame = 0;            // raised once by MarkTruckFirstFrame
  uint8_t bWheelsPlaced = 0;          // within the per-truck update, once every wheel is placed from a fresh transform
  float fSocketWheelRoll[kMaxVehicleWheels] = {};        // wheels following drawbar sockets
  math::Float3 vWheelSocketLast[kMaxVehicleWheels] = {};  // their sockets at the last update
  math::Float3 vWheelPositions[kMaxVehicleWheels] = {};        // contact points for the tyre marks
  math::Float3 vWheelSocketPositions[kMaxVehicleWheels] = {};  // without a raycast vehicle

  // --- engine, lights and use ---
  uint8_t bEngineOn = 0;
  SoundRecord* hEngineSound = nullptr;   // `engine_sound`, heard under load
  SoundRecord* hEngineSound2 = nullptr;  // `engine_sound2`, the idle sound
  float fEngineSoundTimer = 0.0f;        // to the next engine-sound update
  float fEngineRunTime = 0.0f;           // seconds since the engine started
  float fEngineOffTime = 0.0f;           // seconds since it stopped
  HOBJECT hVehicleLights[kMaxVehicleLights] = {};
  uint32_t dwVehicleLights = 0;
  uint8_t bAdded = 0;
  uint8_t bUsable = 0;  // the player may use the vehicle
  uint8_t bOwnedByPlayer = 0;
  int32_t iSeedKind = 0;      // the seed a seeder sows
  uint32_t dwWideTyres = 0;   // wheels with wide tyres
  // Objects that belong with the vehicle and are hidden and shown with it.
  static constexpr uint32_t kMaxLinkedObjects = 16;
  HOBJECT hLinkedObjects[kMaxLinkedObjects] = {};
  uint32_t dwLinkedObjects = 0;
  uint8_t bManureLoader = 0;
  int32_t iRearWheelStage = 0;  // -1, 0 or 1: the variant of a tractor's rear wheels
  // A loaded game's saved rear wheel stage (+1 or -1), applied once by the
  // deferred build.
  uint8_t bWheelStagePlusRequest = 0;
  uint8_t bWheelStageMinusRequest = 0;
  int32_t iMarkerState = 0;  // the trailer-path marker
  float fMarkerHeight = 0.0f;
  uint8_t bMarkerSide = 1;
  math::Float3 vMarkerLastPoint;
  float fLooseOffset = 0.0f;  // added to the object's height
  float fStartState = 0.0f;   // start readiness 0..1

  // --- feature words and attachment-linked parts ---
  float fTruckUpdateValue = 4.0f;  // a value of the per-truck update
  HOBJECT hAxle = nullptr;          // the axle attachment, between the first two wheels
  btTypedConstraint* pAxleJoints[4] = {};
  uint8_t bWorkEffects = 0;  // its `working_FX` objects exist
  HOBJECT hManureFork = nullptr;
  HOBJECT hFront3PAtt = nullptr;
  HOBJECT hAnimFxAtt = nullptr;
  HOBJECT hAnimGrainFxAtt = nullptr;
  math::Float3 vCargoJitter[20] = {};  // each component within 0.2 either way
  HOBJECT hPalletSlots[8] = {};
  math::Float3 vBoxHalf;    // the chassis box: half extents
  math::Float3 vBoxOffset;  // and its offset right, up, forward
  // Copies of the definition's wrapper attachment slots.
  int32_t iWrapperLift = 0, iWrapperElevator = 0, iWrapperWrapper = 0, iWrapperBacklift = 0;
  int32_t iWrapperStretch = kNoAttachment;
  btGeneric6DofConstraint* pVerticalLimiterJoints[2] = {};
  btRigidBody* PhysLimitVertical0 = nullptr;
  btRigidBody* PhysLimitVertical1 = nullptr;
  btBoxShape* pVerticalLimiterShapes[2] = {};
  btDefaultMotionState* pVerticalLimiterStates[2] = {};
  HOBJECT hCarriedHeader = nullptr;  // on a header trolley
  HOBJECT hBalerExtra = nullptr;     // a square baler's extra object
  // Couplings restored from a save or kept over a teleport, formed by the
  // physics step once the countdown has run out.
  HOBJECT hPendingAttach = nullptr;
  HOBJECT hPendingHeader = nullptr;
  HOBJECT hPendingAttach3P = nullptr;
  HOBJECT hPendingHeld = nullptr;
  int32_t iPendingCountdown = 0;
  double dOdometer = 0.0;     // km
  double dEngineHours = 0.0;  // hours
  uint8_t bParked = 0;
  float fIdleTime = 0.0f;  // seconds parked and idle
  uint8_t bFrozen = 0;     // the chain was made static
  int32_t dwWakeFrames = 180;  // frames during which the vehicle may not freeze
  // What freezing took from each body: the chassis, the front piston body,
  // the drawbar, the two load limiters and the attachments.
  FrozenMass frozenChassis, frozenFP, frozenDrawbar, frozenLimiters[2];
  FrozenMass frozenAttachments[kMaxVehicleSlots];
  btBoxShape* pChassisBox = nullptr;
  btCompoundShape* pChassisShape = nullptr;
  uint32_t dwForwardLightStage = 0;
  strFXInstance* hForwardLightFx[kMaxVehicleSlots] = {};
  uint8_t bLightFacesBack[kMaxVehicleSlots] = {};
  HOBJECT hLightProjectors[kMaxVehicleSlots] = {};
  uint8_t bRearLightsOn = 0;
  strFXInstance* hRearLightFx[kMaxVehicleSlots] = {};
  uint8_t bBackLightsOn = 0;
  strFXInstance* hBackLightFx[kMaxVehicleSlots] = {};

  // --- pistons, folding, trolley and names ---
  HOBJECT hPistons[32] = {};
  uint32_t dwPistons = 0;
  HOBJECT hFurrowAtt = nullptr;
  int32_t iFoldState = 0, iFoldTarget = 0;            // current and target fold state
  int32_t iPanelFoldState = 0, iPanelFoldTarget = 0;  // the same for the panel
  float fEngineTemp = 0.0f;  // 0..1
  uint8_t bStandardHeder = 0;
  uint8_t bSpecial1 = 0;
  HOBJECT hTrolleyAtt = nullptr;  // a tipping trolley
  float fTrolleyTilt = 0.0f;
  float fTrolleyHook = 0.0f;
  float fTrolleyGate = 0.0f;
  int32_t iTrolleyState = 0;
  HOBJECT hTrolleyHook = nullptr, hTrolleyGate = nullptr, hTrolleyPistonHook = nullptr, hTrolleyPistonGate = nullptr;
  HOBJECT hTrolleyPistons[4] = {};
  char szDscName[256] = {};  // the definition's name
  int32_t iGear = 0;         // shown by the dashboard
  int32_t iGearRange = 0;
  uint8_t bReverseGear = 0;  // driving in reverse
  char szEngineSound[256] = {};
  SoundRecord* hCmdLoopSound = nullptr;  // looping implement command sound
  HOBJECT hWheels[kMaxVehicleWheels] = {};
  char szWheelSockets[kMaxVehicleWheels][64] = {};
  uint8_t bWheelFront[kMaxVehicleWheels] = {};
  uint8_t bWheelRear[kMaxVehicleWheels] = {};
  uint8_t bWheelInvisible[kMaxVehicleWheels] = {};
  float fWheelExtra[kMaxVehicleWheels] = {};
  float fWheelRadius[kMaxVehicleWheels];  // constructor: 1.0
  uint32_t dwWheels = 0;
  HOBJECT hHederLift = nullptr;  // a combine's header-lift attachment
  float fHeaderLift = 0.0f;
  char szHederLiftSocket[64] = {};

  // --- kinds, build state and bodies ---
  uint8_t bTraktor = 0, bHeder = 0, bKombajn = 0, bPrasa = 0, bKostkujaca = 0, bPlug = 0, bKultywator = 0;
  uint8_t bSadzarka = 0, bSiewnik = 0, bSiewnikDuzy = 0, bKosiarka = 0, bStaly = 0, bNawoz = 0, bPlynny = 0;
  uint8_t bTippingAllowed = 0;
  uint8_t bPotatoesHarvester = 0, bBaleWrapper = 0, bSideBaleWrapper = 0, bBushHarvester = 0, bTreePlatform = 0;
  // Definition flags other subsystems read: the player's probes pass through
  // the vehicle; clear brings the cab cameras' near plane to 0.09; the lamps
  // stay dark while the engine of a usable vehicle is off.
  uint8_t bProbesPass = 0;
  uint8_t bCabNearPlane = 1;
  uint8_t bLampsNeedEngine = 0;
  uint32_t dwFramesAlive = 0;  // frames since creation
  uint32_t dwBuildStep = 0;    // of the deferred build
  uint8_t bBuilt = 0;
  uint8_t bCmd0 = 0, bCmd1 = 0, bCmd2 = 0, bCmd3 = 0;  // implement commands on
  HOBJECT hObject = nullptr;  // the vehicle's own engine object
  HOBJECT hLiftHydraulics = nullptr;
  math::Float4 qLastOrientation;  // stored by the transform sync
  uint8_t bOrientationValid = 0;
  uint8_t bControlled = 0;  // a driver controls the wheels
  btRigidBody* m_carChassis = nullptr;
  EPhysicsVehicle* pVehicle = nullptr;  // null for headers
  float fHitchTime = 0.0f;  // seconds since the keep-awake mark was set
  uint8_t bKeepAwake = 1;
  // Inputs for the next wheel update.
  float fEngineForceInput = 0.0f, fSteeringInput = 0.0f, fSteeringLimit = 0.0f, fSteeringSmoothed = 0.0f;
  float fBrakeInput = 0.0f;
  float fLastSteering = 0.0f;  // the last steering given; rollers and mudguards follow it
  uint8_t bReverseWheels = 0;
  uint8_t bPlayerCanDrive = 0;
  HOBJECT hDriver = nullptr;  // the driver figure
  HOBJECT hSteeringWheel = nullptr;
  char szSteeringSocket[64] = {};
  float fSteeringCorrection = -0.17f;

  // --- attachments ---
  HOBJECT hAttachments[kMaxVehicleSlots] = {};
  char szAttachmentSockets[kMaxVehicleSlots][64] = {};
  uint32_t dwAttachments = 0;
  HOBJECT hAttachmentWheels[kMaxVehicleSlots] = {};
  uint32_t dwAttachmentWheels = 0;
  uint8_t bZboze[kMaxVehicleSlots] = {};  // grain attachments
  int32_t iParentAttachment[kMaxVehicleSlots];      // constructor: -1, the vehicle
  int32_t iAttachmentWheelWheel[kMaxVehicleSlots];  // constructor: -1
  int32_t iSecondIndex[kMaxVehicleSlots];           // constructor: -1
  HOBJECT hZ3p1 = nullptr, hZ3p2 = nullptr, hZ3p3 = nullptr;  // the rear linkage
  HOBJECT hShaft1 = nullptr, hShaft2 = nullptr, hPiston1 = nullptr, hPiston2 = nullptr;
  HOBJECT hShaft1s = nullptr, hShaft2s = nullptr;
  float fLift3PHeight = 0.34f;
  HOBJECT hShaft1F = nullptr, hShaft2F = nullptr, Piston1F = nullptr, Piston2F = nullptr;  // the front linkage
  HOBJECT hShaft1sF = nullptr, hShaft2sF = nullptr;
  HOBJECT hRollers[kMaxVehicleSlots] = {};
  // Per slot: an alarm lamp's turn, and its sprite and light projector,
  // which exist only while the beacon is on.
  float fBeaconAngle[kMaxVehicleSlots] = {};
  strFXInstance* hBeaconFx[kMaxVehicleSlots] = {};
  HOBJECT hBeaconProjectors[kMaxVehicleSlots] = {};
  // Per slot: the command angles and their run-time values.
  float fCmd0Angle[kMaxVehicleSlots] = {}, fCmd0Value[kMaxVehicleSlots] = {};
  float fCmd1Angle[kMaxVehicleSlots] = {}, fCmd1Value[kMaxVehicleSlots] = {}, fCmd1Second[kMaxVehicleSlots] = {};
  float fCmd3Angle[kMaxVehicleSlots] = {}, fCmd3Value[kMaxVehicleSlots] = {};
  float fCmd4Angle[kMaxVehicleSlots] = {}, fCmd4Value[kMaxVehicleSlots] = {};
  float fSlotPhase[kMaxVehicleSlots] = {};  // 0..2 pi
  // Per slot: what the definition's turning rule has turned this vehicle's
  // attachment by, and the 0..1 blend of that turn.
  float fRotateAngle[kMaxVehicleSlots] = {};
  float fRotateBlend[kMaxVehicleSlots] = {};

  // --- attachment placement ---
  float fAttachmentWheelAngle[kMaxVehicleSlots] = {};  // each attachment wheel's roll, 0..2 pi
  int32_t iHeaderLiftState = 0;  // a special header's pick-up: 0 down, 1 rising, 2 up, 3 lowering
  float fHeaderPickupLift = 0.0f;  // 0..1
  math::Float3 vCutStart, vCutEnd;  // the cutting line "s0" to "s1" in the world
  // Set by the vehicle controls: the front loader's arm and tool, the
  // crane's turn and reach, the doors' swing; radians or metres.
  float fLoaderArmAngle = 0.0f, fLoaderToolAngle = 0.0f;
  float fCraneTurn = 0.0f, fCraneReach = 0.0f, fSwingAngle = 0.0f;
  HOBJECT hLoaderArm = nullptr, hLoaderTool = nullptr;  // found again every placement
  // Per slot: the wobble angle, the `lift_cmd4` progress 0..1 and a prop
  // leg's extension.
  float fWobble[kMaxVehicleSlots] = {}, fLiftValue[kMaxVehicleSlots] = {}, fStandValue[kMaxVehicleSlots] = {};
  math::Float3 vDumpPoint;  // the unloading pipe's end
  float fEmitTimer = 0.0f;  // to the pipe's next dump effects
  float fReelPhase[3] = {};  // a standard header's reel, cutter bar and auger, 0..2 pi
  float fHayRoll = 0.0f, fHayRollMax = 0.0f;  // a round baler's forming roll and its limit
  // The engine words the turning rules read: the signed engine speed and
  // the speed value (metres driven in the last physics frame).
  float fEngineWord = 0.0f, fSpeedWord = 0.0f;
  // Driven by the rakes, markers and bale wrappers; read by the placement.
  float fRakeRotorAngles[kMaxVehicleSlots] = {};  // per slot, within (-2 pi, 2 pi)
  float fDeckShift = 0.0f;  // a `dromader`'s deck shift timer, 0..1
  uint8_t bRowShifting = 0;  // its deck moves one row back
  float fWrapLift = 0.0f, fWrapArm = 0.0f, fWrapTilt = 0.0f;
  uint32_t dwBaleSeq = 0;     // a wrapper's or carrier's bale sequence, 0 idle
  float fBaleSeqTimer = 0.0f;  // within the sequence state
  math::Float3 vBaleLocal;     // a carrier: the bale in its space when loading starts
  // Set by harvesting when the machine worked this frame; the operate and
  // unload animations run for their timers' seconds, each entry at its phase.
  uint8_t bOperated = 0;
  float fOperateTimer = 0.0f, fUnloadTimer = 0.0f;
  float fOperatePhases[kMaxVehicleMotions] = {}, fUnloadPhases[kMaxVehicleMotions] = {};
  float fTrackPhases[kMaxVehicleMotions] = {};
  HOBJECT hHeaderBars[16] = {};  // a header's reel bars
  float fBarPhase = 0.0f;

  // --- cargo, hitches and partners ---
  int32_t dwCargoKind = 0;
  double dCargo = 0.0;      // grain or load amount
  double dFill = 0.0;       // dCargo / `grain_capacity`
  double dBalerFill = 0.0;
  float fBalerFillShown = 0.0f;
  double dSupply = 100.0;   // seed, fertiliser or spray
  double dSupplyRatio = 1.0;
  float fFuel = 0.0f;
  int32_t iBaleOutState = -1;  // the bale pushed out of a baler; -1 none
  HOBJECT hBale = nullptr;
  float fBaleOutProgress = 0.0f, fBaleOutTimer = 0.0f, fBaleTilt = 0.0f;
  uint8_t bGrassHay = 0;
  int32_t iLoadFeatureValue = -1;  // a value of the loading features
  float fScaleDriver = 1.0f;
  int32_t iPloughState = -1;  // its sign is the working side
  float fPloughAngle = 0.0f;
  float fPloughFrontAngle = 0.0f;
  int32_t iPloughValue = 4;
  // Towed, and a grain trailer: both together take poured grain.
  uint8_t bPrzyczepa = 0;
  uint8_t bGrain = 0;
  HOBJECT hDrawbar = nullptr;
  HOBJECT hThillMesh = nullptr;
  math::Float3 vDrawbarTip;  // the drawbar's front end (a trailer's hook without a drawbar body), in the world
  math::Float3 vDrawbarHinge, vDrawbarOwnHinge, vDrawbarHitch;
  btRigidBody* btDrawbar = nullptr;
  btTypedConstraint* pDrawbarHinge = nullptr;
  btRigidBody* btFP = nullptr;  // the front piston body
  btTypedConstraint* pFPJoint = nullptr;
  uint8_t bMudguard[kMaxVehicleSlots] = {};
  uint8_t bStable[kMaxVehicleSlots] = {};
  btRigidBody* btAttachments[kMaxVehicleSlots] = {};
  btGeneric6DofConstraint* pAttachmentJoints[kMaxVehicleSlots] = {};
  // Hitch points in the vehicle's own frame, w = 0.
  uint8_t bHook = 0;
  char szHookSocket[64] = {};
  alignas(16) math::Float4 vHookPoint;
  alignas(16) math::Float4 vHeaderPivot;
  uint8_t bUpperHook = 0;
  char szUpperHookSocket[64] = {};
  alignas(16) math::Float4 vUpperHookPoint;
  alignas(16) math::Float4 vRearHookPoint;
  alignas(16) math::Float4 vFront3PPoint;
  uint8_t bFrontHook = 0;
  alignas(16) math::Float4 vFrontHookPoint;
  uint8_t b3PHitch = 0;
  alignas(16) math::Float4 v3PPoint;
  // The sockets of the hook, rear hook, upper hook, front hook and 3-point
  // points as the per-truck update reads them every frame.
  MeshSocketRef hitchSocketRefs[5];
  MeshSocketRef linkageSocketRefs[3];  // the tractor's "z3p2", "piston" and "shaft", read by its 3-point linkage
  MeshSocketRef slotSocketRefs[kMaxVehicleSlots];        // each attachment slot's socket on its parent
  MeshSocketRef drawbarWheelSocketRefs[kMaxVehicleWheels];  // the wheel sockets on the drawbar object
  int32_t dw3PState = 0;  // 0 nothing coupled, 1 down, 2 raising, 3 up, 4 lowering
  float f3PLift = 0.0f;
  int32_t dwFront3PState = 0;
  float fFront3PLift = 0.0f;
  float fSinkDepth = -0.1f;       // a working plough's or cultivator's extra depth
  float fPloughDeviation = 0.0f;  // a deviating plough's sideways angle
  float fSpreadTimer = 0.0f;      // a spreader's time since its last tick
  float fSpinAngle = 0.0f;        // its discs' turn
  uint8_t bAtomizerSide = 0;      // its spreading socket alternates
  uint8_t bSeederHook = 0;
  char szSeederHookSocket[64] = {};
  alignas(16) math::Float4 vSeederHookPoint;
  btTypedConstraint* pHookJoint = nullptr;
  btTypedConstraint* pFront3PJoint = nullptr;
  btTypedConstraint* p3PJoint = nullptr;
  btTypedConstraint* pDrawbarJoint = nullptr;
  btTypedConstraint* pHeaderHinge = nullptr;
  HOBJECT hRearPartner = nullptr;  // coupled behind; for an implement, what pulls it
  HOBJECT hFrontPartner = nullptr;
  HOBJECT hTrailerRearPartner = nullptr;  // behind a trailer
  HOBJECT hLinkedTool = nullptr;
  float fCouplingValue = 2.0f;  // a value of the couplings
  float fOutOfWorldTime = 0.0f;

  // --- loaded items ---
  char szBaleSockets[kMaxVehicleSlots][64] = {};
  uint32_t dwBaleSockets = 0;
  uint8_t bBaleSlotUsed[kMaxVehicleSlots] = {};
  HOBJECT hBaleSlots[kMaxVehicleSlots] = {};
  uint32_t dwItems = 0;
  uint32_t dwItemSlots = 0;
  math::Float3 vItemSlots[128] = {};  // in the vehicle's mesh space
  HOBJECT hItems[128] = {};           // in loading order
  uint8_t bItemHasContents[128] = {};
  int32_t iItemContents[128][11] = {};
  char szItemKind[256] = {};  // file name of the first item loaded
  float fItemScale = 1.0f;

  // --- upkeep: speeds, trailer steering, cranes and work effects ---
  float fSpeedKmh = 0.0f;  // this physics frame's speed, 0 while frozen
  float fSpeedMs = 0.0f;
  // A crane's nine load slots (sockets "x1".."x9"), the rope point of its
  // hook attachment, the objects in the slots and the hook hanging there.
  math::Float3 vCraneSlots[9] = {};
  math::Float3 vCraneRopePoint;
  HOBJECT hCraneSlotObjects[9] = {};
  HOBJECT hCraneHook = nullptr;
  HOBJECT hWorkEffects[kMaxVehicleSlots] = {};  // `working_FX` meshes, hidden far below while idle

  // --- field work (world/field_work.cpp, world/harvest.cpp) ---
  float fFieldWorkTimer = 0.0f;  // a tractor's pacing of soil work
  // An implement's furrow: begun when a worked end lay in the current
  // field; the ends where it began and where they were last measured.
  uint8_t bFurrow = 0;
  uint32_t dwFurrowField = 0;
  math::Float3 vFurrowStart[2] = {}, vFurrowLast[2] = {};
  math::Float3 vWorkFxLastStamp[kMaxVehicleSlots] = {};  // per `working_FX` entry
  float fWorkFxHeight[kMaxVehicleSlots] = {};            // its effect's smoothed ground height
  // A combine's straw: the amount waiting to fall, its timers and the
  // once-a-frame mark; set when it harvested a plant this frame.
  double dStraw = 0.0;
  float fStrawPause = 0.0f, fStrawDrop = 0.0f, fStrawFx = 0.0f;
  uint8_t bStrawThisFrame = 0;
  float fBaleGrowth = 0.0f;  // a baler's pick-up
  uint8_t bBaleReset = 0;

  // --- sprayer, loader grab, splashes and wheel marks ---
  float fSprayTimer = 0.0f;  // to the next spray tick
  HOBJECT hGrabbed = nullptr;     // the bale the grab holds
  btGeneric6DofConstraint* pGrabJoints[3] = {};  // chassis to the held bale
  float fGrabFree = 1.0f;  // 1 while backing away may release the bale
  float fSplashTimers[kMaxVehicleWheels] = {};  // since the wheel's last splash
  // Per wheel: the strip of marks being laid (its last point, right axis
  // and texture coordinate), the last trample point, the front-wheel
  // point, the grip-off entry and the mark-stop value written elsewhere.
  uint8_t bMarkOn[kMaxVehicleWheels] = {};
  math::Float3 vMarkLast[kMaxVehicleWheels] = {};
  math::Float3 vMarkLastRight[kMaxVehicleWheels] = {};
  float fMarkV[kMaxVehicleWheels] = {};
  math::Float3 vTrampleLast[kMaxVehicleWheels] = {};
  math::Float3 vFrontWheelPoint[kMaxVehicleWheels] = {};
  int32_t iWheelGripOff[kMaxVehicleWheels] = {};
  float fWheelMarkStop[kMaxVehicleWheels] = {};
  float fMarkTimer = 0.0f;  // to the next wheel-mark probe

  // --- the player's driving (player/player_drive_control.cpp) ---
  // A combine's load value (rising while it works, faster when driven too
  // fast with its header down) and the two alternating timers of its shake.
  float fCombineLoad = 0.0f;
  float fVibrationTimers[2] = {};
};

// A new record, reset; null when it cannot be allocated.
HTRUCK* NewTruck();
// Frees a record NewTruck made; nothing for null.
void DeleteTruck(HTRUCK* truck);
