#pragma once
// The player's status record and the inventory block. Both are written raw
// to save files (the status record in every slot's header, the player's
// inventory as the slot's ".inv" file), so their layouts are file formats.
// The fields named here are those the engine core reads and writes; the
// rest of each record is carried along untouched.
#include <cstddef>
#include <cstdint>

struct PlayerData {
  uint8_t achievements[24];
  uint8_t reserved24[8];
  uint8_t worldResumed;  // set at world entry unless the game is new; no reset clears it
  uint8_t gearbox[3];
  int32_t manualGearbox[2];
  uint8_t reserved44[12];
  uint8_t greenhouseWatering;
  uint8_t reserved57[3];
  float worldSeconds;
  float humidity;
  uint8_t reserved68[4];
  float money;
  int32_t socialPoints;
  float eat;
  float sleep;
  float condition;
  uint8_t reserved92[4];
  float weather[3];  // today, tomorrow, the day after
  uint8_t reserved108;
  uint8_t repairAllowed;
  uint8_t rebuildAllowed;
  uint8_t ladderAllowed;
  float highlight;
  uint8_t married;
  uint8_t reserved117[3];
  int32_t children;
  uint8_t reserved124[92];
  int32_t weekdayOffset;  // the weekday of the year's first day, 0..6
  uint8_t rest[48];
};
static_assert(sizeof(PlayerData) == 268);
static_assert(offsetof(PlayerData, worldResumed) == 32 && offsetof(PlayerData, humidity) == 64 && offsetof(PlayerData, money) == 72 &&
              offsetof(PlayerData, socialPoints) == 76 && offsetof(PlayerData, eat) == 80 &&
              offsetof(PlayerData, sleep) == 84 && offsetof(PlayerData, weather) == 96 &&
              offsetof(PlayerData, repairAllowed) == 109 && offsetof(PlayerData, highlight) == 112 &&
              offsetof(PlayerData, children) == 120 && offsetof(PlayerData, weekdayOffset) == 216);

// 256 item slots: an item id (the name hash of the item's name) and a count.
struct CInventory {
  static constexpr int kSlots = 256;
  static constexpr uint32_t kMaxCount = 9999;

  // Adds to the slot holding the id (capped at 9999), else takes the first
  // free slot; nothing when the inventory is full or the id is 0.
  void AddById(uint32_t id, uint32_t amount);
  // By item name: "Inventory FAILED to add <name> - not an inventory item!"
  // for a name the item table does not know.
  void Add(const char* name, uint32_t amount);

  uint32_t ids[kSlots];
  uint32_t counts[kSlots];
};

struct InventoryBlock {
  // Empties the items and gives the inventory its owner.
  void Reset(int32_t owner, const char* name);

  CInventory items;
  uint8_t reserved[256];
  int32_t ownerId;
  char ownerName[64];
};
static_assert(sizeof(InventoryBlock) == 2372);
static_assert(offsetof(InventoryBlock, ownerId) == 2304 && offsetof(InventoryBlock, ownerName) == 2308);

// The one status record of the run.
extern PlayerData g_PlayerData;
