/*
 * Recognises traffic cars by a linear search of the shared list of handles, and finds the nearest
 * route by asking each of five named paths for its closest point and keeping the best.
 */
#include "people/traffic.h"

#include <algorithm>
#include <cstring>

#include "engine/core/strings.h"
#include "player/player.h"

CTraffic Traffic;

namespace {

const char* const kRoutes[] = {"ruch001", "ruch002", "ruch003", "ruch004", "ruch005"};
constexpr double kShortestRoute = 1.0;
constexpr float kFarthestFromOrigin = 8000.0f;
constexpr size_t kNameRoom = 64;

}  // namespace

bool CTraffic::IsTrafficCar(HOBJECT object) const {
  return object && std::find(m_hCars.begin(), m_hCars.end(), object) != m_hCars.end();
}

bool FindBezier(math::Float3* position, double* distance, char* name, const math::Float3* reference) {
  if (!position || !distance || !name) return false;
  const math::Float3 from = reference ? *reference : Player.m_vPosition;
  // The start value loses to real route points and also lies outside the 8000 limit tested below,
  // so when no route yields a point the function returns false without a separate flag.
  math::Float3 best{0.0f, 0.0f, 9999999.0f};
  double bestAlong = 0.0;
  const char* bestName = "";
  for (const char* route : kRoutes) {
    if (GetBezierPathLength(route) < kShortestRoute) continue;
    math::Float3 point;
    double along = 0.0;
    if (!GetBezierNearestPoint(route, from, &point, &along)) continue;
    // Strictly greater, so a tie leaves the earlier route in place.
    if (math::Length(best - from) > math::Length(point - from)) {
      best = point;
      bestAlong = along;
      bestName = route;
    }
  }
  if (math::LengthSquared(best) > kFarthestFromOrigin * kFarthestFromOrigin) return false;
  *position = best;
  *distance = bestAlong;
  CopyLeft(name, bestName, kNameRoom - 1);
  return true;
}
