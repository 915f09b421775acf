#pragma once
// The feature updaters the per-truck update runs, in its order, for the
// vehicles whose kind has the feature.
#include "engine/object.h"

// A wrapper without a held bale searches (when the player tows it) for the
// nearest unwrapped bale near its catch socket; with one, it runs the
// wrapping sequence and pushes the bale out.
void UpdateBaleWrapper(HOBJECT vehicle);
// The take actions of the HUD: true when the bale is held from now on.
bool WrapperTakeBale(HOBJECT wrapper, HOBJECT bale);
bool CatcherTakeBale(HOBJECT carrier);
// The attachments at their sockets with their command turns.
void UpdateTruckAttachments(HOBJECT vehicle);
void UpdateBaleWrapperVisuals(HOBJECT vehicle);
void UpdateBaleCarrierVisuals(HOBJECT vehicle);
void UpdateGrab(HOBJECT vehicle);
void UpdateWheelSplashes(HOBJECT vehicle);
void UpdateWheelMarks(HOBJECT vehicle);
// The roller meshes at their sockets, turned with the steering; a
// trailer's drawbar tip, drawbar object and thill mesh.
void UpdateRollers(HOBJECT vehicle);
void UpdateThill(HOBJECT vehicle);
// A `dromader`: catching bales and its deck.
void UpdateBaleCatcher(HOBJECT vehicle);
void UpdateHeaderBars(HOBJECT vehicle);
void UpdateRakeRotors(HOBJECT vehicle);
void UpdateTramlineMarker(HOBJECT vehicle);
void UpdateBaleOutput(HOBJECT vehicle);
void UpdateSquareBalerFill(HOBJECT vehicle);
void UpdateSprayerNoNozzles(HOBJECT vehicle);
void UpdateSprayer(HOBJECT vehicle);
void UpdateTrackScroll(HOBJECT vehicle);
void UpdateMoveOnOperate(HOBJECT vehicle);
void UpdateMoveOnUnload(HOBJECT vehicle);
// After the transform sync: a trolley's hook, gate and tilt, and the grain
// it pours while tipped (into a storage, sold, or lost).
void UpdateTippingTrailer(HOBJECT vehicle);
// Where a vehicle with a `spill_grain_fx` pours: its spill socket on the
// attachment the definition names (1-based; above 32 the vehicle itself),
// with the socket's orientation; a missing attachment or socket is logged
// and falls back to the vehicle.
void ReadSpillGrainSocket(HOBJECT vehicle, const HTRUCK& t, math::Float3* at, Orientation* orientation);
// Called by the attachment placement: the fold-state machine once the
// slots have moved, and a beacon for each alarm-lamp slot.
void UpdateFoldState(HOBJECT vehicle);
void UpdateBeacon(HOBJECT vehicle, int32_t slot);
// Every beacon's sprite and projector, at the vehicle's removal.
void DeleteBeacons(HOBJECT vehicle);
