#pragma once
// The camera: where the scene is seen from and its projection.
#include "platform/math/vector.h"

class ECamera {
 public:
  void BuildProjection();

  math::Float3 m_vPosition;
  float m_fFar = 0.0f;
  float m_fFieldOfView = 1.0f;  // the current factor
  math::Float3 m_vBackgroundColour;  // what the scene is cleared to
};

extern ECamera Camera;
