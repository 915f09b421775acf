#pragma once
// Poles and cables ("slup" = pole; the manager logs as "PoleMgr"). The poles
// are ordinary objects of the world file; the pole script of the folder
// "scripts\slupy" whose "world" line names the current world lists, per
// power line, its poles in order and the sockets where the wires hang.
// Around the camera the wires are built as thin sagging ribbons into one
// vertex buffer, rebuilt after a 20-unit move and drawn in the scene pass;
// each vertex's colour carries the wire's sway weight and phase for the
// cable shader. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "render/shader_slots.h"

namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu
struct strTexture;

constexpr uint32_t kPoleSockets = 15;  // used of a line's 16 socket names
constexpr float kDefaultCableThickness = 0.05f;
constexpr float kCableRebuildDistance = 20.0f;
// 40-byte vertices: the buffer has room for 122886, of which the build uses
// at most 122880 (10240 wire pieces of 12 vertices).
constexpr uint32_t kCableBufferBytes = 4915440;
constexpr uint32_t kCableBufferVertices = kCableBufferBytes / 40;
constexpr uint32_t kCableVertices = 122880;
constexpr uint32_t kCablePieceVertices = 12;
constexpr uint32_t kWirePieces = 10;

// The cable vertex is the sprite vertex: position, colour (blue the sway
// weight, green the phase, red 1 on a ribbon's top edge, alpha 0) and u, v, 0.
using CableVertex = SpriteVertex;

// One pole of a line.
struct PolePoint {
  char szName[256] = {};
  bool bFound = false;  // its object exists; otherwise its place is unknown
  math::Float3 position;
  // Per socket of the line: where it is on this pole, whether it was read,
  // and the wire's sag factor (0.3 .. 0.44) and phase (0 .. 2 pi).
  math::Float3 sockets[kPoleSockets];
  bool bSocketFound[kPoleSockets] = {};
  float fSag[kPoleSockets] = {};
  float fPhase[kPoleSockets] = {};
};

// One power line: its socket names and its poles in file order.
struct PoleLine {
  char szSockets[kPoleSockets + 1][64] = {};
  uint32_t dwSockets = 0;
  float fThickness = kDefaultCableThickness;
  std::vector<PolePoint> poles;
};

class SlupMgr {
 public:
  // Finds and reads the world's pole script, loads the cable texture and
  // asks for a build at the next update.
  void OnEnterWorld();
  // Frees the lines and poles, the vertex buffer and the texture.
  void OnLeaveWorld();
  // Per engine frame: rebuilds the cables once the camera is more than 20
  // units from where they were last built.
  void Update();
  // The scene pass: the cables, when any were built.
  void Render(gpu::DeviceContext* context);

  // The first file of "scripts\slupy" in GameData with a "world" line that
  // names the world (any case); empty when none does.
  std::string FindScript(const char* world);
  // Reads a pole script into the lines (their poles are looked up now).
  void ReadScript(const char* name);
  // Fills the vertex array with the wires of the poles near the camera and
  // uploads it whole; the vertex buffer is made on first use.
  void BuildCables(const math::Float3& camera);

  // Lines in file order; a build takes the newest first, as the original's
  // list-heads do, and in each line a pole towards the one listed before it.
  std::vector<PoleLine> m_Lines;
  gpu::Buffer* m_pVB = nullptr;
  std::unique_ptr<CableVertex[]> m_pVertices;  // kCableBufferVertices, made on the first build
  uint32_t m_dwVertices = 0;
  uint32_t m_dwTriangles = 0;
  math::Float3 m_vLastBuild{999999.0f, 999999.0f, 999999.0f};
  strTexture* m_pTexture = nullptr;  // "system_pole_cable.tga"

 private:
  // FindScript, the script found left open after its "world" line; see
  // OpenAtWorld for `readOn`.
  std::string OpenScript(const char* world, bool* readOn);
  // The lines of the open script from where it stands.
  void ReadOpenScript();
  // A new pole of the "slup" line's object, at the end of the line.
  void AddPole(PoleLine& line, const char* scriptLine);
  void AddWire(const math::Float3& from, const math::Float3& to, float sag, float phase, float thickness);
  void AddPiece(const math::Float3& a, const math::Float3& b, float startWeight, float endWeight, float phase,
                float thickness);
};

extern SlupMgr PoleMgr;
