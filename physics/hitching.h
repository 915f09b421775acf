#pragma once
// Couplings beyond `EPhysics`'s own: the rear three-point hitch the
// player's command and a loaded game's pending coupling form directly, and
// combine headers carried on header trolleys.
#include "engine/object.h"

// Couples the implement to the tractor's rear three-point hitch and raises
// it; nothing unless both have a three-point hitch and a chassis and the
// implement is towed.
void Attach3PTo3P(HOBJECT tractor, HOBJECT implement);

// Header trolleys; none of them act for a combine of class 4.
// The nearest empty trolley within 6 m of the combine's header, or null.
HOBJECT FindTrolleyForHeader(HOBJECT combine);
// For a combine without a header: the nearest loaded trolley within 5 m of
// the point 4 m ahead whose header is of the combine's class and faces
// within 23 degrees of its heading, or null.
HOBJECT FindHeaderOnTrolley(HOBJECT combine);
void PutHeaderOnTrolley(HOBJECT combine, HOBJECT trolley);
void TakeHeaderFromTrolley(HOBJECT combine, HOBJECT trolley);
// The carried header at the trolley's "header" socket, turned a quarter
// turn; from the 30th frame after a load.
void PlaceHeaderOnTrolley(HOBJECT trolley);
