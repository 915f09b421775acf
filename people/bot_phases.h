#pragma once
// The built-in daily routine of the villagers: the bot phases (standing,
// the yard work, chatting, the family's sleeping and cooking, going home),
// each described by a row of the people manager's bot phase table.
#include <cstdint>

constexpr uint32_t kBotPhases = 32;
constexpr uint32_t kMaxBotAnimations = 16;

constexpr int32_t PA_STAND = 0;
constexpr int32_t PA_STAND_TO_PLAYER = 1;
constexpr int32_t PA_DIG = 2;
constexpr int32_t PA_FISH = 3;
constexpr int32_t PA_SAW = 4;
constexpr int32_t PA_AXE = 5;
constexpr int32_t PA_WATERING = 6;
constexpr int32_t PA_PICKUP = 7;
constexpr int32_t PA_FEEDING_HEN = 8;
constexpr int32_t PA_SWEEPING = 9;
constexpr int32_t PA_CLEANING = 10;
constexpr int32_t PA_TALKING_TO_BOT = 11;
constexpr int32_t PA_WIFE_SLEEP = 12;
constexpr int32_t PA_WIFE_COOK = 13;
constexpr int32_t PA_KID_SLEEP = 14;
constexpr int32_t PA_LAST_ROW = 28;  // rows above it have no activity
constexpr int32_t PA_END = 29;
constexpr int32_t PA_GO_HOME = 30;
constexpr int32_t PA_AT_HOME = 31;

// What one sub-phase plays: the man's and the woman's animation and the
// tool taken into the hand at the model's socket (none when empty).
struct BotSubPhase {
  char szManAnimation[64];
  char szWomanAnimation[64];
  char szTool[64];
  char szToolSocket[64];
};

// One row of the table. Sub-phases run from the first to the last (-2..2
// for the activities with a tool taken out and put back, else 0..0); at
// sub-phase 0 the main animations repeat until the phase is over.
struct BotPhaseDef {
  uint8_t bMenOnly, bWomenOnly;  // a villager of the other sex stands instead
  char szManFirst[64];
  char szManMain[kMaxBotAnimations][64];
  char szManExtra[64];
  uint32_t nManMain;
  char szWomanFirst[64];
  char szWomanMain[kMaxBotAnimations][64];
  char szWomanExtra[64];
  uint32_t nWomanMain;
  int32_t nFirstSubPhase, nLastSubPhase;
  BotSubPhase Sub[5];  // by sub-phase + 2; the animations of 0 are the main ones
  uint8_t bPlaceToolAtOnce;  // sub-phase 0's tool
  uint8_t bDropAfter0, bDropAfter1;
  char szEffect[64];
  char szEffectSocket[64];
  uint8_t bEffectOnTool;
  uint8_t bFaceStored;  // turns to the yard part's facing on arrival
};

// Fills the 32 rows (the manager's constructor).
void BuildBotPhases(BotPhaseDef* rows);
