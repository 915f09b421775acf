#pragma once
// Road traffic: the cars that drive the village roads by themselves.
#include <vector>

#include "engine/object.h"
#include "platform/math/vector.h"

class CTraffic {
 public:
  // Whether the vehicle object is one of the traffic's cars.
  bool IsTrafficCar(HOBJECT object) const;
  // The traffic path nearest the point (the player's position when null):
  // its name and the distance along it of the nearest point; false while
  // the world has no traffic paths.
  bool FindNearestPath(const math::Float3* point, char (&path)[64], double* distance) const;

  // The engine objects of the traffic's cars, added as the traffic makes
  // them (before they are set up).
  std::vector<HOBJECT> m_hCars;
};

extern CTraffic Traffic;

// A point of a named traffic path at a distance along it, with the unit
// direction there; false for an unknown path. The path's length, 0 for an
// unknown one.
bool GetBezierPathPoint(const char* path, double distance, math::Float3* point, math::Float3* direction);
double GetBezierPathLength(const char* path);
