// The per-frame step of one running effect.
#include "render/fx.h"

// Following its object, motion, spin, light glows, grain landing, growth and
// the children are not stepped yet: until they are, an instance keeps its
// start values and only its life runs.
void CFX::UpdateInstance(strFXInstance*) {}
