// Implement commands: commands 0 to 4 switch work, lifting, tipping and
// folding by the kinds of the vehicle and of what it carries, with the work
// sound of the implement and the definition's one-shot sounds.
#include "physics/implement_cmds.h"

#include <btBulletDynamicsCommon.h>

#include "audio/sound_mgr.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/three_point.h"

namespace {

constexpr float kCommandSoundDistance = 100.0f;
constexpr float kWorkSoundDistance = 180.0f;
constexpr float kSilentDistance = 80.0f;
constexpr float kLoopDistance = 60.0f;
// The round baler's fill limit is a single-precision 0.9 compared with the
// double fill: 0.9 itself passes it, 0.8999 does not.
constexpr double kRoundBaleFill = static_cast<double>(0.9f);
constexpr int32_t kPipeOutsideClass = 4;  // `kombajn_id` of a combine without its own unloading

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

bool Names(const char* sound) { return sound && sound[0]; }

// One-shots play at the commanding vehicle; true when a sound was named.
bool PlayCommandSound(HOBJECT at, const char* sound) {
  if (!Names(sound)) return false;
  PlaySound3DOnce(sound, &at->position, kCommandSoundDistance);
  return true;
}

void SetWorkSound(HOBJECT implement, bool on) {
  const HTRUCK* t = TruckOf(implement);
  if (on && t && t->pDsc)
    Engine.SetObjectSound(implement, t->pDsc->working_sound, kWorkSoundDistance, nullptr);
  else
    Engine.SetObjectSound(implement, "", kSilentDistance, nullptr);
}

// The command's wake: the vehicle and its partners, and its chassis.
HTRUCK* WakeCommanded(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return nullptr;
  WakeTruck(vehicle);
  if (t->m_carChassis) t->m_carChassis->activate();
  return t;
}

bool IsTurning(const HTRUCK* plough) {
  return plough && plough->bPlug && (plough->iPloughState == 5 || plough->iPloughState == -5);
}

bool IsRoundBaler(const HTRUCK& t) { return t.bPrasa && !t.pDsc->samozbierajaca && !t.bKostkujaca; }

bool IsUnfolded(const HTRUCK& t) { return t.iFoldState == t.iFoldTarget; }

void PlayCmd3Sound(HOBJECT at, const HTRUCK& t) {
  PlayCommandSound(at, t.bCmd3 ? t.pDsc->sound_cmd3_on : t.pDsc->sound_cmd3_off);
}

// A sprayer cannot spray with an empty tank, nor folded unless it has no
// nozzles to unfold.
void ToggleSprayer(HOBJECT at, HOBJECT sprayer, HTRUCK& s) {
  s.bCmd3 = !s.bCmd3;
  if (s.dSupply <= 0.0 || (!IsUnfolded(s) && !s.pDsc->bez_spryskiwaczy)) s.bCmd3 = 0;
  SetWorkSound(sprayer, s.bCmd3);
  PlayCmd3Sound(at, s);
}

void ToggleMower(HOBJECT at, HOBJECT mower, HTRUCK& m) {
  m.bCmd3 = !m.bCmd3;
  SetWorkSound(mower, m.bCmd3);
  PlayCmd3Sound(at, m);
}

void ToggleSpreader(HOBJECT at, HOBJECT spreader, HTRUCK& s) {
  s.bCmd3 = !s.bCmd3;
  if (s.dSupply <= 0.0) s.bCmd3 = 0;
  SetWorkSound(spreader, s.bCmd3);
  PlayCmd3Sound(at, s);
}

// The vehicle's `bCmd3` drives the partner's loop; the partner copies it.
void ToggleLoopPartner(HOBJECT at, HTRUCK& vehicle, HOBJECT partner, HTRUCK& p) {
  vehicle.bCmd3 = !vehicle.bCmd3;
  if (vehicle.bCmd3)
    PlayTruckCommandLoop(partner, p.pDsc->working_sound);
  else
    StopTruckCommandLoop(partner);
  p.bCmd3 = vehicle.bCmd3;
  PlayCmd3Sound(at, p);
}

// Command 3 on a carried implement, rear or front: rakes and wheels that work
// on command 3 switch, every partner sounds its state, then the kinds react.
void ToggleCarriedCmd3(HOBJECT vehicle, HTRUCK& t, HOBJECT partner, bool front) {
  HTRUCK* p = TruckOf(partner);
  if (!p || !p->pDsc) return;
  const VehicleDsc& pd = *p->pDsc;
  if (pd.rake || pd.attachment_wheels_work_on_cmd3) {
    p->bCmd3 = !p->bCmd3;
    SetWorkSound(partner, p->bCmd3);
  }
  PlayCmd3Sound(vehicle, *p);
  if (pd.sprayer) {
    ToggleSprayer(vehicle, partner, *p);
  } else if (p->bKosiarka) {
    ToggleMower(vehicle, partner, *p);
  } else if (p->bNawoz) {
    ToggleSpreader(vehicle, partner, *p);
  } else if (p->bPotatoesHarvester) {
    ToggleLoopPartner(vehicle, t, partner, *p);
  } else if (front) {
    return;  // in front only a potato harvester reacts
  } else if (p->bPlug) {
    HTRUCK* tractor = TruckOf(p->hRearPartner);
    if (tractor && tractor->dw3PState == 3 && (p->iPloughState == 4 || p->iPloughState == -4) &&
        !pd.do_not_rotate && !pd.rotate_plough_on_lift) {
      StartPloughTurn(partner);
      PlayCommandSound(vehicle, pd.sound_cmd3_on);
    }
  } else if (IsRoundBaler(*p)) {
    if (p->dBalerFill > kRoundBaleFill && p->iBaleOutState < 0) {
      StartRoundBale(partner);
      PlayCommandSound(vehicle, pd.sound_cmd3_on);
    }
  } else if (p->bHeder) {
    ToggleLoopPartner(vehicle, t, partner, *p);
  }
}

// The tipping trolley under command 0: opening from rest and lowering from
// tipped sound, unless this command already played a sound.
void MoveTrolleyByCmd0(HOBJECT vehicle, const VehicleDsc& d, HTRUCK& trolley, bool* played) {
  struct Move {
    int32_t before, after;
    bool always;
  };
  static constexpr Move kMoves[] = {{1, 2, false}, {2, 8, false}, {3, 7, false}, {4, 6, true},
                                    {5, 6, true},  {6, 4, false}, {7, 3, false}, {8, 2, false}};
  for (const Move& m : kMoves) {
    if (trolley.iTrolleyState != m.before) continue;
    if (!m.always && !trolley.bTippingAllowed) return;
    trolley.iTrolleyState = m.after;
    if (*played || (m.before != 1 && m.before != 5)) return;
    const char* own = m.before == 1 ? d.sound_cmd0_on : d.sound_cmd0_off;
    const char* its = m.before == 1 ? trolley.pDsc->sound_cmd0_on : trolley.pDsc->sound_cmd0_off;
    if (Names(own) || Names(its)) *played = PlayCommandSound(vehicle, own);
    return;
  }
}

// Command 4 on one folding record: at rest or folding it unfolds, else it
// folds; the sound plays at `at`.
void ToggleFold(HOBJECT at, HTRUCK& t) {
  if (t.iFoldState == 0 || t.iFoldState == 3) {
    t.iFoldState = 1;
    PlayCommandSound(at, t.pDsc->sound_cmd4_on);
  } else if (t.iFoldState == 1 || t.iFoldState == 2) {
    t.iFoldState = 3;
    PlayCommandSound(at, t.pDsc->sound_cmd4_off);
  }
}

void MoveCombinePartnerFold(HOBJECT partner) {
  HTRUCK* p = TruckOf(partner);
  if (!p || !p->pDsc) return;
  if (p->iFoldState == 0) {
    p->iFoldState = 1;
    PlayCommandSound(partner, p->pDsc->sound_cmd4_on);
  } else if (p->iFoldState == 2) {
    p->iFoldState = 3;
    PlayCommandSound(partner, p->pDsc->sound_cmd4_off);
  }
}

}  // namespace

void SetTruckWorking(HOBJECT vehicle, bool on) {
  HTRUCK* t = TruckOf(vehicle);
  if (t && (t->bKombajn || t->bPotatoesHarvester)) t->bCmd0 = on;
}

void SetTruckCmd1(HOBJECT vehicle, bool on) {
  HTRUCK* t = TruckOf(vehicle);
  if (t && t->bKombajn) t->bCmd1 = on;
}

void SetTruckCmd2(HOBJECT vehicle, bool on) {
  HTRUCK* t = TruckOf(vehicle);
  if (t && (t->bKombajn || t->bPotatoesHarvester)) t->bCmd2 = on;
}

void PlayTruckCommandLoop(HOBJECT vehicle, const char* sound) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  StopTruckCommandLoop(vehicle);
  t->hCmdLoopSound = PlaySound3DAt(sound, &vehicle->position, kLoopDistance, true, false, false);
}

void StopTruckCommandLoop(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->hCmdLoopSound) return;
  SoundMgr.StopSound(t->hCmdLoopSound);
  SoundMgr.ReleaseSound(t->hCmdLoopSound);
  t->hCmdLoopSound = nullptr;
}

void ToggleTruckCmd0(HOBJECT vehicle) {
  HTRUCK* t = WakeCommanded(vehicle);
  if (!t) return;
  const VehicleDsc& d = *t->pDsc;
  // The camera's target vehicle comes with the player's outside camera;
  // until then the player's tractor commands its rear partner too.
  HOBJECT partner = t->hRearPartner == vehicle ? nullptr : t->hRearPartner;
  HTRUCK* p = TruckOf(partner);
  if (p && !p->pDsc) p = nullptr;

  if (t->bKombajn || t->bPotatoesHarvester) {
    SetTruckWorking(vehicle, !t->bCmd0);
    if (t->bCmd0) StopTruckCommandLoop(vehicle);
    // A harvester's sounds are the other way round.
    PlayCommandSound(vehicle, t->bCmd0 ? d.sound_cmd0_off : d.sound_cmd0_on);
    return;
  }
  if (t->bBushHarvester) {
    t->bCmd0 = !t->bCmd0;
    SetWorkSound(vehicle, t->bCmd0);
    PlayCommandSound(vehicle, t->bCmd0 ? d.sound_cmd0_on : d.sound_cmd0_off);
    return;
  }
  bool played = false;
  if (p && p->bPrasa) {
    p->bCmd0 = !p->bCmd0;
    SetWorkSound(partner, p->bCmd0);
    played = PlayCommandSound(vehicle, p->bCmd0 ? p->pDsc->sound_cmd0_on : p->pDsc->sound_cmd0_off);
  }
  if (!t->bTraktor) return;
  if (d.zaczep3p || d.zaczep_front3p) {
    const auto playByRule = [&](const char* own, const char* partners) {
      if (Names(partners) || !played) played = PlayCommandSound(vehicle, own) || played;
    };
    if (t->dw3PState == 0 || t->dw3PState == 1) {
      t->dw3PState = 2;
      playByRule(d.sound_cmd0_on, p ? p->pDsc->sound_cmd0_on : nullptr);
    } else if (t->dw3PState == 3 && !IsTurning(p)) {
      t->dw3PState = 4;
      playByRule(d.sound_cmd0_off, p ? p->pDsc->sound_cmd0_off : nullptr);
    }
    if (p && p->bPlug && (t->dw3PState == 2 || t->dw3PState == 4)) SetPloughLift(partner, t->dw3PState == 2);
    if (p && p->bNawoz) {
      p->bCmd3 = 0;
      SetWorkSound(partner, false);
    }
  }
  if (!p) return;
  if (p->hTrolleyAtt) MoveTrolleyByCmd0(vehicle, d, *p, &played);
  if (played) return;
  if (Names(p->pDsc->sound_cmd0_on) && t->bCmd0)
    PlayCommandSound(vehicle, p->pDsc->sound_cmd0_on);
  else if (!t->bCmd0)
    PlayCommandSound(vehicle, d.sound_cmd0_off);
}

void ToggleTruckCmd1(HOBJECT vehicle) {
  HTRUCK* t = WakeCommanded(vehicle);
  if (!t || !t->bKombajn || t->bStaly) return;
  if (t->bCmd1) {
    t->bCmd1 = t->bCmd2 = 0;
    PlayCommandSound(vehicle, t->pDsc->sound_cmd1_off);
  } else {
    t->bCmd1 = 1;
    PlayCommandSound(vehicle, t->pDsc->sound_cmd1_on);
  }
}

void ToggleTruckCmd2(HOBJECT vehicle) {
  HTRUCK* t = WakeCommanded(vehicle);
  if (!t) return;
  const VehicleDsc& d = *t->pDsc;
  bool switched = false;
  if ((t->bKombajn || t->bPotatoesHarvester) && d.kombajn_id != kPipeOutsideClass) {
    SetTruckCmd2(vehicle, !t->bCmd2);
    switched = true;
  }
  HTRUCK* p = TruckOf(t->hRearPartner);
  if (p && p->pDsc && p->bPotatoesHarvester) {
    p->bCmd2 = !t->bCmd2;
    t->bCmd2 = p->bCmd2;
    switched = true;
  }
  if (switched) PlayCommandSound(vehicle, t->bCmd2 ? d.sound_cmd2_on : d.sound_cmd2_off);
  if (t->bKombajn && d.kombajn_id == kPipeOutsideClass && p && p->hTrolleyAtt) {
    if (p->iTrolleyState == 1)
      p->iTrolleyState = 2;
    else if (p->iTrolleyState == 5)
      p->iTrolleyState = 6;
  }
}

void ToggleTruckCmd3(HOBJECT vehicle) {
  HTRUCK* t = WakeCommanded(vehicle);
  if (!t) return;
  if (t->pDsc->sprayer) {
    ToggleSprayer(vehicle, vehicle, *t);
  } else if (t->bKosiarka) {
    ToggleMower(vehicle, vehicle, *t);
  } else {
    ToggleCarriedCmd3(vehicle, *t, t->bKombajn ? t->hFrontPartner : t->hRearPartner, false);
  }
}

void ToggleFrontCmd3(HOBJECT vehicle) {
  HTRUCK* t = WakeCommanded(vehicle);
  if (t) ToggleCarriedCmd3(vehicle, *t, t->hFrontPartner, true);
}

void ToggleTruckCmd4(HOBJECT vehicle) {
  HTRUCK* t = WakeCommanded(vehicle);
  if (!t) return;
  HOBJECT rear = t->hRearPartner;
  HTRUCK* p = TruckOf(rear);
  if (p && !p->pDsc) p = nullptr;
  if (p) {
    const VehicleDsc& pd = *p->pDsc;
    if (pd.Auto_Unfold_On_Work) return;
    if (pd.bRotateCmd4Given && pd.bale_wrapper && Physics.m_hHeldBale) return;
  }
  if (t->bKombajn) {
    MoveCombinePartnerFold(rear);
    MoveCombinePartnerFold(t->hFrontPartner);
  }
  // A combine's partner has had its step above: folded again here, it would
  // go from 0 past unfolding to folding in one command.
  if (p && p->pDsc->bRotateCmd4Given && !t->bKombajn) ToggleFold(vehicle, *p);
  const VehicleDsc& d = *t->pDsc;
  if (!d.bRotateCmd4Given) return;
  ToggleFold(vehicle, *t);
  if (!(t->bPrzyczepa && t->bPotatoesHarvester) && t->bCmd3) ToggleTruckCmd3(vehicle);
}
