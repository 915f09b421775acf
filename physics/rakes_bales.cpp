// Rakes, markers, bale wrapping and catching, dumping, pallet boxes and
// the header's reel bars.
#include "physics/physics.h"

// Built with the rakes, markers and bale handling.
void CreateHeaderBars(HOBJECT) {}
void DeleteHeaderBars(HOBJECT) {}
