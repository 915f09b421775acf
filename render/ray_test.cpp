#include "render/ray_test.h"

#include <cmath>

#include "engine/object_filters.h"
#include "physics/physics.h"

namespace {

constexpr float kShortestSegment = 1.0f;  // in the sum of the axis lengths
constexpr float kRayTestDistance = 5000.0f;

}  // namespace

int RayTestFiltered(math::Float3& from, math::Float3& to, HOBJECT ignore1, int skipKind4, HOBJECT ignore2,
                    uint8_t skipKind2, uint8_t skipKind16) {
  if (std::fabs(from.x - to.x) + std::fabs(from.y - to.y) + std::fabs(from.z - to.z) < kShortestSegment) return 0;

  // The filter reads what to pass through from the shared context, which
  // holds it for this query only.
  g_RayTestExclusions = {{ignore1, ignore2}, skipKind4 != 0, skipKind2 != 0, skipKind16 != 0};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterRayTest;
  query.self = ignore1;
  query.exclusionMode = 0;
  query.maxDistance = kRayTestDistance;
  query.debug = false;
  SegmentHit hit;
  const bool found = IntersectSegment(&query, &hit);
  g_RayTestExclusions = {};
  if (!found || !hit.object) return 0;

  from = hit.point;
  to = hit.normal;
  return hit.object->type == OBJ_MESH ? 1 : 2;
}
