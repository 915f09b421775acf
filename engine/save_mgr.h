#pragma once
// Save slots: ten slot files "save%u.sav" in the per-user "save" folder,
// each a header and one block per manager in a fixed order, with the side
// files the owners write beside them, the player's inventory "save%u.inv"
// and "CurrentGS.bin", the slot in use.
//
// Every file of a slot is written through engine/core/save_files.h: beside
// its old version first, and put in place with the others at the slot's
// commit, so a save that fails or a run killed while saving leaves the
// slot whole, every file of it from one save. A slot is read and checked
// whole, its side files too, before loading leaves the running world.
//
// The slot list, the files' names and the save request are in
// engine/save_slots.cpp; writing and loading a slot, which calls every
// manager's block, are the application frame's (engine/frame/save_mgr.cpp).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/mouse.h"
#include "platform/os/clock.h"
#include "player/player_data.h"

class SaveStream;

// One slot of the list the menu's load and save pages show.
struct SaveSlotInfo {
  char path[256];
  char title[256];        // the text of ">S00" for an empty slot
  char description[256];  // the date line
  os::SystemTime time;
  int32_t thumbnailWidth;
  int32_t thumbnailHeight;
  std::vector<uint8_t> thumbnail;  // width x height x 3 bytes (RGB), or empty
  uint8_t valid;                   // 1 when the slot holds a readable save
};

// The header of a slot file, fields 1 to 9, as read.
struct SaveSlotHeader {
  int32_t version = 0;
  char world[257] = {};  // as the engine's current world
  char title[256] = {};
  int32_t width = 0;
  int32_t height = 0;
  uint8_t hasThumbnail = 0;
  std::vector<uint8_t> pixels;
  os::SystemTime time{};
  PlayerData player{};
};

class CSaveMgr {
 public:
  static constexpr int kSlots = 10;
  static constexpr int32_t kVersion = 57;
  static constexpr int32_t kOldVersion = 56;  // loads while "OldSave" is on
  static constexpr float kSaveDelay = 2.0f;   // seconds from the request to the write
  static constexpr int32_t kMaxThumbnailSide = 4096;

  enum class WriteResult { Written, Refused, Failed };

  // --- slot files, the slot list and the save request (engine/save_slots.cpp) ---
  // The current slot's files; a current slot outside 0..9 becomes 9 first.
  std::string GetSavPath();
  std::string GetInvPath();
  std::string GetMtsPath();

  // "CurrentGS.bin": one int32, the current slot. Reading starts from 0, so
  // a missing file gives slot 0.
  void WriteCurrentSlot();
  void ReadCurrentSlot();

  // The slot list: every slot empty (title ">S00"), then each slot's header
  // read from its file. A slot whose file is missing, of another version or
  // damaged stays empty.
  void ClearSlotList();
  void ReadSlotHeader(int slot);
  void RefreshSlotList();
  // True when any slot holds a readable save; the list is cleared again.
  bool AnySaveExists();

  // The slot file's header from a file of `fileSize` bytes; false when its
  // version does not match, a text or the thumbnail would not fit, or the
  // stream ends early.
  static bool ReadHeader(SaveStream* stream, size_t fileSize, SaveSlotHeader* header);
  // The version this program loads ("OldSave" lets the previous one load too).
  static bool VersionMatches(int32_t version);
  // The whole file; false when it cannot be read whole.
  static bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

  // The save request: refused while an action runs, an action's camera zoom
  // is on or "WideScreen" is on; otherwise the current slot is written two
  // seconds later by `Update`. True when the request was taken; a refusal
  // is logged with its reason.
  bool Save();

  // The menu's load of the current slot: made by the game frame at its
  // next update, which opens the main page again when a load refused
  // outside a world would leave nothing on screen.
  void RequestLoad() { m_bLoadRequested = true; }

  // --- writing and loading (engine/frame/save_mgr.cpp) ---
  // Per game frame: counts a pending save down and writes it, then shows
  // "MSaved" or the reason it failed.
  void Update();
  // Writes the current slot now: the slot file, the owners' side files and
  // the inventory file. Failed (with the reason logged and kept) when a file
  // cannot be written; the previous slot is then left as it was.
  WriteResult WriteSave();
  // Loads the current slot: finishes a save that a killed run left, checks
  // the whole slot file and its side files, then starts its world and reads
  // every block back. False, with the running game untouched, when the file
  // is missing, of another version or damaged (a value out of its range, a
  // side file missing or cut short: "Damaged save file <path>"), or names a
  // world file that does not exist.
  bool LoadSave();

  // --- deleting, world entry and leave (engine/save_slots.cpp) ---
  // Deletes the current slot's file (its side files stay).
  void DeleteSave();

  // World entry cancels a pending save; leaving a world ends the restored
  // state (but not while a load enters the saved world).
  void OnEnterWorld();
  void OnLeaveWorld();

  int32_t m_nVersion = kVersion;
  SaveSlotInfo m_Slots[kSlots] = {};
  int32_t m_nCurrentSlot = 0;
  int32_t m_nLoadedVersion = 0;
  bool m_bSavePending = false;
  bool m_bLoadRequested = false;
  float m_fSaveDelay = 0.0f;
  // The field worker reads these three while the main thread loads and
  // counts the frames.
  std::atomic<bool> m_bLoading{false};         // while `LoadSave` runs
  std::atomic<bool> m_bFromSave{false};        // the world being played was restored from a save
  std::atomic<int32_t> m_nFramesSinceLoad{0};  // game frames since the load
  bool m_bWriting = false;         // while `WriteSave` runs
  // The mouse state the menu copied when it opened; saved as the slot's
  // mouse block.
  MouseState m_MenuMouseState{};
  std::string m_szLastError;  // why the last write failed

 private:
  std::string SlotFilePath(const char* extension);
  // A refused load: logged and shown on the HUD.
  bool Refuse(const char* reason, const std::string& subject);
};

extern CSaveMgr SaveMgr;
