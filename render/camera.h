#pragma once
// The camera: where the scene is seen from and its projection.
#include "platform/math/vector.h"

class ECamera {
 public:
  void BuildProjection();

  math::Float3 m_vPosition;
  float m_fFar = 0.0f;
};

extern ECamera Camera;
