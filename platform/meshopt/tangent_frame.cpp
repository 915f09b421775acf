// Tangent frames: per-face tangents from the texture mapping, summed per
// vertex and made orthonormal against the vertex normal.
#include <cmath>
#include <vector>

#include "platform/meshopt/mesh_checks.h"

namespace meshopt {
namespace {

// Below this a texture-space determinant counts as 0 and a squared length
// as a collapsed vector.
constexpr float kTiny = 1e-12f;

Float3 operator+(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Float3 operator-(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Float3 operator*(Float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float3 Cross(Float3 a, Float3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The unit vector along v; false (and v unchanged) when v has collapsed.
bool Normalize(Float3& v) {
  float lengthSq = Dot(v, v);
  if (!(lengthSq > kTiny)) return false;
  v = v * (1.0f / std::sqrt(lengthSq));
  return true;
}

// A unit vector perpendicular to n (the x axis when n is zero).
Float3 Perpendicular(Float3 n) {
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  Float3 axis = (ax <= ay && ax <= az) ? Float3{1, 0, 0} : (ay <= az ? Float3{0, 1, 0} : Float3{0, 0, 1});
  Float3 p = Cross(n, axis);
  return Normalize(p) ? p : Float3{1, 0, 0};
}

}  // namespace

HRESULT ComputeTangentFrame(const uint32_t* indices, size_t faceCount, const Float3* positions,
                            const Float3* normals, const Float2* texcoords, size_t vertexCount,
                            Float3* tangents, Float3* bitangents) {
  if (!indices || !positions || !normals || !texcoords || !tangents || !bitangents) return E_INVALIDARG;
  if (HRESULT hr = CheckMesh(indices, faceCount, vertexCount); FAILED(hr)) return hr;
  return Guarded([&] {
    std::vector<Float3> tSum(vertexCount, Float3{0, 0, 0}), bSum(vertexCount, Float3{0, 0, 0});
    for (size_t f = 0; f < faceCount; ++f) {
      if (IsUnusedFace(indices, f)) continue;
      const uint32_t* c = indices + 3 * f;
      Float3 e1 = positions[c[1]] - positions[c[0]];
      Float3 e2 = positions[c[2]] - positions[c[0]];
      float du1 = texcoords[c[1]].x - texcoords[c[0]].x, dv1 = texcoords[c[1]].y - texcoords[c[0]].y;
      float du2 = texcoords[c[2]].x - texcoords[c[0]].x, dv2 = texcoords[c[2]].y - texcoords[c[0]].y;
      float det = du1 * dv2 - du2 * dv1;
      float r = std::fabs(det) <= kTiny ? 1.0f : 1.0f / det;
      Float3 t = (e1 * dv2 - e2 * dv1) * r;
      Float3 b = (e2 * du1 - e1 * du2) * r;
      for (int k = 0; k < 3; ++k) {
        tSum[c[k]] = tSum[c[k]] + t;
        bSum[c[k]] = bSum[c[k]] + b;
      }
    }
    for (size_t v = 0; v < vertexCount; ++v) {
      Float3 n = normals[v];
      if (!Normalize(n)) n = {0, 0, 0};
      Float3 t = tSum[v] - n * Dot(n, tSum[v]);
      if (!Normalize(t)) t = Perpendicular(n);
      Float3 b = bSum[v] - n * Dot(n, bSum[v]) - t * Dot(t, bSum[v]);
      if (!Normalize(b)) {
        b = Cross(n, t);
        if (!Normalize(b)) b = Perpendicular(t);
      }
      tangents[v] = t;
      bitangents[v] = b;
    }
    return S_OK;
  });
}

}  // namespace meshopt
