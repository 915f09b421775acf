#pragma once
// The feature updaters the per-truck update runs, in its order, for the
// vehicles whose kind has the feature. Each is built with its own feature;
// until then it does nothing.
#include "engine/object.h"

void UpdateBaleWrapper(HOBJECT vehicle);
// The attachments at their sockets with their command turns.
void UpdateTruckAttachments(HOBJECT vehicle);
void UpdateBaleWrapperVisuals(HOBJECT vehicle);
void UpdateBaleCarrierVisuals(HOBJECT vehicle);
void UpdateFrontLoaderGrab(HOBJECT vehicle);
void UpdateWheelSplashes(HOBJECT vehicle);
void UpdateWheelMarks(HOBJECT vehicle);
void UpdateTruckRollers(HOBJECT vehicle);
void UpdateTruckThill(HOBJECT vehicle);
// A `dromader`: catching bales and its deck.
void UpdateBaleCatcher(HOBJECT vehicle);
void UpdateHeaderBars(HOBJECT vehicle);
void UpdateRakeRotors(HOBJECT vehicle);
void UpdateTramlineMarker(HOBJECT vehicle);
void UpdateBaleOutput(HOBJECT vehicle);
void UpdateSquareBalerFill(HOBJECT vehicle);
void UpdateSprayerWithoutNozzles(HOBJECT vehicle);
void UpdateSprayer(HOBJECT vehicle);
void UpdateTruckTracks(HOBJECT vehicle);
void UpdateMoveOnOperate(HOBJECT vehicle);
void UpdateMoveOnUnload(HOBJECT vehicle);
// After the transform sync: a trolley's tipping, and the headlight
// projectors at their sockets.
void UpdateTruckTipping(HOBJECT vehicle);
void UpdateTruckHeadlightProjectors(HOBJECT vehicle);
// Called by the attachment placement: the fold-state machine once the
// slots have moved, and a beacon for each alarm-lamp slot.
void UpdateFoldState(HOBJECT vehicle);
void UpdateBeacon(HOBJECT vehicle, int32_t slot);
