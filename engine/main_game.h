#pragma once
// The game layer's frame and life cycle.
#include <cstdint>

class SaveStream;

// The game layer's block of a save slot, as read.
struct MainGameBlock {
  char szMusicName[256];
  float fFar;
  uint8_t bCameraMove;
  char szCameraMove[3][64];  // source object, target object, target socket
};

class CMainGame {
 public:
  void Init();
  void Update();
  void Exit();
  // Before the world file is read: the game frames count from 0 again.
  void PreLoadWorld();
  void OnEnterWorld();
  void OnLeaveWorld();

  // The save block: the music playing, the camera's far distance and the
  // camera move (its three names only while it runs).
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Reads the block without applying it.
  static void ReadBlock(SaveStream* stream, MainGameBlock* block);

  int32_t m_nFrame = 0;  // game frames since the world was entered
  char m_szMusicName[256] = {};
  bool m_bCameraMove = false;
  char m_szCameraMove[3][64] = {};
  bool m_bRenderBlocked = false;  // the game layer draws nothing while set
};

extern CMainGame MainGame;
