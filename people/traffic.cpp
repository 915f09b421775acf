#include "people/traffic.h"

#include <algorithm>

CTraffic Traffic;

bool CTraffic::IsTrafficCar(HOBJECT object) const {
  return object && std::find(m_hCars.begin(), m_hCars.end(), object) != m_hCars.end();
}
