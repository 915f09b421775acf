// The poses: milking a cow and sitting on a bench. A figure of the player
// (the hero model) stands at the cow's or the seat's socket, the camera
// looks at it from beside, and the sleep need recovers on the bench.
#include <cstdio>

#include "engine/core/console.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "people/animals.h"
#include "player/action.h"
#include "player/fireplace.h"
#include "player/hero_objects.h"
#include "player/items.h"
#include "player/player.h"
#include "render/camera.h"
#include "ui/menu.h"
#include "ui/panel.h"

namespace {

constexpr const char* kHeroModel = "prefabs\\models\\hero\\hero.x";
constexpr const char* kMilkingTool = "prefabs\\objects\\tools\\tool_milking_nocenter.X";
constexpr const char* kMilkingAnimation = "hero_milking";
constexpr const char* kSittingAnimation = "sitting_idle1";
constexpr float kPoseFadeRate = 1.0f;
constexpr float kMilkingPerSecond = 0.15f;
constexpr float kMilkedAt = 0.99f;
constexpr float kFireplaceNear = 10.0f;
constexpr math::Float3 kLookAbove{0.0f, 1.0f, 0.0f};

// A point in the object's axes: along forward, right and up from `at`.
math::Float3 Beside(const Orientation& o, const math::Float3& at, float forward, float right, float up) {
  return at + o.forward * forward + o.right * right + o.up * up;
}

void LookFrom(const math::Float3& eye, const math::Float3& target) {
  Camera.SetPosition(eye);
  Camera.SetTransform(Orientation::LookAlong(target - eye));
}

// The socket of the pose's object; the last point found when it is missing.
void PoseSocket(HOBJECT object, const char* socket, math::Float3* at, Orientation* turn) {
  if (!Engine.GetObjectSocket(object, socket, at, turn))
    Console.Printf("Failed to get socket %s from %s", socket, object->szName);
}

// The sleep need's recovery per second on a bench, below the limit.
float BenchRest(float sleep, float limit) {
  if (sleep < 0.1f) return 0.00625f;
  if (sleep < 0.25f) return 0.005f;
  if (sleep < 0.5f) return 0.0041667f;
  return sleep < limit ? 0.003125f : 0.0f;
}

}  // namespace

void CAction::CreateHeroModel(bool milking) {
  const math::Float3 one{1.0f, 1.0f, 1.0f};
  m_hHeroModel = Engine.CreateObject(OBJ_SKINNED, kHeroModel, FLAG_VISIBLE, 0, &Player.m_vPosition, &one, nullptr);
  if (!m_hHeroModel) return;
  EngineObject.SetupObject(m_hHeroModel);
  Console.Print("Create hero model ok");
  if (milking)
    m_hMilkingTool = Engine.CreateObject(OBJ_MESH, kMilkingTool, FLAG_VISIBLE, 0, &Player.m_vPosition, &one, nullptr);
  Engine.SetAnimation(m_hHeroModel, milking ? kMilkingAnimation : kSittingAnimation, false, 0.0f, 1.0f);
}

void CAction::DeleteHeroModel() {
  Engine.DeleteObject(m_hMilkingTool);
  m_hMilkingTool = nullptr;
  if (!m_hHeroModel) return;
  Engine.DeleteObject(m_hHeroModel);
  m_hHeroModel = nullptr;
  Console.Print("Delete hero model ok");
}

// A pose starts at the object (faded in, the camera saved, the hero model
// made) or, for null, ends (faded in again, the camera back, the model gone).
void CAction::SetPose(HOBJECT* pose, HOBJECT object, bool milking) {
  if (object) {
    if (!*pose) PanelFadeFromBlack(kPoseFadeRate);
    *pose = object;
    if (!m_hHeroModel) {
      Camera.SaveState();
      CreateHeroModel(milking);
    }
    return;
  }
  if (m_hHeroModel) Camera.RestoreState();
  if (!*pose) return;
  PanelFadeFromBlack(kPoseFadeRate);
  *pose = nullptr;
  DeleteHeroModel();
}

void CAction::SetMilking(HOBJECT cow) { SetPose(&m_hMilkedCow, cow, true); }

void CAction::SetSitting(HOBJECT seat) {
  if (seat && Player.m_iHandMode != HAND_EMPTY) Player.SetHandMode(HAND_EMPTY);
  SetPose(&m_hSeat, seat, false);
}

void CAction::StepMilking() {
  if (!m_hMilkedCow) return;
  for (int32_t i = 0; i < kCowPlaces; ++i) {
    FarmAnimal& cow = Animals.m_Cows[i];
    if (cow.hObject != m_hMilkedCow) continue;
    float& progress = m_hMilkedCow->fProgress;
    progress += kMilkingPerSecond * Engine.m_fFrameTime;
    if (progress < kMilkedAt) continue;
    progress = 0.0f;
    // A full inventory leaves the milk in the cow (else it would be lost).
    if (cow.nMilk > 0 && Player.m_Inventory.items.Add("milk", static_cast<uint32_t>(cow.nMilk))) {
      const ItemDef* milk = ItemMgr.FindItem("milk");
      char text[128];
      std::snprintf(text, sizeof text, "%s +%i.", TextMgr.GetText(">IT07"), cow.nMilk);
      AddPanelInfo(text, 1, nullptr, false, milk ? static_cast<int32_t>(milk->nId) : 0, EMenu::kTextColour);
      cow.nMilk = 0;
    }
    m_hFootObject = nullptr;
    m_nFootId = 0;
    SetMilking(nullptr);
    return;
  }
}

// The hero model, when there is one, at the pose's socket, its animation
// started again when it has finished; the camera and the rest go on without.
void CAction::PlaceHeroModel(const char* animation) {
  if (!m_hHeroModel) return;
  Engine.SetObjectTransform(m_hHeroModel, m_vPosePoint, m_PoseOrientation, false);
  if (Engine.IsAnimationFinished(m_hHeroModel)) Engine.SetAnimation(m_hHeroModel, animation, false, 0.0f, 1.0f);
}

void CAction::PlacePose() {
  if (m_hMilkedCow) {
    HOBJECT cow = m_hMilkedCow;
    PoseSocket(cow, "milking", &m_vPosePoint, &m_PoseOrientation);
    PlaceHeroModel(kMilkingAnimation);
    if (m_hMilkingTool) Engine.SetObjectTransform(m_hMilkingTool, m_vPosePoint, m_PoseOrientation, false);
    if (m_hHeroModel) HeroObjects.AttachToCharacter(m_hHeroModel, -1);
    LookFrom(Beside(cow->orientation, m_vPosePoint, -1.4f, -0.7f, 1.8f), m_vPosePoint + kLookAbove);
  } else if (m_hSeat) {
    HOBJECT seat = m_hSeat;
    PoseSocket(seat, "sit", &m_vPosePoint, &m_PoseOrientation);
    PlaceHeroModel(kSittingAnimation);
    HOBJECT fire = Fireplace.GetObject();
    const bool byTheFire = fire && math::Length(fire->position - Player.m_vPosition) <= kFireplaceNear;
    const math::Float3 eye = byTheFire ? Beside(seat->orientation, m_vPosePoint, 1.4f, 0.7f, 1.2f)
                                       : Beside(seat->orientation, m_vPosePoint, -1.2f, 0.75f, 1.5f);
    LookFrom(eye, m_vPosePoint + kLookAbove);
    float& sleep = g_PlayerData.sleep;
    sleep += BenchRest(sleep, byTheFire ? 0.896f : 0.596f) * Engine.m_fFrameTime;
  }
}
