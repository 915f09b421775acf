#pragma once
// Road traffic: the cars that drive the village roads by themselves, and
// the five bezier paths reserved for them ("ruch001" .. "ruch005"), on
// which a vehicle is put back when it is taken out of trouble.
#include <vector>

#include "engine/object.h"
#include "people/bezier_nodes.h"
#include "platform/math/vector.h"

class CTraffic {
 public:
  // Whether the vehicle object is one of the traffic's cars.
  bool IsTrafficCar(HOBJECT object) const;

  // The engine objects of the traffic's cars, added as the traffic makes
  // them (before they are set up).
  std::vector<HOBJECT> m_hCars;
};

extern CTraffic Traffic;

// The traffic route passing nearest the reference point (the player's
// position when null): the route's nearest sampled point, its distance
// along the route and the route's name (`name` holds 64 characters). Of
// routes equally near the earlier keeps it. False, the outputs untouched,
// when an output is missing or no route point lies within 8000 m of the
// world's origin.
bool FindBezier(math::Float3* position, double* distance, char* name, const math::Float3* reference);
