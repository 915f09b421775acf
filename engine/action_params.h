#pragma once
// The scripted action of an engine object: when it may run, what it changes
// and whom it passes on to. Filled from the world file's action keys, one
// line at a time; many fields are only read and kept.
//
// Widths: int32_t holds numbers and flags stored as 0 or 1; uint8_t holds
// one-byte flags; char[N] holds a text shorter than N characters.
#include <cstdint>

#include "engine/object.h"

class EWorldMgr;

// The camera-positioning group of an action, written whole by one key; the
// object update keeps a copy of the last one applied.
struct StrCameraPositioning {
  uint8_t bUse = 0;  // the zoom moves toward fZoomTarget at fZoomRate
  float fZoomTarget = 1.0f;  // field-of-view factor
  float fZoomRate = 0.0f;    // factor units per second; 0 jumps at once
  float fValues[4] = {1.0f, 0.0f, 0.0f, 6.0f};
  uint8_t bFlag = 0;
  uint8_t bMotionBlur = 0;  // the group's last flag
};

struct StrActionParams {
  static constexpr int kSectorSlots = 32;

  int32_t nEnabled = 0;  // a record stored with 0 is discarded
  int32_t nUsable = 0;   // may be started on the player's behalf
  int32_t nPartnerCanUse = 0;
  char szIfSet[32] = "";  // variable that must be set for the action to run
  char szDefaultSet[32] = "";
  char szDefaultUnset[32] = "";
  char szDestSet[32] = "";
  char szDestUnset[32] = "";
  char szSoundActivate[256] = "";    // played once from the default state
  char szSoundDeactivate[256] = "";  // the same, from the destination state
  float fSoundRange = 0.0f;
  int32_t bUseCameraPositioning = 0;
  char szCameraPositionObject[32] = "";
  math::Float3 moveDirection;  // the object moves along it normalised
  float fMoveSpeed = 0.0f;     // units per second
  float fMoveDistance = 0.0f;
  // Rotation limits about the forward, up and right axes (degrees, signed)
  // and the turning speed (degrees per second).
  float fRotationForward = 0.0f;
  float fRotationUp = 0.0f;
  float fRotationRight = 0.0f;
  float fRotationSpeed = 0.0f;
  char szGiveActionTo[32] = "";  // also the door of a door detector
  float fGiveActionDelay = 0.0f;
  int32_t nSwitchMovingOnAction = 0;  // an untriggered run starts or stops the bezier path
  int32_t nCanBeHeldUp = 0;
  char szTargetName[32] = "";
  char szSetIfPickedUp[32] = "";
  char szSetIfOnTarget[32] = "";
  int32_t nRadiusTrigger = 0;
  int32_t nRunOnce = 0;
  char szRespawnCharacterName[32] = "";
  int32_t nRespawnCount = 1;
  float fRespawnTime = 0.0f;
  char szRespawnPhase0[32] = "estimate";
  char szRespawnPhase1[32] = "estimate";
  char szRespawnDoNotRespawnIf[32] = "";
  char szRespawnActionAfterLast[32] = "";
  int32_t nTouchTrigger = 0;  // fires when the walking player touches the object
  int32_t nGeneral3b = 0;
  int32_t nGeneral3c = 0;
  float fTakeHealthAway = 0.0f;
  char szKillObject[32] = "";
  char szPushObject[32] = "";
  float fPushForce = 0.0f;
  int32_t nSwitchLight = 0;  // each run toggles the object's light
  float fKillDelay = 0.0f;
  char szSetPhaseFor[32] = "";
  char szPhaseName[32] = "";
  int32_t nTeleportPlayerHere = 0;
  char szAllowPassingBlockers[32] = "";
  char szForbidPassingBlockers[32] = "";
  char szIfNotSet[32] = "";  // variable that must not be set for the action to run
  char szActivateAIAction[32] = "";
  char szPlayMusic[128] = "";
  float fRotationAcceleration = 0.0f;  // degrees per second squared
  char szStartWorld[128] = "";
  char szRunScript[255] = "";
  char szConsolePrint[255] = "";
  int32_t nDoor = 0;
  int32_t nDoorB = 1;
  float fDoorA = 80.0f;
  float fDoorB = 80.0f;
  float fDoorC = 0.0f;
  int32_t nKnob = 0;
  char szKnobObject[31] = "";
  char szKnobSocket[31] = "";
  float fKnobA = 45.0f;
  float fKnobB = 45.0f;
  int32_t nEnemyCanOpenDoor = 0;
  char szDefaultSetFX[31] = "";    // effect attached from the default state
  char szDefaultUnsetFX[31] = "";  // effect attached from the destination state
  int32_t nShoot = 0;
  char szShootTarget[31] = "";
  char szShootWeapon[31] = "ColtM4";
  int32_t nShootA = 10;
  int32_t nShootB = 5;
  char szDefaultSetAnimation[31] = "";
  char szDestinationSetAnimation[31] = "";
  int32_t nLadder = 0;
  char szTeleportCharacterHere[63] = "";
  char szSetAnimForObject[63] = "";
  char szSetAnimForAnimation[63] = "";
  char szMoveOnBezierObject[63] = "";
  char szMoveOnBezierNode[63] = "";  // the path's start node
  int32_t nSwitchBlinking = 0;
  StrCameraPositioning cameraPositioning;
  char szKillCharacter[63] = "";
  char szTeleportObjectHere[63] = "";
  int32_t nTeleportWithMyRotation = 0;
  int32_t nDefaultAnimationLoop = 0;
  int32_t nDestinationAnimationLoop = 0;
  int32_t nMoveOnBezierLoop = 0;           // 0: one lap
  uint8_t bHideIconIfActionInvalid = 0;    // blocked actions report as absent
  uint8_t bMultiCheckPoint = 0;
  uint8_t bActionOnLook = 0;  // fires as soon as the player looks at the object
  uint8_t bShakeScreen = 0;
  uint8_t bConstantShakeScreen = 0;
  float fConstantShakeParams[6] = {0.3f, 0.1f, 0.1f, 0.2f, 0.3f, 1.0f};
  float fConstantShakeRange = 0.0f;
  uint8_t bShortShakeScreen = 0;
  float fShortShakeParams[8] = {20.0f, 1.0f, 12.0f, 1.4f, 8.0f, 1.4f, 640.0f, 4.0f};
  float fRenderFarZ = 0.0f;  // at least 90; 0 leaves the far distance
  // Sky-lit objects on, off; ambient-lit objects on, off; four more.
  uint8_t bRenderStates[8] = {};
  uint8_t bDefaultSetFXTieToMe = 0;
  uint8_t bDefaultUnsetFXTieToMe = 0;
  char szCharacterRunsTo[63] = "";
  char szCharacterRunsToTarget[63] = "";
  char szCharacterUsesBezier[63] = "";
  char szCharacterPhaseOnTarget[63] = "";
  char szCharacterRunsToAnimation[63] = "idzie";
  char szMoveCameraToObject[63] = "";
  float fMoveCameraToObjectTime = 0.0f;
  int32_t nShowSectors[kSectorSlots] = {};
  int32_t nHideSectors[kSectorSlots] = {};
  uint8_t bUseRenderParams = 0;  // the far distance, states and sectors apply only when set
  uint8_t bGreenhouseWatering = 0;
  uint8_t bRespawnObeAfterDeath = 0;
  uint8_t bSwitchToPeacefulMode = 0;
  uint8_t bSwitchToCombatMode = 0;
  float fGlobalTimeSpeed = 0.0f;  // only values above 0.01 are set
  uint8_t bRespawnForbidObeAfterDeath = 0;
  char szCameraLookFromObject[63] = "";
  char szCameraLookFromSocket[63] = "";
  float fCameraLookFromTime = 0.0f;
  uint8_t bLoopAnimFor = 0;
  char szAmbientSound[254] = "";  // replaces the ambient stereo pair
  float fAmbientSoundVolume = 1.0f;
  char szRespawnOnAlertAction[64] = "";
  char szRespawnEnemyType[64] = "";
  int32_t nRespawnNumEnemies = 0;
  uint8_t bCharacterAllowSprint = 0;
  uint8_t bCharacterForbidSprint = 0;
  float fNextRunAfter = 0.0f;  // seconds between runs (0: no wait)
  char szStartHeroDialogue[63] = "";
  char szStartDialogue0[63] = "";
  char szStartDialogueActor0[63] = "";
  char szStartDialogueActor1[63] = "";
  char szStartDialogueActor2[63] = "";
  uint8_t bCharacterHighJumpOn = 0;
  uint8_t bCharacterHighJumpOff = 0;
  uint8_t bCharacterAllowJumping = 0;
  uint8_t bCharacterForbidJumping = 0;
  uint8_t bCameraLookFromCharacter = 0;
  uint8_t bRespawnFirstModelOnly = 0;
  char szRespawnForceWeapon[64] = "";
  uint8_t bRespawnCanThrowGrenades = 0;
  int32_t nRespawnAggressionMode = 0;
  // The player's movement and view.
  uint8_t bMovementRadiusOn = 0;
  uint8_t bMovementRadiusOff = 0;
  float fMovementRadius = 0.0f;
  uint8_t bPanoramicScreenOn = 0;
  uint8_t bPanoramicScreenOff = 0;
  uint8_t bBezierWalkOn = 0;
  char szBezierToWalkOn[63] = "";
  uint8_t bBezierWalkOff = 0;
  uint8_t bLookAtOn = 0;
  char szObjectToLookAt[63] = "";
  uint8_t bLookAtOff = 0;
  float fLookAtAngle = 0.0f;  // degrees
  uint8_t bBWPostprocessOn = 0;
  uint8_t bBWPostprocessOff = 0;
  char szBWPostprocessObject[63] = "";
  char szBWPostprocessCharacter[63] = "";
  int32_t nDeleteSector = 0;  // every object of the sector is deleted (0: none)
  uint8_t bCheckpoint = 0;
  char szAfterPickup[63] = "";
  uint8_t bRespawnShootsOnlyAbove = 0;
  uint8_t bFadeFromBlack = 0;
  float fFadeFromBlackRate = 1.0f;
  uint8_t bFadeToBlack = 0;
  float fFadeToBlackRate = 1.0f;
  uint8_t bMotionBlurA = 0;
  uint8_t bMotionBlurB = 0;
  uint8_t bMouseInertiaSet = 0;
  float fMouseInertia = 0.3f;  // the look smoothing while set
  uint8_t bMouseInertiaReset = 0;
  uint8_t bMonochromaticOn = 0;
  uint8_t bMonochromaticOff = 0;
  uint8_t bFullAmmo = 0;
  uint8_t bEndGame = 0;
  uint8_t bRespawnRagdoll = 0;
  uint8_t bRespawnForbidHat = 0;
  uint8_t bBezierWalkRunning = 0;
  uint8_t bCountdownOn = 0;
  float fCountdownTime = 60.0f;
  char szCountdownActionOnFinish[63] = "";
  uint8_t bCountdownOff = 0;
  char szRespawnForceSkinmesh[255] = "";
  uint8_t bGameFail = 0;
  uint8_t bFlyHeli = 0;
  uint8_t bDoorDetector = 0;  // keeps the door's action in step with who is inside
  uint8_t bGunMountable = 0;  // switched by quest commands; nothing mounts here
};

// The record that stands in for objects without one (every default).
const StrActionParams& DefaultActionParams();

// Applies the world reader's current line to the object's action record
// when its keyword is an action key (compared with regard to case).
// Nothing for a null object or another keyword.
void ParseObjectAction(const EWorldMgr& line, HOBJECT object);
