/*
 * Draws the debug overlays and logs timings and mesh lists. DrawLightLabels leads the view
 * overlay: it clears the selection, has DrawFXAndGrassInfo trace a segment along the view, and
 * then labels the lights. The last mesh hit by that segment is kept between calls and handed to
 * DrawObjectInfo, which marks it selected and prints its details. OnEnterWorld must drop these
 * handles when the objects are replaced. The statistics methods only format counters and times
 * gathered beforehand, and ResetFrameCounters starts the counters again.
 */
#include "engine/debug.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "engine/object_filters.h"
#include "physics/physics.h"
#include "platform/os/clock.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/fx.h"
#include "world/grass.h"

EDebug Debug;

namespace {

constexpr uint32_t kStatsColour = 0xFFFFFFD0;  // (alpha, red, green, blue) = (255, 255, 255, 208)
constexpr uint32_t kLabelColour = 0xFFFFFF60;  // (255, 255, 255, 96)
constexpr uint32_t kWhite = 0xFFFFFFFF;
// Lights more than about 72 degrees off the view direction get no label.
constexpr float kLabelMinFacing = 0.3f;
constexpr float kViewSegmentLength = 40000.0f;

// Text at a position of the 1024 x 768 virtual screen, in font 0.
void DrawVirtual(const char* text, uint32_t colour, float size, bool centre, float x, float y) {
  Font.DrawText(text, colour, size, 0, centre, false, x * g_D3DMain.ScaleX, y * g_D3DMain.ScaleY);
}

// The grass cell at a point, when the grass map holds a mesh there: its
// mesh's name, its direction and its scale, as the debug line shows them.
bool ClosestGrassMesh(const math::Float3& point, char* line, size_t size) {
  const EPGrsMgr& grass = PGrsMgr;
  if (!grass.m_pRecords) return false;
  uint32_t column = 0, row = 0;
  grass.GetGridCell(&point, &column, &row);
  const PgrHeader& map = grass.m_Header;
  // A point off the map must stop here: a column past the last one would otherwise index into the
  // next row.
  if (column >= map.dwColumns || row >= map.dwRows) return false;
  // Widened before multiplying, since 70,000 rows of 70,000 columns exceed 32 bits.
  const uint64_t index = column + uint64_t{row} * map.dwColumns;
  if (index >= map.dwRecords) return false;
  const PgrRecord& cell = grass.m_pRecords[index];
  // The kind is a mesh index plus one, so kind 1 names prefab 0; 0 and 255 count as no mesh.
  if (cell.kind < 1 || cell.kind > 254 || cell.kind > grass.m_dwPrefabs) return false;
  // The three bytes after the mesh index hold the direction, the height
  // byte the scale.
  const auto* direction = reinterpret_cast<const int8_t*>(cell.unused5);
  // Signed hundredths: a byte of 50 gives 0.5. The vertical part is made positive, so the
  // direction shown never points down.
  math::Float3 d{direction[0] * 0.01f, std::fabs(direction[1] * 0.01f), direction[2] * 0.01f};
  const float length = math::Length(d);
  // A zero direction is divided by 1 and stays zero instead of becoming NaN.
  d = d * (1.0f / (length == 0.0f ? 1.0f : length));
  // A height of 0 gives scale 1.00, and 127 gives 2.00.
  const float scale = std::fabs(static_cast<float>(cell.height) / 127.0f + 1.0f);
  std::snprintf(line, size, "Closest grass mesh: %s, rotation: %.2f, %.2f, %.2f, scale: %.2f",
                grass.m_Prefabs[cell.kind - 1].szName, d.x, d.y, d.z, scale);
  return true;
}

// The format must hold exactly one %s; a result over 255 characters is cut.
std::string Format(const char* format, const char* text) {
  char line[256];
  std::snprintf(line, sizeof line, format, text);
  return line;
}

}  // namespace

void EDebug::Deselect() {
  if (m_hSelected) m_hSelected->bSelected = false;
  m_hSelected = nullptr;
}

void EDebug::OnEnterWorld() {
  // Cleared without Deselect, which would write bSelected through the stale handle.
  m_hSelected = nullptr;  // the objects it could name are gone
  m_bViewHitValid = false;
  m_hViewHit = nullptr;
}

// Gives the seconds since the previous call and restarts the interval. LogTimeMeasure goes through
// here too, so a call to either one shortens what the other measures next.
double EDebug::GetMeasuredTime() {
  double now = HighResTimer(4);
  double seconds = now - m_dLastProbe;
  m_dLastProbe = now;
  return seconds;
}

void EDebug::LogTimeMeasure(const char* label) {
  double seconds = GetMeasuredTime();
  // Only intervals over 10 ms are printed, but shorter ones have restarted the measurement as
  // well.
  if (seconds > 0.01) Console.PrintStrDouble(label ? label : " unknown time measure == ", seconds);
}

void EDebug::ListMeshes() {
  Console.Print("Current active meshes (* means active OM object):");
  uint32_t listed = 0;
  for (int32_t slot = FIRST_MESH_SLOT; slot < FIRST_SKINNED_SLOT; ++slot) {
    const StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed) continue;
    Console.PrintStr4(o.bInstance ? "* " : "", o.szName, " == ", o.szFileName);
    ++listed;
  }
  Console.PrintStrUint("Num meshes: ", listed);
  Console.Print("");
}

void EDebug::DrawRenderStats() {
  struct Line {
    const char* format;
    uint32_t value;
    bool shown;
  };
  // The whole table is computed before any `shown` is tested, so the average needs its own guard
  // against division by zero. It is a whole number: 9,050 polygons in 40 subsets show as 226.
  const Line lines[] = {
      {"Rendered mesh polygons: %u", m_nMeshPolygons, true},
      {"Switched subsets: %u", m_nSwitchedSubsets, true},
      {"Visible mesh shadow polygons: %u", m_nShadowPolygons, true},
      {"Switched shadow subsets: %u", m_nSwitchedShadowSubsets, true},
      {"Average faces per subset: %u", m_nSwitchedSubsets ? m_nMeshPolygons / m_nSwitchedSubsets : 0,
       m_nSwitchedSubsets != 0},
      {"Technique switches: %u", m_nTechniqueSwitches, true},
  };
  float y = 390;
  for (const Line& line : lines) {
    // A hidden line takes no height: without the average, the technique switches move up from y
    // 470 to 454.
    if (!line.shown) continue;
    char text[64];
    std::snprintf(text, sizeof text, line.format, line.value);
    DrawVirtual(text, kStatsColour, 12, true, 504, y);
    y += 16;
  }
}

void EDebug::DrawLightLabels() {
  // Needed even though DrawObjectInfo deselects too: that method returns early when it has no
  // object, and the old mark would remain.
  Deselect();
  DrawFXAndGrassInfo();
  const ScreenProjection screen{Camera.m_mView, Camera.m_mProjection, g_D3DMain.ScaleX, g_D3DMain.ScaleY};
  for (int32_t slot = FIRST_LIGHT_SLOT; slot < MAX_OBJECTS; ++slot) {
    const StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed || !o.bDrawn) continue;
    const math::Float3 direction = math::Normalize(o.position - Camera.m_vPosition);
    // This also drops lights behind the camera, whose dot product is negative, before they are
    // projected.
    if (math::Dot(direction, Camera.m_vForward) < kLabelMinFacing) continue;
    float x = 0, y = 0;
    ProjectToScreen(o.position, screen, &x, &y);
    const char* format = o.type == OBJ_PROJECTOR ? "Projector %s" : o.fPower < 0 ? "Minus Light %s" : "Light %s";
    // Drawn directly because the projection already applied the screen scale; DrawVirtual would
    // apply it a second time.
    Font.DrawText(Format(format, o.szName).c_str(), kLabelColour, 18, 0, false, false, x, y);
    if (o.bShadowMapValid)
      Font.DrawText(Format("HAS depth buffer %s", o.szName).c_str(), kLabelColour, 18, 0, false, false, x,
                    y + 20 * g_D3DMain.ScaleY);
  }
}

void EDebug::DrawFXAndGrassInfo() {
  char text[64];
  std::snprintf(text, sizeof text, "Total FX rendered: %u", FX.m_nFXRendered);
  DrawVirtual(text, kStatsColour, 10, false, 520, 260);

  const math::Float3 from = Camera.m_vPosition;
  const math::Float3 to = from + Camera.m_vForward * kViewSegmentLength;
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterNotPlayer;
  SegmentHit hit;
  // A miss, or a hit on another type of object, leaves the previous hit in place, so its
  // information stays on screen while the camera looks at the sky.
  if (IntersectSegment(&query, &hit) && hit.object &&
      (hit.object->type == OBJ_MESH || hit.object->type == OBJ_SKINNED)) {
    m_vViewHit = hit.point;
    m_hViewHit = hit.object;
    m_bViewHitValid = true;
  }
  char grass[400];
  if (m_bViewHitValid && ClosestGrassMesh(m_vViewHit, grass, sizeof grass))
    DrawVirtual(grass, kStatsColour, 10, false, 520, 280);
  DrawObjectInfo(m_bViewHitValid ? m_hViewHit : nullptr);
}

void EDebug::DrawObjectInfo(HOBJECT object) {
  // The kept handle may name an object that is no longer in use since it was hit.
  if (!object || !object->bUsed) return;
  // The old object's mark is cleared before the handle is overwritten; afterwards nothing would
  // lead back to it.
  Deselect();
  m_hSelected = object;
  object->bSelected = true;
  char name[96];
  std::snprintf(name, sizeof name, "Name: %s (radius == %i)", object->szName, static_cast<int>(object->fRadius));
  const char* lines[] = {name, object->szFileName, object->bSectorDisabled ? "Sector disabled!" : "Sector enabled!",
                         (object->flags & FLAG_VISIBLE) ? "FLAG_VISIBLE on!" : "FLAG_VISIBLE off!"};
  float y = 300;
  for (const char* line : lines) {
    DrawVirtual(line, kWhite, 12, false, 220, y);
    y += 20;
  }
}

void EDebug::DrawPerformance() {
  const double total = m_dUpdateTotal + m_dRenderTotal;
  if (total == 0.0) return Console.Print("fTotal==0");
  // The update and engine times are divisors below, so zeros are turned away before any line of
  // the report is printed.
  if (m_dUpdateTotal == 0.0 || m_dRenderTotal == 0.0 || m_dEngine == 0.0) return Console.Print("Szczatkowe == 0");
  Console.Print("Debug performance");
  Console.PrintStrDouble("Update: ", 100.0 * m_dUpdateTotal / total);
  // Each indented share is relative to its parent, not to the total: with update 6, render 2 and
  // engine 3, Update is 75 and Engine is 50.
  Console.PrintStrDouble("  MainGame: ", 100.0 * m_dMainGame / m_dUpdateTotal);
  Console.PrintStrDouble("  Engine: ", 100.0 * m_dEngine / m_dUpdateTotal);
  Console.PrintStrDouble("    EngineObject: ", 100.0 * m_dEngineObjects / m_dEngine);
  Console.PrintStrDouble("    Renderer: ", 100.0 * m_dRenderer / m_dEngine);
  Console.PrintStrDouble("    Movable: ", 100.0 * m_dMovable / m_dEngine);
  // The engine time its three measured parts leave over: engine 4 with parts 1, 2 and 0.5 gives
  // 12.5.
  Console.PrintStrDouble("    ----: ", 100.0 * (m_dEngine - m_dEngineObjects - m_dRenderer - m_dMovable) / m_dEngine);
  Console.PrintStrDouble("Render: ", 100.0 * m_dRenderTotal / total);
  uint64_t frequency = 0;
  if (os::QueryPerformanceFrequency(frequency))
    Console.PrintStrUint("Using QPF with timer ", static_cast<uint32_t>(frequency));
  else
    Console.Print("NOT Using QPF");
}

void EDebug::DrawValueTable() {
  char lines[5][64];
  std::snprintf(lines[0], sizeof lines[0], "Frame: %u", Engine.m_nFrame);
  std::snprintf(lines[1], sizeof lines[1], "FPS: %.1f (frame time %.4f s)", Engine.m_fFpsAverage, Engine.m_fFrameTime);
  std::snprintf(lines[2], sizeof lines[2], "Objects: %i", Engine.m_TotalObjects);
  std::snprintf(lines[3], sizeof lines[3], "Matrix updates: %u", Engine.m_nMatrixUpdates);
  std::snprintf(lines[4], sizeof lines[4], "Engine time: %.1f s", static_cast<double>(Engine.m_fEngineTime.Load()));
  float y = 20;
  for (const char* line : lines) {
    DrawVirtual(line, kStatsColour, 12, false, 12, y);
    y += 16;
  }
}

StepTimer::StepTimer() : m_dStart(HighResTimer(4)) {}

void StepTimer::Lap(const char* label, double limit) {
  double now = HighResTimer(4);
  double seconds = now - m_dStart;
  m_dStart = now;
  if (seconds > limit) Console.PrintStrDouble(label, seconds);
}

// DrawRenderStats shows what has accumulated since this call, so it has to draw before the next
// reset.
void EDebug::ResetFrameCounters() {
  m_nMeshPolygons = m_nShadowPolygons = m_nSwitchedSubsets = m_nSwitchedShadowSubsets = m_nTechniqueSwitches = 0;
}
