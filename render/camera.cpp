#include "render/camera.h"

ECamera Camera;

void ECamera::BuildProjection() {}
void ECamera::UpdateProjection() {}

void ECamera::SetPosition(const math::Float3& position) { m_vPosition = position; }

void ECamera::SetTransform(const Orientation& orientation) {
  m_vForward = orientation.forward;
  m_vRight = orientation.right;
}
