#pragma once
// The one camera of the program: where the viewer stands and looks, the view
// and projection built from that, the field of view the situation asks for
// (menu, hero dialog, vehicle cameras, zoom, on foot), the planes, a saved
// orientation for actions and menus, the per-frame matrix buffer of every
// shader, the facing factor of screen labels and the sound listener.
#include "engine/core/orientation.h"
#include "engine/core/relaxed_atomic.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

class ECamera {
 public:
  // Moves the camera; view and projection follow.
  void SetPosition(const math::Float3& position);
  // Moves the camera without building the view. Every move goes through
  // here, so the copy the workers read stays the camera's own position.
  void PublishPosition(const math::Float3& position);
  // The position last published, for the worker threads (any thread).
  math::Float3 WorkerPosition() const;
  // Turns the camera to a copy of the orientation; axes, view and projection
  // follow.
  void SetTransform(const Orientation& orientation);
  void SaveState();
  // The saved orientation becomes current; the axes and matrices follow at
  // the next SetTransform or BuildView.
  void RestoreState();
  // The field of view of this frame's situation, then the projection; once
  // per game frame and whenever the situation changes.
  void UpdateProjection();
  void ComputeFieldOfView();
  // The look-to view along the current orientation, then the projection.
  void BuildView();
  // The perspective of the field of view, the planes and the back buffer.
  void BuildProjection();
  // Fills the matrix buffer every shader reads; once per frame.
  void UploadCBMatrices();
  // The cosine between the forward axis and the direction to the point;
  // -1 for a null point.
  float FacingFactor(const math::Float3* point) const;
  // Places the sound listener at the camera 4 to 8 times a second.
  void UpdateListener();

  math::Float3 m_vPosition;
  math::Matrix m_mView = math::MatrixIdentity();
  math::Matrix m_mProjection = math::MatrixIdentity();
  math::Matrix m_mProjectionCopy = math::MatrixIdentity();  // read by the ambient occlusion
  float m_fListenerTimer = 0.0f;  // seconds until the next listener update
  float m_fFar = 0.0f;            // the console's FarZ
  float m_fNear = 0.17f;          // the value the projection last used
  Orientation m_SavedOrientation;
  Orientation m_Orientation;
  // Copies of the current orientation's axes.
  math::Float3 m_vForward{0.0f, 0.0f, 1.0f};
  math::Float3 m_vRight{1.0f, 0.0f, 0.0f};
  math::Float3 m_vUp{0.0f, 1.0f, 0.0f};
  float m_fFieldOfView = 1.0f;  // a factor: 1.0 is pi/4 vertically
  math::Float3 m_vBackgroundColour;  // what the scene is cleared to

 private:
  // The workers' copy of m_vPosition: they read it while the main thread
  // moves the camera, so each coordinate is a relaxed atomic.
  RelaxedAtomic<float> m_afWorkerPosition[3];
};

extern ECamera Camera;
