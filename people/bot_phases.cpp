// The daily routine's phase machine: the bot phase table, how a phase is
// made current, which animation and tool each sub-phase plays, what
// happens when an animation ends, and the choice of the next phase.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/dialog.h"
#include "people/ground_plane.h"
#include "people/pmgr.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/action_places.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/fx.h"
#include "world/env.h"

namespace {

// Runs a villager's day as a loop of phases. BuildBotPhases fills the table, and UpdateBot drives
// a villager either along its path or through its animations. When an animation ends,
// OnBotAnimationEnd moves on to the next sub-phase, or drops the tool, lets ChooseNextBotPhase
// write nRequestedPhase and calls ApplyBotPhase. That copies the request into nPhase, sets the
// duration and has StartBotAnimation play the sub-phase. A request is thus only a wish until
// ApplyBotPhase has checked it. Choosing a yard part also asks for a path, and the same request is
// applied again when the walk ends.
constexpr float kPlayerClose = 6.0f;
constexpr float kEffectRange = 60.0f;
constexpr float kStayHomeCamera = 120.0f;
constexpr float kSameSpot = 1.0f;
constexpr float kFishingNear = 10.0f;
constexpr float kCookSpotClear = 8.0f;
constexpr float kBlend = 0.25f;
constexpr int32_t kUnblendedUpdates = 100;  // a model's first frames start their animations at once
constexpr uint32_t kAnimEndLogFrame = 150;
constexpr const char* kKidBlanket = "prefabs\\Buildings\\furniture\\f_blanket_kid.X";

// --- the table ---

void Set(char (&field)[64], const char* text) { CopyLeft(field, text, sizeof field - 1); }

// The list must hold no more than kMaxBotAnimations names. A repeated name takes a second slot and
// so doubles its odds, since StartBotAnimation draws a slot at random.
void Mains(char (&mains)[kMaxBotAnimations][64], uint32_t* count, std::initializer_list<const char*> names) {
  *count = 0;
  for (const char* name : names) Set(mains[(*count)++], name);
}

// Sub-phases -2 to 2 map to indices 0 to 4; StartBotAnimation uses the same shift.
BotSubPhase& Sub(BotPhaseDef& row, int32_t subPhase) { return row.Sub[subPhase + 2]; }

void SetSub(BotPhaseDef& row, int32_t subPhase, const char* man, const char* woman) {
  Set(Sub(row, subPhase).szManAnimation, man);
  Set(Sub(row, subPhase).szWomanAnimation, woman);
}

void SetTool(BotPhaseDef& row, int32_t subPhase, const char* model, const char* socket) {
  Set(Sub(row, subPhase).szTool, model);
  Set(Sub(row, subPhase).szToolSocket, socket);
}

// The effect sits on the carried tool, so a row that uses this needs a tool in hand by sub-phase
// 0. Without one StartBotAnimation only logs a line.
void SetEffect(BotPhaseDef& row, const char* effect) {
  Set(row.szEffect, effect);
  Set(row.szEffectSocket, "fx");
  row.bEffectOnTool = 1;
}

// A tool taken out at -2/-1 and put back at 1/2, dropped when 1 ends.
void ToolWork(BotPhaseDef& row, const char* man, const char* woman, const char* tool, const char* socket) {
  row.nFirstSubPhase = -2;
  row.nLastSubPhase = 2;
  Mains(row.szManMain, &row.nManMain, {man});
  // A null woman leaves nWomanMain at 0, for which StartBotAnimation finds nothing to play. The
  // saw and axe rows pass null and are also marked bMenOnly, so no woman reaches them.
  if (woman) Mains(row.szWomanMain, &row.nWomanMain, {woman});
  SetSub(row, -2, "w_pulls_tool_1", "w_woman_pulls_tool_1");
  SetSub(row, -1, "w_pulls_tool_2", "w_woman_pulls_tool_2");
  SetSub(row, 1, "w_hide_tool_1", "w_woman_hide_tool_1");
  SetSub(row, 2, "w_hide_tool_2", "w_woman_hide_tool_2");
  // The tool is named only here, so it is attached when -1 starts and simply stays in hand through
  // sub-phase 0.
  SetTool(row, -1, tool, socket);
  row.bDropAfter1 = 1;
}

void Greeting(BotPhaseDef& row) {
  // The doubled greeting is a weight: a man draws it 2 times in 6, a woman 2 times in 5.
  Mains(row.szManMain, &row.nManMain, {"idle1", "idle2", "idle3", "hallo", "idle5", "hallo"});
  Mains(row.szWomanMain, &row.nWomanMain, {"woman_idle1", "woman_idle2", "woman_idle3", "woman_hallo", "woman_hallo"});
}


// The routine's step log lines are the debug-selected villager's.
void Trace(const Postac* p, const char* text) {
  if (p->bDebugSelected) Console.Print(text);
}

bool IsLeisure(int32_t place) { return place == g_AChurch || place == g_AFarmersFishing || place == g_APlaceToRelax; }

// Asks the path worker for a path from the villager's position. A pending
// request is never renewed: the worker may be reading its ends.
void RequestPath(Postac* p, const math::Float3& to) {
  if (p->path.State() == PATH_PENDING) return;
  p->path.Request(p->vPosition, to);
}

// Another villager in use standing within the radius, horizontally.
bool FindVillagerNear(const Postac* p, float radius) {
  const Postac* all = PMgr.NPCs();
  for (int32_t i = 0; i < kMaxNPCs && all; ++i)
    if (&all[i] != p && all[i].InUse() && FlatDistance(all[i].vPosition, p->vPosition) < radius) return true;
  return false;
}

}  // namespace

void BuildBotPhases(BotPhaseDef* rows) {
  // A zeroed row already means a single sub-phase 0 with no tool, effect or sex limit, so only the
  // differences are set below. PA_KID_SLEEP stays zeroed because StartBotAnimation picks the kids'
  // animations itself.
  std::memset(rows, 0, sizeof(BotPhaseDef) * kBotPhases);
  Mains(rows[PA_STAND].szManMain, &rows[PA_STAND].nManMain, {"idle1", "idle2", "idle3", "idle4", "idle5", "idle6"});
  Mains(rows[PA_STAND].szWomanMain, &rows[PA_STAND].nWomanMain,
        {"woman_idle1", "woman_idle2", "woman_idle3", "woman_idle4", "woman_idle5"});
  Greeting(rows[PA_STAND_TO_PLAYER]);
  Greeting(rows[PA_TALKING_TO_BOT]);

  ToolWork(rows[PA_DIG], "w_digging", "w_woman_digging", "prefabs\\objects\\tools\\tool_shovel_nocenter.X", "shovel");
  SetEffect(rows[PA_DIG], "afx_shovel");

  BotPhaseDef& fish = rows[PA_FISH];
  ToolWork(fish, "w_fishing_idle", "w_woman_fishing_idle", "prefabs\\objects\\tools\\tool_fishing_rod_nocenter.X",
           "fishing_rod");
  // These replace the animations ToolWork has just set, so they must come after it. The rod itself
  // still appears at -1.
  SetSub(fish, -2, "w_pick_up_1", "w_woman_pick_up_1");
  SetSub(fish, -1, "w_pick_up_2", "w_woman_pick_up_2");
  SetSub(fish, 1, "w_put_down_1", "w_woman_put_down_1");
  SetSub(fish, 2, "w_put_down_2", "w_woman_put_down_2");
  Set(fish.szManFirst, "w_fishing_1_1");
  Set(fish.szWomanFirst, "w_woman_fishing_1_1");
  // Fishing is the one row with a first and an extra animation. Having an extra makes
  // OnBotAnimationEnd test for the end of the phase only after the extra has played.
  Set(fish.szManExtra, "w_fishing_1_2");
  Set(fish.szWomanExtra, "w_woman_fishing_1_2");
  fish.bFaceStored = 1;

  ToolWork(rows[PA_SAW], "w_saw_idle", nullptr, "prefabs\\objects\\tools\\tool_hand_saw_nocenter.X", "saw");
  rows[PA_SAW].bMenOnly = 1;
  ToolWork(rows[PA_AXE], "w_axe_idle", nullptr, "prefabs\\objects\\tools\\tool_axe_nocenter.X", "axe");
  rows[PA_AXE].bMenOnly = 1;
  ToolWork(rows[PA_WATERING], "w_watering", "w_woman_watering_idle",
           "prefabs\\objects\\tools\\tool_watering_can_nocenter.X", "watering_can");
  SetEffect(rows[PA_WATERING], "afx_watering");

  BotPhaseDef& pull = rows[PA_PICKUP];
  // The empty names make StartBotAnimation skip the attach at -1, so the hands are free while
  // pulling. The plant is named for sub-phase 1 below and goes when that ends, through
  // bDropAfter1.
  ToolWork(pull, "w_pull_plant1", "w_woman_pull_plant_1", "", "");
  SetSub(pull, -2, "w_pull_plant_idle1", "w_woman_pull_plant_idle1");
  SetSub(pull, -1, "w_pull_plant_idle2", "w_woman_pull_plant_idle2");
  SetSub(pull, 1, "w_pull_plant_2", "w_woman_pull_plant_2");
  SetSub(pull, 2, "w_pull_plant_3", "w_woman_pull_plant_3");
  SetTool(pull, 1, "prefabs\\objects\\tools\\tool_plant_nocenter.X", "saw");

  BotPhaseDef& feed = rows[PA_FEEDING_HEN];
  feed.bWomenOnly = 1;
  Mains(feed.szManMain, &feed.nManMain, {"w_feeding"});
  Mains(feed.szWomanMain, &feed.nWomanMain, {"w_woman_feeding"});
  SetTool(feed, 0, "prefabs\\objects\\tools\\tool_bucket_nocenter.X", "bucket");
  // The bucket belongs to sub-phase 0, so it is dropped at the end of each feeding animation and
  // attached anew if another follows.
  feed.bDropAfter0 = 1;
  SetEffect(feed, "afx_feeding");

  ToolWork(rows[PA_SWEEPING], "w_sweep", "w_woman_sweep", "prefabs\\objects\\tools\\tool_broom_nocenter.X", "broom");
  SetEffect(rows[PA_SWEEPING], "afx_broom");
  ToolWork(rows[PA_CLEANING], "w_hoeing", "w_woman_hoeing", "prefabs\\objects\\tools\\tool_hoe_nocenter.X", "broom");
  SetEffect(rows[PA_CLEANING], "afx_hoeing");

  BotPhaseDef& sleep = rows[PA_WIFE_SLEEP];
  sleep.bWomenOnly = 1;
  Mains(sleep.szWomanMain, &sleep.nWomanMain, {"woman_sleeping", "woman_sleeping"});
  SetTool(sleep, 0, "prefabs\\Buildings\\furniture\\f_blanket.X", "blanket");
  sleep.bPlaceToolAtOnce = 1;

  BotPhaseDef& cook = rows[PA_WIFE_COOK];
  cook.bWomenOnly = 1;
  Mains(cook.szWomanMain, &cook.nWomanMain, {"w_woman_cooking_1", "w_woman_cooking_2", "w_woman_cooking_3"});
  SetTool(cook, 0, "prefabs\\objects\\tools\\tool_spoon.x", "spoon");
  cook.bPlaceToolAtOnce = 1;
}

const char* CPMgr::GetPhaseName(int32_t phase) {
  // Indexed by phase, so the order must match the PA_ values 0 to 14.
  static const char* const kNames[] = {"PA_STAND",         "PA_STAND_TO_PLAYER", "PA_DIG",        "PA_FISH",
                                       "PA_SAW",           "PA_AXE",             "PA_WATERING",   "PA_PICKUP",
                                       "PA_FEEDING_HEN",   "PA_SWEEPING",        "PA_CLEANING",   "PA_TALKING_TO_BOT",
                                       "PA_WIFE_SLEEP",    "PA_WIFE_COOK",       "PA_KID_SLEEP"};
  // Rows without a name here get one on first use, such as PA_20 for 20. The buffers are static so
  // that the returned pointer stays valid after the call.
  static char empty[PA_LAST_ROW + 1][16];
  if (phase >= 0 && phase <= PA_KID_SLEEP) return kNames[phase];
  if (phase > PA_KID_SLEEP && phase <= PA_LAST_ROW) {
    if (!empty[phase][0]) std::snprintf(empty[phase], sizeof empty[phase], "PA_%d", phase);
    return empty[phase];
  }
  if (phase == PA_GO_HOME) return "PA_GO_HOME";
  if (phase == PA_AT_HOME) return "PA_AT_HOME";
  return "UNKNOWN";
}

// --- the phase machine ---

void CPMgr::UpdateBot(Postac* p) {
  if (p->bWalkRequested) {
    WalkAlongPath(p);
  } else {
    const int32_t state = p->path.State();
    if (state == PATH_FOUND) {
      // A path may be ready although no walk is requested. Starting to follow it sets
      // bWalkRequested, so the next update takes the branch above.
      WalkAlongPath(p);
      return;
    }
    if (state == PATH_NONE) {
      ChooseNextBotPhase(p);
      ApplyBotPhase(p);
    }
    if (IsAnimationDone(p)) OnBotAnimationEnd(p);
  }
  UpdateFacing(p);
  if (g_Settings.Debug > 3) Console.Print("b4 SetPosition");
  // The height offset goes into the transform only. Added to vPosition itself, it would lift the
  // villager further on every update.
  SetTransform(p, p->vPosition + math::Float3{0.0f, p->pPhase ? p->pPhase->mod_y : 0.0f, 0.0f}, p->CurrentOrientation);
  AnimateModel(p, false);
}

// Makes nRequestedPhase current, putting PA_STAND in place of a phase that can't be done. The loop
// comes round only when a chat finds no free dialog slot: the request is then PA_STAND, so the
// second pass always returns.
void CPMgr::ApplyBotPhase(Postac* p) {
  for (;;) {
    p->nPhase = p->nRequestedPhase;
    if (p->nPhase < 0 || p->nPhase > PA_LAST_ROW) {
      // The two home phases lie beyond the rows with activities. They get an idle animation and
      // leave sub-phase, time and duration as they were.
      if (p->nPhase == PA_GO_HOME || p->nPhase == PA_AT_HOME) {
        StartBotAnimation(p);
        return;
      }
      Trace(p, "phase out of range, changing to PA_STAND");
      p->nPhase = PA_STAND;
    }
    if (p->nPhase == PA_TALKING_TO_BOT && !p->pTalkPartner) {
      Console.Print("talk1, changing to PA_STAND");
      p->nPhase = PA_STAND;
    }
    // Any phase but talking ends the villager's dialogs first, so a chat can't run on while it is
    // already digging.
    if (Dialog.IsInDialog(p) && p->nPhase != PA_TALKING_TO_BOT) {
      if (p->bDebugSelected) Console.PrintStr2("Stop talking for ", p->szDisplayName);
      Dialog.StopActorDialogs(p);
    }
    const BotPhaseDef* row = &m_BotPhases[p->nPhase];
    // PhaseForPlace does not look at the sex, so a man at the henhouse can be given the feeding;
    // this is where he is made to stand instead.
    if ((row->bMenOnly && p->bWoman) || (row->bWomenOnly && !p->bWoman)) {
      Console.PrintStr3("received ", GetPhaseName(p->nRequestedPhase), " but wrong sex - changing to PA_STAND");
      p->nPhase = PA_STAND;
      row = &m_BotPhases[PA_STAND];
    }
    p->nSubPhase = row->nFirstSubPhase;
    if (p->bDebugSelected) Console.PrintStr2("Setting phase ", GetPhaseName(p->nPhase));
    StartBotAnimation(p);
    // From PA_WIFE_SLEEP on, StartBotAnimation has just called PlaceAtPhaseSpot, so only the lower
    // phases are probed at their own position.
    if (p->nPhase < PA_WIFE_SLEEP) GroundProbe(p, &p->vPosition);
    p->fPhaseTime = 0.0f;
    switch (p->nPhase) {
      case PA_STAND:
      case PA_STAND_TO_PLAYER: p->fPhaseDuration = 4.0f + RandomFloat(2.0f); break;
      case PA_FISH: p->fPhaseDuration = 160.0f + RandomFloat(90.0f); break;
      case PA_PICKUP: p->fPhaseDuration = 10.0f + RandomFloat(10.0f); break;
      case PA_TALKING_TO_BOT: p->fPhaseDuration = 240.0f + RandomFloat(120.0f); break;
      case PA_WIFE_SLEEP:
      case PA_WIFE_COOK:
      case PA_KID_SLEEP: p->fPhaseDuration = 9.0f; break;
      default: p->fPhaseDuration = 10.0f + RandomFloat(20.0f); break;
    }
    if ((row->bFaceStored || p->nPhase == PA_FISH) && math::Length(p->vYardPartFacing) > 0.1f)
      p->vDesiredFacing = p->vYardPartFacing;
    if (p->nPhase != PA_TALKING_TO_BOT) return;
    // The slot is checked before the partner is touched, so a refused chat leaves the partner in
    // its own phase. If the chat goes ahead, the partner's walk request is cancelled and it gets
    // the same duration, so neither side is meant to outlast the other.
    if (Dialog.HasFreeSlot()) {
      Postac* partner = p->pTalkPartner;
      p->vDesiredFacing = FlatUnit(partner->vPosition - p->vPosition);
      partner->vDesiredFacing = FlatUnit(p->vPosition - partner->vPosition);
      partner->nPhase = PA_TALKING_TO_BOT;
      partner->bWalkRequested = 0;
      partner->fPhaseDuration = p->fPhaseDuration;
      StartDialog("dl_random", p, partner, nullptr);
      return;
    }
    Console.Print("No dialog available, setting PA_STAND");
    p->nRequestedPhase = PA_STAND;
  }
}

// Plays the current sub-phase; kids take neither animation nor tool from the table.
// OnBotAnimationEnd calls this again for each repeat, so a tool named for sub-phase 0 is passed to
// AttachItem on every repeat too.
void CPMgr::StartBotAnimation(Postac* p) {
  if (p->nPhase == PA_GO_HOME || p->nPhase == PA_AT_HOME) {
    SetAnimation(p, "idle1", false, 0.2f, 0.1f);
    return;
  }
  if (p->nPhase < 0 || p->nPhase > PA_LAST_ROW) {
    // ApplyBotPhase starts again from nRequestedPhase and calls back only with a row of the table
    // or a home phase, so the two can't call each other endlessly.
    ApplyBotPhase(p);
    return;
  }
  const BotPhaseDef& row = m_BotPhases[p->nPhase];
  const BotSubPhase* sub = nullptr;
  const char* animation = nullptr;
  const char* tool = "";
  const char* socket = "";
  bool placeNow = false;
  float speed = 1.0f;
  char name[64];
  if (IsKid(p)) {
    const char* kid = p->bKid1 ? "child1" : "child2";
    if (p->nRequestedPhase != PA_KID_SLEEP) {
      // Under three there is no waking animation, so whatever the model plays is left alone. From
      // three on the name is put together: kid 2 with a draw of 4 gets child2_3y_idle4 at age 5
      // and child2_idle4 at age 7.
      if (p->nKidAge >= 3) {
        std::snprintf(name, sizeof name, "%s%s_idle%i", kid, p->nKidAge < 7 ? "_3y" : "", os::rand() % 5 + 1);
        animation = name;
      }
    } else if (p->nKidAge >= 3) {
      tool = kKidBlanket;
      socket = "blanket";
      placeNow = true;
      speed = 0.45f;
      std::snprintf(name, sizeof name, "%s%s_sleeping", kid, p->nKidAge >= 7 ? "" : "_3y");
      animation = name;
    } else {
      animation = "infant_sleeping";
    }
  } else if (p->nSubPhase >= -2 && p->nSubPhase <= 2) {
    sub = &row.Sub[p->nSubPhase + 2];
    if (p->nSubPhase == 0) {
      const char* first = p->bWoman ? row.szWomanFirst : row.szManFirst;
      const char* extra = p->bWoman ? row.szWomanExtra : row.szManExtra;
      const uint32_t count = p->bWoman ? row.nWomanMain : row.nManMain;
      // OnBotAnimationEnd sets these two flags before it asks for the next animation. With both
      // clear, one of the main animations is drawn.
      if (p->bPlayFirstAnimation) {
        animation = first;
      } else if (p->bPlayExtraAnimation) {
        animation = extra;
      } else if (count > 0) {
        const char(*mains)[64] = p->bWoman ? row.szWomanMain : row.szManMain;
        animation = mains[os::rand() % count];
      } else {
        Console.PrintStr2(p->bWoman ? "No anim F subphase 0 for phase " : "No anim M subphase 0 for phase ",
                          GetPhaseName(p->nPhase));
      }
      placeNow = row.bPlaceToolAtOnce;
    } else {
      animation = p->bWoman ? sub->szWomanAnimation : sub->szManAnimation;
    }
    tool = sub->szTool;
    socket = sub->szToolSocket;
  }
  if (p->nPhase == PA_WIFE_SLEEP) speed = 0.5f;
  if (animation && animation[0]) {
    const bool young = p->hModel && p->hModel->nUpdates < kUnblendedUpdates;
    // The random part of the speed keeps two villagers with the same animation from staying in
    // step.
    SetAnimation(p, animation, false, young ? 0.0f : kBlend, speed + RandomFloat(0.1f));
  }
  p->fSinceAnimationStart = 0.0f;
  // Attaching comes before the effect below, which goes on hCarriedItem when bEffectOnTool is set.
  // An empty name skips the call and leaves a tool already in hand where it is.
  if (tool[0] && socket[0]) AttachItem(p, tool, socket, placeNow);
  if (p->fCameraDistance < kEffectRange && p->nSubPhase == 0 && row.szEffect[0] && !IsKid(p)) {
    HOBJECT on = p->hModel;
    if (row.bEffectOnTool) on = p->hCarriedItem;
    if (on)
      FX.CreateEffectOnObject(row.szEffect, on, row.szEffectSocket);
    else
      Console.PrintStr2(p->szDisplayName, " has FXFromAttachment, but no attachment!");
  }
  if (p->nPhase >= PA_WIFE_SLEEP) PlaceAtPhaseSpot(p);
}

// OnBotAnimationEnd asks this when an animation of sub-phase 0 has ended, so rain or a player
// nearer than 6 doesn't cut it short, and the tool is still put away. The wife's sleeping and
// cooking have their own checks and are never over here.
bool CPMgr::IsPhaseOver(const Postac* p) const {
  if (p->bWife && (p->nPhase == PA_WIFE_SLEEP || p->nPhase == PA_WIFE_COOK)) return false;
  if (p->fPhaseTime > p->fPhaseDuration || PlayerDistance(p) < kPlayerClose) return true;
  return p->nPhase < PA_WIFE_SLEEP && IsRaining();
}

void CPMgr::OnBotAnimationEnd(Postac* p) {
  if (g_Settings.Debug > 2 && MainGame.m_nFrame > kAnimEndLogFrame) Console.PrintStr2("NPC anim end ", p->szUniqueName);
  // A family member stays in its bed or at the stove until its check lets
  // it go; a failed check replays the animation.
  auto family = [&](bool change, float duration) {
    if (!change) {
      p->fPhaseDuration = duration;
      StartBotAnimation(p);
      return false;
    }
    return true;
  };
  // When the check lets her go, control runs on to the ApplyBotPhase call at the end, which acts
  // on whatever nRequestedPhase then holds. The kid and cooking branches work the same way.
  if (p->bWife && p->nPhase == PA_WIFE_SLEEP) {
    if (!family(WifeSleepCheck(p), 9.0f)) return;
    DropItem(p);
  } else if (IsKid(p) && p->nPhase == PA_KID_SLEEP) {
    if (!family(KidSleepCheck(p), 9.0f)) return;
    DropItem(p);
  } else if (p->bWife && p->nPhase == PA_WIFE_COOK) {
    if (!family(BotUpdateWifeCook(p), 99.0f)) return;
    Console.Print("BotUpdateWifeCook return true - change!");
    DropItem(p);
  } else if (p->nPhase == PA_AT_HOME) {
    // Rain or night keeps the villager in. Nothing is restarted, so the test is repeated on later
    // updates as long as the animation counts as done.
    if (IsRaining() || Env.IsNight()) return;
    ChooseNextBotPhase(p);
  } else if (p->nPhase > PA_LAST_ROW && p->nRequestedPhase > PA_LAST_ROW) {
    Trace(p, "Anim end, unknown next phase. Setting PA_STAND");
    p->nRequestedPhase = PA_STAND;
  } else if (p->nPhase > PA_LAST_ROW) {
    // The request itself is not above the table here, so the ApplyBotPhase call at the end can
    // take it up.
    Trace(p, "Anim end, unknown next phase. Setting PA_STAND 2");
  } else {
    const BotPhaseDef& row = m_BotPhases[p->nPhase];
    const bool hasFirst = (p->bWoman ? row.szWomanFirst : row.szManFirst)[0] != 0;
    const bool hasExtra = (p->bWoman ? row.szWomanExtra : row.szManExtra)[0] != 0;
    int32_t next = p->nSubPhase;
    bool finish = false;
    // Traced for fishing: -2 and -1 pick up the rod, then 0 plays the first animation and goes on
    // to the main one. Each main one has a 1 in 5 chance of being followed by the extra, and only
    // after the extra is IsPhaseOver asked. If it says no, the first animation plays again; if
    // yes, 1 and 2 put the rod down and a new phase is chosen. Rows without an extra ask after
    // every main animation.
    switch (p->nSubPhase) {
      case 0:
        if (row.bDropAfter0) DropItem(p);
        if (p->bPlayFirstAnimation) {
          p->bPlayFirstAnimation = p->bPlayExtraAnimation = 0;
        } else if (!p->bPlayExtraAnimation && hasExtra) {
          if (os::rand() % 5 == 0) p->bPlayExtraAnimation = 1;
        } else {
          p->bPlayExtraAnimation = 0;
          if (!IsPhaseOver(p)) {
            if (hasFirst) p->bPlayFirstAnimation = 1;
          } else if (row.nLastSubPhase != 0) {
            next = 1;
          } else {
            finish = true;
          }
        }
        break;
      case 1:
        if (row.bDropAfter1) DropItem(p);
        if (row.nLastSubPhase != 1)
          next = 2;
        else
          finish = true;
        break;
      case 2: finish = true; break;
      case -2: next = -1; break;
      case -1:
        next = 0;
        p->bPlayFirstAnimation = hasFirst;
        break;
      default:
        Console.Printf("Unknown subphase %d of bot phase %s", p->nSubPhase, GetPhaseName(p->nPhase));
        return;
    }
    if (finish) {
      // The drop must come before ApplyBotPhase, which may already attach the next phase's tool.
      DropItem(p);
      ChooseNextBotPhase(p);
      ApplyBotPhase(p);
      return;
    }
    p->nSubPhase = next;
    if (p->bDebugSelected)
      Console.Printf("Change subphase to %d in frame %u", next, static_cast<uint32_t>(MainGame.m_nFrame));
    StartBotAnimation(p);
    return;
  }
  ApplyBotPhase(p);
}

// --- choosing the next phase ---

int32_t CPMgr::PhaseForPlace(int32_t place) {
  struct Choices {
    int32_t place;
    int32_t phases[5];
    int count;
  };
  // Repeated entries are weights: at the henhouse sweeping comes up 1 time in 3 and feeding 2 in
  // 3, at the church sweeping 1 time in 5.
  const Choices lists[] = {{g_AFarmersYard, {PA_STAND, PA_SWEEPING}, 2},
                           {g_AFarmersHenhouse, {PA_SWEEPING, PA_FEEDING_HEN, PA_FEEDING_HEN}, 3},
                           {g_AFarmersGarden, {PA_DIG, PA_PICKUP, PA_CLEANING}, 3},
                           {g_AFarmersFishing, {PA_FISH}, 1},
                           {g_AChurch, {PA_STAND, PA_STAND, PA_STAND, PA_STAND, PA_SWEEPING}, 5},
                           {g_APlaceToRelax, {PA_STAND}, 1},
                           {g_AFarmersSawing, {PA_SAW}, 1}};
  const Choices* chosen = nullptr;
  for (const Choices& c : lists)
    if (c.place == place) chosen = &c;
  return chosen ? chosen->phases[os::rand() % chosen->count] : PA_STAND;
}

// The yard must have at least one part, because both the wrap and the fallback divide by nParts.
// ChooseNextBotPhase checks this before the call.
uint32_t CPMgr::ChooseYardPart(const Postac* p) {
  const Yard* yard = p->pYard;
  const int64_t weekDay = (int64_t{g_PlayerData.weekdayOffset} + Env.m_dwDayOfYear.Load()) % 7;
  const int r = os::rand() % 10;
  // With r from 0 to 9, leisure is wanted 7 times in 10 when weekDay is 6 and once in 10
  // otherwise.
  const bool leisureWanted = weekDay == 6 ? r > 2 : r > 8;
  int steps = os::rand() % 48 + 1;
  // Counts down over the matching parts, wrapping round the yard. With ten parts of which 2, 5 and
  // 7 match, steps = 4 ends at i = 12, which is part 2 again. Those three give 30 matches in 100
  // looks, so a larger steps falls to the random part below, which can be of either kind.
  for (uint32_t i = 0; i < 100; ++i) {
    const uint32_t part = i % yard->nParts;
    if (IsLeisure(yard->Parts[part].nActionPlace) == leisureWanted && --steps == 0) return part;
  }
  return static_cast<uint32_t>(os::rand()) % yard->nParts;
}

// Writes nRequestedPhase and, for a move, asks for a path; the callers here follow it with
// ApplyBotPhase. The order of the tests is their priority: the player close by, the family's bed
// and stove, going home, staying at the present place, and last a walk to a yard part.
void CPMgr::ChooseNextBotPhase(Postac* p) {
  for (;;) {
    if (PlayerDistance(p) < kPlayerClose && p->nPhase < PA_WIFE_SLEEP) {
      p->nRequestedPhase = PA_STAND_TO_PLAYER;
      return;
    }
    p->nRequestedPhase = os::rand() % 12;
    const bool night = Env.IsNight();
    bool goHome = night || IsRaining();
    if (p->bWife) {
      goHome = false;
      // The wife doesn't go home like the others. Seen close at night, she is not put to bed but
      // goes on with the choices below.
      if (night && !IsSeenClose(p)) {
        PutWifeToBed(true);
        return;
      }
      const bool considersCooking = IsRaining() || os::rand() % 8 == 0;
      // Rain makes her consider cooking every time, dry weather 1 time in 8. The phase puts her on
      // its spot without a walk, so she must be out of close view and the player more than 8 from
      // the cooking position.
      if (considersCooking && !IsSeenClose(p) && FlatDistance(Player.m_vPosition, Player.m_vCookPosition) > kCookSpotClear) {
        p->nRequestedPhase = PA_WIFE_COOK;
        Console.Print("SETTING PA_WIFE_COOK!");
        return;
      }
    }
    if (IsKid(p)) {
      goHome = false;
      // Under three this holds by day and in view as well; from three on it takes both night and
      // not being seen close.
      if ((night || p->nKidAge < 3) && (!IsSeenClose(p) || p->nKidAge < 3)) {
        if (p->bKid1)
          PutKid1ToBed(true);
        else
          PutKid2ToBed(true);
        return;
      }
    }
    const bool atHome = p->nPhase == PA_GO_HOME || p->nPhase == PA_AT_HOME;
    if (goHome) {
      if (atHome) {
        p->nRequestedPhase = PA_AT_HOME;
        return;
      }
      // A villager without a yard door falls through and carries on with the choices for the day.
      if (p->pYard && p->pYard->hDoor) {
        HOBJECT door = p->pYard->hDoor;
        // The path leads to a point in front of the door. The way through it is added by
        // WalkAlongPath, which knows it by PA_GO_HOME being the current phase.
        RequestPath(p, door->worldCentre + door->orientation.forward);
        p->nRequestedPhase = PA_GO_HOME;
        p->bWalkRequested = 1;
        if (p->bDebugSelected) Console.PrintStr2("Moving thru door to ", GetPhaseName(PA_GO_HOME));
        return;
      }
    } else if (atHome && p->fCameraDistance < kStayHomeCamera) {
      // The reason to be home has passed, but this close to the camera the villager would appear
      // from nowhere, so it stays in.
      p->nRequestedPhase = PA_AT_HOME;
      return;
    }
    const int32_t placeHere = Action.FindActionAtPoint(p->vPosition);
    bool change = placeHere == 0 || os::rand() % 5 == 0;
    // Two villagers within 1 of each other would stand inside one another, so a working or
    // standing one moves on.
    if (p->nPhase >= PA_STAND && p->nPhase <= PA_CLEANING && FindVillagerNear(p, kSameSpot)) change = true;
    if (p->nPhase == PA_FISH && !Action.FindNearestActionObject(p->vPosition, kFishingNear, g_AFarmersFishing, nullptr))
      change = true;
    if (!change) {
      // The place stays the same, but the activity is drawn anew and may differ.
      p->nRequestedPhase = PhaseForPlace(placeHere);
      if (p->bDebugSelected) Console.PrintStr2("Change phase to ", GetPhaseName(p->nRequestedPhase));
      return;
    }
    if (!p->pYard || p->pYard->nParts == 0) {
      p->nRequestedPhase = PhaseForPlace(g_AFarmersYard);
      Console.PrintStr2("No yard assigned, changing phase to ", GetPhaseName(p->nRequestedPhase));
      return;
    }
    const YardPart& part = p->pYard->Parts[ChooseYardPart(p)];
    if (!part.hObject) {
      p->nRequestedPhase = PhaseForPlace(g_AFarmersYard);
      Console.PrintStr2("Yard part has no target, changing phase to ", GetPhaseName(p->nRequestedPhase));
      return;
    }
    // One leisure pick in 6 is kept; the others start the whole choice over with new draws.
    if (IsLeisure(part.nActionPlace) && os::rand() % 6 != 0) continue;
    math::Float3 destination;
    if (!PathMgr.FindFreePointInObject(part.hObject, &destination)) {
      p->nRequestedPhase = PhaseForPlace(g_AFarmersYard);
      return;
    }
    RequestPath(p, destination);
    // ApplyBotPhase takes this up at once, so the activity's first animation can play while the
    // path is pending. WalkAlongPath then switches to walking and drops any tool, and EndWalk
    // applies the same request again on arrival, from the first sub-phase.
    p->nRequestedPhase = PhaseForPlace(part.nActionPlace);
    p->bWalkRequested = 1;
    // Kept for the arrival, when a row with bFaceStored turns the villager this way.
    p->vYardPartFacing = FlatUnit(part.hObject->orientation.forward);
    if (p->bDebugSelected)
      Console.PrintStr4("Moving through marker ", part.hObject->szName, " to ", GetPhaseName(p->nRequestedPhase));
    return;
  }
}
