#pragma once
// The camera: where the scene is seen from and its projection.
#include "engine/core/orientation.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

class ECamera {
 public:
  void BuildProjection();
  void UpdateProjection();
  void SetPosition(const math::Float3& position);
  // The camera's axes from the orientation.
  void SetTransform(const Orientation& orientation);

  math::Float3 m_vPosition;
  math::Matrix m_mView = math::MatrixIdentity();
  math::Matrix m_mProjection = math::MatrixIdentity();
  math::Float3 m_vRight{1.0f, 0.0f, 0.0f};
  float m_fFar = 0.0f;
  float m_fFieldOfView = 1.0f;  // the current factor
  math::Float3 m_vBackgroundColour;  // what the scene is cleared to
  math::Float3 m_vForward{0.0f, 0.0f, 1.0f};  // the view direction
};

extern ECamera Camera;
