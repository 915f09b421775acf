#include "people/traffic.h"

#include <algorithm>

CTraffic Traffic;

bool CTraffic::IsTrafficCar(HOBJECT object) const {
  return object && std::find(m_hCars.begin(), m_hCars.end(), object) != m_hCars.end();
}

// The traffic paths come with the road traffic; until then there are none.
bool CTraffic::FindNearestPath(const math::Float3*, char (&)[64], double*) const { return false; }
bool GetBezierPathPoint(const char*, double, math::Float3*, math::Float3*) { return false; }
double GetBezierPathLength(const char*) { return 0.0; }
