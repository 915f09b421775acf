// The feature updaters not built yet: each module that builds one takes
// its line out of here.
#include "physics/truck_features.h"

void UpdateBaleWrapper(HOBJECT) {}
void UpdateBaleWrapperVisuals(HOBJECT) {}
void UpdateBaleCarrierVisuals(HOBJECT) {}
void UpdateFrontLoaderGrab(HOBJECT) {}
void UpdateWheelSplashes(HOBJECT) {}
void UpdateWheelMarks(HOBJECT) {}
void UpdateTruckRollers(HOBJECT) {}
void UpdateTruckThill(HOBJECT) {}
void UpdateBaleCatcher(HOBJECT) {}
void UpdateHeaderBars(HOBJECT) {}
void UpdateRakeRotors(HOBJECT) {}
void UpdateTramlineMarker(HOBJECT) {}
void UpdateSprayerWithoutNozzles(HOBJECT) {}
void UpdateSprayer(HOBJECT) {}
void UpdateTruckTracks(HOBJECT) {}
void UpdateMoveOnOperate(HOBJECT) {}
void UpdateMoveOnUnload(HOBJECT) {}
void UpdateTruckTipping(HOBJECT) {}
void UpdateTruckHeadlightProjectors(HOBJECT) {}
void UpdateFoldState(HOBJECT) {}
void UpdateBeacon(HOBJECT, int32_t) {}
