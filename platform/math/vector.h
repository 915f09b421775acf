#pragma once
// Float vectors of two, three and four components. Positions and directions
// are three floats x, y, z with y up; the coordinate system is left-handed.
#include <cmath>
#include <concepts>

namespace math {

struct Float2 {
  float x = 0.0f, y = 0.0f;
};

struct Float3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Float4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

constexpr Float2 operator+(Float2 a, Float2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Float2 operator-(Float2 a, Float2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Float2 operator*(Float2 v, float s) { return {v.x * s, v.y * s}; }
constexpr float Dot(Float2 a, Float2 b) { return a.x * b.x + a.y * b.y; }

constexpr Float3 operator+(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Float3 operator-(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Float3 operator-(Float3 v) { return {-v.x, -v.y, -v.z}; }
constexpr Float3 operator*(Float3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
constexpr float Dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Float3 Cross(Float3 a, Float3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr Float4 operator+(Float4 a, Float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Float4 operator-(Float4 a, Float4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
constexpr Float4 operator*(Float4 v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
constexpr float Dot(Float4 a, Float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

template <typename V>
concept Vector = requires(V a) {
  { Dot(a, a) } -> std::same_as<float>;
  { a * 1.0f } -> std::same_as<V>;
};

template <Vector V>
float LengthSquared(V v) {
  return Dot(v, v);
}

template <Vector V>
float Length(V v) {
  return std::sqrt(Dot(v, v));
}

// Divides by the length; a vector of length 0 is divided by 1 instead, so it
// stays zero rather than becoming not-a-number.
template <Vector V>
V Normalize(V v) {
  float length = Length(v);
  return v * (1.0f / (length == 0.0f ? 1.0f : length));
}

template <Vector V>
V Lerp(V a, V b, float t) {
  return a + (b - a) * t;
}

}  // namespace math
