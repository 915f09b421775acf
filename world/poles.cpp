#include "world/poles.h"

#include <cstring>
#include <numbers>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/subset_pass.h"

SlupMgr PoleMgr;

namespace {

static_assert(sizeof(CableVertex) == 40 && kCableBufferVertices == 122886);

constexpr size_t kLineLength = 512;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kFarMargin = 50.0f;
constexpr float kShortestPiece = 0.01f;
constexpr float kThinnestCable = 0.01f;
constexpr uint32_t kPieceRoom = 33;  // vertex places a piece needs left
constexpr uint32_t kUpperEdge = 0x00FF0000u;  // red: the upright ribbon's top edge
constexpr math::Float3 kFarAway{999999.0f, 999999.0f, 999999.0f};

// Along the span, the eleven points of a wire, how far each hangs below the
// straight line (times the span and the sag factor) and each point's sway
// weight; a piece sways from its start point's weight to its end point's.
constexpr float kWireT[kWirePieces + 1] = {0.0f, 0.05f, 0.125f, 0.225f, 0.375f, 0.5f,
                                           0.625f, 0.775f, 0.875f, 0.95f, 1.0f};
constexpr float kWireDrop[kWirePieces + 1] = {0.0f,    0.006f, 0.012f, 0.018f, 0.0225f, 0.024f,
                                              0.0225f, 0.018f, 0.012f, 0.006f, 0.0f};
constexpr float kWireSway[kWirePieces + 1] = {0.0f,   0.1f, 0.2f, 0.3f, 0.375f, 0.4f,
                                              0.375f, 0.3f, 0.2f, 0.1f, 0.0f};

// 0xAARRGGBB: the phase times 255 in green, the sway weight times 255 in blue.
uint32_t CableColour(float phase, float weight) {
  // Kept to its byte: a phase above one radian would otherwise carry into
  // red, the byte that marks the upright ribbon's top edge.
  const uint32_t green = static_cast<uint32_t>(phase * 255.0f) & 0xFFu;
  return green << 8 | (static_cast<uint32_t>(weight * 255.0f) & 0xFFu);
}

void PutVertex(CableVertex& out, const math::Float3& p, uint32_t colour, float u, float v) {
  out.position[0] = p.x;
  out.position[1] = p.y;
  out.position[2] = p.z;
  out.color[0] = static_cast<float>(colour >> 16 & 0xFFu) / 255.0f;
  out.color[1] = static_cast<float>(colour >> 8 & 0xFFu) / 255.0f;
  out.color[2] = static_cast<float>(colour & 0xFFu) / 255.0f;
  out.color[3] = static_cast<float>(colour >> 24) / 255.0f;
  out.uv[0] = u;
  out.uv[1] = v;
  out.uv[2] = 0.0f;
}

// The next line of the open script as ReadTextLineWithKeys gives it; true
// when it held a text key, whose replacement may have been logged.
bool ReadKeyedLine(char* line) {
  line[0] = 0;
  FileMgr.ReadTextLine(line, kLineLength);
  const bool keyed = std::strchr(line, '>') != nullptr;
  TextMgr.WyekstrahujKlucze(line, kLineLength);
  return keyed;
}

// Opens the script and reads it up to its first "world" line naming the
// world; when there is one, the script is left open after it, and
// `readOn` tells whether reading on reads the script as a read from its
// start would: every line so far is one the reader passes over (none is a
// "linia") and none held a text key (a second read would log its
// replacement again).
bool OpenAtWorld(const char* script, const char* world, bool* readOn) {
  if (!FileMgr.OpenTextFile("gamedata", script)) return false;
  bool passedOver = true;
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    passedOver = !ReadKeyedLine(line) && passedOver;
    if (IsKeyword(line, "world") && CompareNoCase(GetLineValue(line).c_str(), world) == 0) {
      *readOn = passedOver;
      return true;
    }
    passedOver = passedOver && !IsKeyword(line, "linia");
  }
  FileMgr.CloseTextFile();
  return false;
}

}  // namespace

// --- the pole script ---

std::string SlupMgr::FindScript(const char* world) {
  bool readOn = false;
  std::string found = OpenScript(world, &readOn);
  if (!found.empty()) FileMgr.CloseTextFile();
  return found;
}

std::string SlupMgr::OpenScript(const char* world, bool* readOn) {
  if (!FileMgr.StartSearch("GameData", "scripts\\slupy")) {
    Console.Print("FAILED to start search for street poles");
    return {};
  }
  // The first file, mostly the only one, is read with the search ended, so
  // that its read takes the search's container stream rather than opening
  // another. When it does not name the world the search is made again: it
  // finds the first file again without a log line (the walk reached it
  // undamaged before) and goes on from there as it would have.
  std::string found = FileMgr.FoundName();
  FileMgr.EndSearch();
  if (OpenAtWorld(found.c_str(), world, readOn)) return found;
  found.clear();
  if (FileMgr.StartSearch("GameData", "scripts\\slupy"))
    while (found.empty() && FileMgr.NextSearch()) {
      const std::string name = FileMgr.FoundName();
      if (OpenAtWorld(name.c_str(), world, readOn)) found = name;
    }
  FileMgr.EndSearch();
  return found;
}

void SlupMgr::ReadScript(const char* name) {
  if (!FileMgr.OpenTextFile("gamedata", name)) {
    Console.PrintStr2("SlupMgr cant open script ", name);
    return;
  }
  ReadOpenScript();
  FileMgr.CloseTextFile();
}

void SlupMgr::ReadOpenScript() {
  PoleLine* current = nullptr;
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    if (IsKeyword(line, "linia")) {
      current = &m_Lines.emplace_back();
    } else if (!current) {
      continue;
    } else if (IsKeyword(line, "grubosc_kabla")) {
      current->fThickness = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "socket")) {
      if (current->dwSockets < kPoleSockets) GetWordInto(current->szSockets[current->dwSockets++], line, 1);
    } else if (IsKeyword(line, "slup")) {
      AddPole(*current, line);
    }
  }
}

void SlupMgr::AddPole(PoleLine& line, const char* scriptLine) {
  PolePoint& pole = line.poles.emplace_back();
  GetWordInto(pole.szName, scriptLine, 1);
  HOBJECT object = Engine.FindObject(pole.szName);
  if (!object) {
    Console.PrintStr2("Brak slupa ", pole.szName);
    return;
  }
  pole.bFound = true;
  pole.position = object->position;
  for (uint32_t i = 0; i < line.dwSockets; ++i) {
    pole.bSocketFound[i] = Engine.GetObjectSocket(object, line.szSockets[i], &pole.sockets[i], nullptr);
    if (!pole.bSocketFound[i]) Console.PrintStr4("Slup ", pole.szName, " - brak socketa ", line.szSockets[i]);
    pole.fSag[i] = 0.3f + RandomFloat(0.14f);
    pole.fPhase[i] = RandomFloat(kTwoPi);
  }
}

// --- world entry and leave ---

void SlupMgr::OnEnterWorld() {
  OnLeaveWorld();
  // The script found is read on from its "world" line where that reads it
  // as a read from its start would, rather than opened and read again.
  bool readOn = false;
  const std::string script = OpenScript(Engine.m_szCurrentWorld, &readOn);
  if (readOn) {
    ReadOpenScript();
    FileMgr.CloseTextFile();
  } else if (!script.empty()) {
    FileMgr.CloseTextFile();
    ReadScript(script.c_str());
  }
  m_pTexture = Renderer.LoadTexture("system_pole_cable.tga", false);
  m_vLastBuild = kFarAway;
  m_dwVertices = m_dwTriangles = 0;
}

void SlupMgr::OnLeaveWorld() {
  m_Lines.clear();
  SafeRelease(&m_pVB);
  m_pTexture = nullptr;
  m_dwVertices = m_dwTriangles = 0;
}

// --- building ---

void SlupMgr::Update() {
  const math::Float3 camera = Camera.m_vPosition;
  if (math::Length(camera - m_vLastBuild) <= kCableRebuildDistance) return;
  BuildCables(camera);
  m_vLastBuild = camera;
}

void SlupMgr::BuildCables(const math::Float3& camera) {
  if (!m_pVertices) m_pVertices = std::make_unique<CableVertex[]>(kCableBufferVertices);
  if (!m_pVB && FAILED(g_D3DMain.CreateVertexBuffer(kCableBufferBytes, &m_pVB, gpu::Usage::Default, 0)))
    Console.Print("FAILED to create cable VB!");
  m_dwVertices = m_dwTriangles = 0;
  const float reach = Camera.m_fFar + kFarMargin;
  for (auto line = m_Lines.rbegin(); line != m_Lines.rend(); ++line) {
    for (size_t n = line->poles.size(); n-- > 1;) {
      const PolePoint& from = line->poles[n];
      const PolePoint& to = line->poles[n - 1];
      if (math::Length(from.position - camera) > reach && math::Length(to.position - camera) > reach) continue;
      // A pole or socket that was not found has no place: no wire runs to
      // or from it, where one would otherwise stretch to the world origin.
      if (!from.bFound || !to.bFound) continue;
      for (uint32_t i = 0; i < line->dwSockets; ++i)
        if (from.bSocketFound[i] && to.bSocketFound[i])
          AddWire(from.sockets[i], to.sockets[i], from.fSag[i], from.fPhase[i], line->fThickness);
    }
  }
  m_dwTriangles = m_dwVertices / 3;
  if (m_pVB) g_D3DMain.g_pImmediateContext->UpdateSubresource(m_pVB, 0, nullptr, m_pVertices.get(), 0, 0);
}

void SlupMgr::AddWire(const math::Float3& from, const math::Float3& to, float sag, float phase, float thickness) {
  const math::Float3 span = to - from;
  const float drop = math::Length(span) * sag;
  math::Float3 points[kWirePieces + 1];
  for (uint32_t k = 0; k <= kWirePieces; ++k)
    points[k] = from + span * kWireT[k] - math::Float3{0.0f, drop * kWireDrop[k], 0.0f};
  for (uint32_t k = 0; k < kWirePieces; ++k)
    AddPiece(points[k], points[k + 1], kWireSway[k], kWireSway[k + 1], phase, thickness);
}

// Two ribbons along the piece, one lying and one standing, so the wire shows
// from any side: four triangles.
void SlupMgr::AddPiece(const math::Float3& a, const math::Float3& b, float startWeight, float endWeight, float phase,
                       float thickness) {
  if (thickness < kThinnestCable || kCableVertices - m_dwVertices < kPieceRoom ||
      math::Length(b - a) < kShortestPiece)
    return;
  const math::Float3 w = Orientation::LookAlong(b - a).right * (thickness * 0.7f);
  const math::Float3 v{0.0f, thickness * 0.5f, 0.0f};
  const uint32_t ka = CableColour(phase, startWeight), kb = CableColour(phase, endWeight);
  const struct {
    math::Float3 p;
    uint32_t colour;
    float u, v;
  } corners[kCablePieceVertices] = {
      {a - w, ka, 0.7f, 0.0f},
      {b - w, kb, 0.3f, 0.0f},
      {a + w, ka, 0.7f, 1.0f},
      {a + w, ka, 0.7f, 1.0f},
      {b - w, kb, 0.3f, 0.0f},
      {b + w, kb, 0.3f, 1.0f},
      {a - v, ka, 0.7f, 1.0f},
      {a + v, ka | kUpperEdge, 0.7f, 0.0f},
      {b - v, kb, 0.3f, 1.0f},
      {a + v, ka | kUpperEdge, 0.7f, 0.0f},
      {b + v, kb | kUpperEdge, 0.3f, 0.0f},
      {b - v, kb, 0.3f, 1.0f},
  };
  for (const auto& c : corners) PutVertex(m_pVertices[m_dwVertices++], c.p, c.colour, c.u, c.v);
}

// --- drawing ---

void SlupMgr::Render(gpu::DeviceContext* context) {
  if (!context || !m_pVB || !m_dwTriangles) return;
  PassEvent event(context, "SlupMgr::Render");
  SetInputLayoutOf(context, Fx::Rect);  // the sprite vertex
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetEffect(context, EffectId(Fx::Cable));
  SetDepthStencilState(context, true, true);
  SetBlendState(context, 0);
  SetRasterizerState(context, false, 0, false);
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear}, {kSamplerSlotAnisotropic, Sampler::Anisotropic}});
  BindSceneConstants(context, {gpu::Stage::Vertex}, kPixel);
  // The cable shader swings the wires with the renderer's movement values.
  BindMovementParams(context, {gpu::Stage::Vertex});
  Renderer.BindTextureRecord(context, kTextureSlotDiffuse, m_pTexture);
  const uint32_t stride = sizeof(CableVertex), offset = 0;
  context->IASetVertexBuffers(0, 1, &m_pVB, &stride, &offset);
  context->Draw(m_dwTriangles * 3, 0);
  SetRasterizerState(context, true, 0, false);
  SetBlendState(context, 0);
}
