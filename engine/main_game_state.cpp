// The game layer's part that lower code calls: the object, the queued world
// change, the scripted camera move and the save block.
#include <cmath>
#include <cstdint>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "render/camera.h"

CMainGame MainGame;

namespace {

// The far plane's range: one nearer than a metre leaves no scene, and none
// of the game's worlds lies farther than this.
constexpr float kNearestFarPlane = 1.0f;
constexpr float kFarthestFarPlane = 100000.0f;

}  // namespace

// A call while a change is pending starts the fade again from 0.
void CMainGame::QueueWorldChange(const char* name) {
  if (!name || !name[0]) return;
  m_bWorldChangePending = true;
  m_fFade = 0.0f;
  Engine.SetWorldToStart(name);
}

void CMainGame::StartCameraMove(const char* source, const char* target, const char* socket) {
  const char* names[] = {source, target, socket};
  // The names are replaced before the tests below, so a start that fails while another move runs
  // leaves the switch set with the new names; UpdateCameraMove then stops the move if it cannot
  // find one of the objects.
  for (int i = 0; i < 3; ++i) CopyLeft(m_szCameraMove[i], names[i] ? names[i] : "", sizeof m_szCameraMove[i] - 1);
  if (!m_szCameraMove[0][0]) return;
  if (!Engine.FindObject(m_szCameraMove[0])) {
    Console.PrintStr2("Error - CameraMove can't find start object ", m_szCameraMove[0]);
  } else if (Engine.FindObject(m_szCameraMove[1])) {
    m_bCameraMove = true;
  } else {
    Console.PrintStr2("Error - CameraMove can't find dest object ", m_szCameraMove[1]);
  }
}

void CMainGame::UpdateCameraMove() {
  // Both objects are looked up by name on each update, because a kept handle could name another
  // object once its slot is reused.
  HOBJECT source = Engine.FindObject(m_szCameraMove[0]);
  if (!source) {
    Console.Print("No camera source - stopping movement.");
    StopCameraMove();
    return;
  }
  HOBJECT target = Engine.FindObject(m_szCameraMove[1]);
  if (!target) {
    Console.Print("No camera target - stopping movement.");
    StopCameraMove();
    return;
  }
  math::Float3 aim;
  if (!Engine.GetObjectSocket(target, m_szCameraMove[2], &aim, nullptr)) aim = target->worldCentre;
  math::Float3 direction = aim - source->position;
  float length = math::Length(direction);
  // Scaled to length 1: an offset of (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). With aim
  // and source at the same point the divisor is 1, which keeps the zero vector instead of dividing
  // by zero.
  direction = direction * (1.0f / (length == 0.0f ? 1.0f : length));
  Camera.SetPosition(source->position);
  Camera.SetTransform(Orientation::LookAlong(direction));
  Camera.UpdateProjection();
}

void CMainGame::Save(SaveStream* stream) {
  WriteString(stream, m_szMusicName);
  WriteFloat(stream, Camera.m_fFar);
  WriteByte(stream, m_bCameraMove ? 1 : 0);
  if (m_bCameraMove)
    for (const char* name : m_szCameraMove) WriteString(stream, name);
}

void CMainGame::ReadBlock(SaveStream* stream, MainGameBlock* block) {
  *block = MainGameBlock{};
  ReadStringWithin(stream, block->szMusicName, sizeof block->szMusicName);
  ReadWithin(stream, &block->fFar, kNearestFarPlane, kFarthestFarPlane);
  ReadWithin(stream, &block->bCameraMove, uint8_t{0}, uint8_t{1});
  // Save writes the names only behind a set switch, so reading them without it would take the
  // bytes of whatever follows.
  if (block->bCameraMove)
    for (char* name : block->szCameraMove) ReadStringWithin(stream, name, sizeof block->szCameraMove[0]);
}

bool CMainGame::IsSoundBlock(const MainGameBlock& block) {
  // A cleared block fails, since its far distance of 0 lies below 1.
  return IsWithin(block.fFar, kNearestFarPlane, kFarthestFarPlane) && block.bCameraMove <= 1;
}

void CMainGame::Load(SaveStream* stream) {
  MainGameBlock block;
  ReadBlock(stream, &block);
  m_bRenderBlocked = false;
  Camera.m_fFar = block.fFar;
  Camera.BuildProjection();
  m_bCameraMove = block.bCameraMove != 0;
  // Copied whether or not a move was saved; a block without one brings three empty names.
  for (int i = 0; i < 3; ++i) CopyLeft(m_szCameraMove[i], block.szCameraMove[i], sizeof m_szCameraMove[i] - 1);
}
