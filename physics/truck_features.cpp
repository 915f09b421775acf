// The feature updaters not built yet: each module that builds one takes
// its line out of here.
#include "physics/truck_features.h"

void UpdateBaleWrapper(HOBJECT) {}
void UpdateBaleWrapperVisuals(HOBJECT) {}
void UpdateBaleCarrierVisuals(HOBJECT) {}
void UpdateBaleCatcher(HOBJECT) {}
void UpdateHeaderBars(HOBJECT) {}
void UpdateRakeRotors(HOBJECT) {}
void UpdateTramlineMarker(HOBJECT) {}
void UpdateTruckTracks(HOBJECT) {}
void UpdateMoveOnOperate(HOBJECT) {}
void UpdateMoveOnUnload(HOBJECT) {}
