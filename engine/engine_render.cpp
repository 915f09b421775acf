// The engine's hooks in the frame render.
#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "render/renderer.h"

void EEngine::Render(gpu::DeviceContext* context) {
  if (!m_bInitialised) return;
  if (g_Settings.Debug) Console.Print("Engine::Render");
  Renderer.RenderScene(context);
  if (g_Settings.Debug) Console.Print("exit Engine::Render");
}
