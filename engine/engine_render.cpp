// The engine's hooks in the frame render: the camera before anything is
// drawn, the scene, the passes after the sky and after the opaque scene, and
// the skeletons' debug lines.
#include <cstdio>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "people/path_mgr.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/scaffold.h"
#include "render/camera.h"
#include "render/fx.h"
#include "render/lens_flare.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/skin_mesh.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/rain.h"
#include "world/tires.h"

namespace {

constexpr float kSkeletonDistance = 50.0f;

// What the sky and effects passes start from: triangle lists of the mesh
// layout, drawn over the scene's depth without writing it.
void SetUpOverScene(gpu::DeviceContext* context) {
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetInputLayoutOf(context, Fx::Mesh);
  SetDepthStencilState(context, true, false);
}

}  // namespace

void EEngine::SetCameraTied(bool tied) { m_bCameraTiedToObject = Panel.m_bCameraTied = tied; }

void EEngine::UpdateCamera() {
  SetCameraTied(false);
  EngineObject.AnimateSkinMeshes();
  EngineObject.UpdateTiedObjects();
  Physics.UpdateRashObjects();

  // The camera sits at one object and looks at the other; an object without
  // a partner was placed once when it took the camera.
  if (m_hCameraObject && m_hCameraLookAt) {
    Camera.SetPosition(m_hCameraObject->position);
    Camera.SetTransform(Orientation::LookAlong(m_hCameraLookAt->position - m_hCameraObject->position));
    SetCameraTied(true);
    if (g_Settings.Debug >= 3)
      Console.Printf("%s->%s: %f", m_hCameraObject->szName, m_hCameraLookAt->szName,
                     static_cast<double>(m_hCameraLookAt->fActionTime));
  }
  if (MainGame.m_bCameraMove) m_bCameraTiedToObject = true;
  QuestSystem.ReapplyFov();
  Camera.BuildView();
  Camera.UpdateListener();
}

void EEngine::Render(gpu::DeviceContext* context) {
  if (!m_bInitialised) return;
  if (g_Settings.Debug) Console.Print("Engine::Render");
  Renderer.RenderScene(context);
  if (g_Settings.Debug) Console.Print("exit Engine::Render");
}

void EEngine::RenderSkyPass(gpu::DeviceContext* context) {
  SetUpOverScene(context);
  Env.RenderSky(context);
  if (Renderer.m_bRashOverlayObjects) Renderer.RenderMeshesRashOverlay(context);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, false);
}

void EEngine::RenderEffectsPass(gpu::DeviceContext* context) {
  SetUpOverScene(context);
  SetBlendState(context, 0);
  if (g_Settings.DrawPhysics) DrawPhysicsDebug(context);
  LensFlare.Render(context);
  // Here the renderer's first overlay pass would run while its flag is set;
  // the scene passes define neither that flag nor that pass, so nothing is
  // drawn at this point.

  // The crane hook: what it aims at, and the load it holds at the place a
  // placing would put it, in a flat colour.
  Player.UpdateCrane();
  if (HOBJECT target = Player.GetCraneHookTarget())
    Renderer.RenderObjectColor(target, &target->orientation, &target->position);
  Orientation previewOrientation;
  math::Float3 previewPosition;
  const HTRUCK* crane = Player.DrivenTruck();
  if (Player.GetCraneHookState(&previewPosition, &previewOrientation) && crane && crane->hCraneHook)
    Renderer.RenderObjectColor(crane->hCraneHook, &previewOrientation, &previewPosition);
  DrawCraneLines(context);
  Player.RenderFishingLine();

  if (Renderer.RenderTranslucentSubsets(context, false)) Renderer.RenderTranslucentSubsets(context, true);
  // Here the pass of the renderer's special subsets would run while either of
  // its two counters is non-zero; the scene passes keep no such counters, so
  // nothing is drawn at this point.
  Materials.RenderObjectPass(context);
  Scaffold.Render(context);
  if (Renderer.m_bFbiamTextures) Renderer.RenderMeshesFbiam(context);

  Opady.Render(context);
  if (g_Settings.DrawSkeletons) DrawSkeletons(context);
  FX.Render(context);
  Tires.Render(context);
  PathMgr.RenderDebugPaths(context);
  PMgr.DrawPaths();
}

void EEngine::DrawSkeletons(gpu::DeviceContext* context) {
  for (int32_t slot = FIRST_SKINNED_SLOT; slot < FIRST_LIGHT_SLOT; ++slot) {
    StrObject& o = m_Objects[slot];
    if (o.bUsed && o.bDrawn && o.pSkinMesh && o.fCameraDistance <= kSkeletonDistance)
      o.pSkinMesh->DrawSkeleton(context);
  }
}

void EEngine::AfterRenderHook() {}
