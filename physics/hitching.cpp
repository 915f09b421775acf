// Hitching and unhitching: implements, trailers and headers coupled to
// tractors and combines by drawbar, hook, three-point and header joints.
#include "physics/physics.h"

// Built with hitching and unhitching.
void EPhysics::Detach(HOBJECT, bool) {}
