#pragma once
// Road traffic: the cars that drive the village roads by themselves.
#include <vector>

#include "engine/object.h"

class CTraffic {
 public:
  // Whether the vehicle object is one of the traffic's cars.
  bool IsTrafficCar(HOBJECT object) const;

  // The engine objects of the traffic's cars, added as the traffic makes
  // them (before they are set up).
  std::vector<HOBJECT> m_hCars;
};

extern CTraffic Traffic;
