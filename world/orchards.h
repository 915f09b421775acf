#pragma once
// Orchards: the fruit-tree definitions the shop offers as orchard seedlings,
// read from the loose "scripts\orchard.txt" at every world entry, and the
// stock of bought orchard seedlings, saved as a 64-byte block.
#include <cstdint>

class SaveStream;

constexpr uint32_t kOrchardDefs = 16;
constexpr uint32_t kOrchardMeshes = 8;

// One orchard plant; its index is the orchard plant kind. Every file name
// is stored with the "prefabs\orchard\" prefix.
struct OrchardTreeDef {
  char szName[64] = {};
  char szSeedlingName[64] = {};  // shown by the shop
  char szSeedlings[kOrchardMeshes][256] = {};
  uint8_t bBush = 0;
  float fPrice = 10.0f;
  uint32_t dwSeedlings = 0;
  char szSmall[kOrchardMeshes][256] = {};
  uint32_t dwSmall = 0;
  char szGrown[kOrchardMeshes][256] = {};
  uint32_t dwGrown = 0;
  char szFruits[kOrchardMeshes][kOrchardMeshes][256] = {};  // one list per grown mesh
  uint32_t dwFruits[kOrchardMeshes] = {};
  float fPlonek = 10.0f;
};

class COrchards {
 public:
  // Reads the definitions (timed as "Trees.OnEnterWorld").
  void OnEnterWorld();
  void OnLeaveWorld();
  // From empty definitions; no file, no definitions and no message.
  void ReadDefs();
  void ClearDefs();
  // The orchard stock: 16 int32.
  void SaveBlock(SaveStream* stream);
  void LoadBlock(SaveStream* stream);
  // Reads past a block: false when the stream ends inside it.
  static bool CheckBlock(SaveStream* stream);

  OrchardTreeDef m_Defs[kOrchardDefs];
  uint32_t m_dwDefs = 0;
  int32_t m_nStock[kOrchardDefs] = {};
};

extern COrchards Trees;
