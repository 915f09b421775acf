// A villager's starting goods, model, name, icon, random appearance and
// kinematic body, and the small objects placed at its model's sockets every
// frame.
#include <btBulletDynamicsCommon.h>

#include <cstdio>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "people/salesman_goods.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "platform/os/random.h"
#include "render/renderer.h"
#include "render/skin_mesh.h"

namespace {

constexpr GoodsDraw kGoods[] = {{"apple", 10, 5},   {"zucchini", 10, 5}, {"pumpkin", 5, 2},   {"milk", 10, 4},
                                {"milk2", 10, 4},   {"fish12", 10, 4},   {"fish22", 10, 4},   {"tomato2", 10, 4},
                                {"zucchini2", 10, 4}, {"milk2", 10, 4}};
constexpr int32_t kOwnerIdBase = 200;
constexpr int kOwnerIdSpread = 1000;

constexpr uint32_t kHiddenFlags = 0x80;
constexpr uint32_t kShownFlags = FLAG_VISIBLE | 0x80;
constexpr uint32_t kShownFlags2 = 0x18000000;
constexpr uint32_t kAllBits = 0xffffffff;
constexpr uint32_t kCharacterKind = 2;  // the third flag word the query filters read
constexpr uint32_t kAnimatedByOwner = 0x8000;
constexpr float kMovedForVisibility = 9999999.0f;

const btVector3 kBodyHalfExtents{0.3f, 1.0f, 0.3f};
constexpr float kBodyMargin = 0.1f;
constexpr float kBodyLift = 1.0f;  // the body's centre above the villager's feet
constexpr float kLinearDamping = 0.3f;
constexpr float kAngularDamping = 0.4f;

constexpr float kAttachmentRange = 30.0f;
constexpr float kHairRange = 90.0f;
constexpr float kBeardRange = 60.0f;
constexpr float kMoustacheRange = 40.0f;
constexpr float kCarriedItemRange = 120.0f;

void Show(HOBJECT o) {
  Engine.SetObjectFlags(o, kShownFlags, kAllBits);
  Engine.SetObjectFlags2(o, kShownFlags2, kAllBits);
}

void Hide(HOBJECT o) {
  Engine.SetObjectFlags(o, kHiddenFlags, kAllBits);
  Engine.SetObjectFlags2(o, 0, kAllBits);
}

// Places the object at the model's socket; false when the model lacks it.
bool PlaceAtSocket(HOBJECT model, HOBJECT o, const char* socket) {
  math::Float3 position;
  Orientation orientation;
  if (!Engine.GetObjectSocket(model, socket, &position, &orientation)) return false;
  Engine.SetObjectTransform(o, position, orientation, false);
  return true;
}

void LogSocketFailure(const char* what, const char* socket, HOBJECT model) {
  Console.Printf("FAILED to get %s socket \"%s\" from model %s", what, socket, model->szFileName);
}

// The rule every small object follows: placed at its socket while the
// villager is within the range of the camera and the model is drawn, shown
// when it becomes placed, hidden when it stops.
void PlaceSmallObject(const Postac* p, HOBJECT o, const char* socket, uint8_t* shown, float range, const char* what) {
  const bool placed = p->fCameraDistance <= range && (p->hModel->flags & FLAG_VISIBLE);
  if (placed) {
    if (!*shown) {
      Show(o);
      *shown = 1;
    }
    if (!PlaceAtSocket(p->hModel, o, socket)) LogSocketFailure(what, socket, p->hModel);
  } else if (*shown) {
    Hide(o);
    *shown = 0;
  }
}

// The appearance index of a list without re-draws (beards, moustaches): a
// new draw, or the stored one while a save is loaded; none (16) when it is
// not below the entry count.
int32_t DrawIndex(int32_t stored, uint32_t count, bool loading) {
  const int32_t index = loading ? stored : os::rand() % 16;
  return index < static_cast<int32_t>(count) ? index : kNoAppearance;
}

// A hidden mesh object of the model at the point; null when it cannot be had.
HOBJECT AddPart(const char* model, const math::Float3& at) {
  return Engine.CreateObject(OBJ_MESH, model, kHiddenFlags, 0, &at, nullptr, nullptr);
}

// A beard or a moustache: chosen, made and its socket kept.
void CreateFacePart(Postac* p, const RandomPartList& list, int32_t* index, HOBJECT* object, char (&socket)[64],
                    uint8_t* shown, const char* what) {
  if (list.nCount == 0) return;
  *index = DrawIndex(*index, list.nCount, CPMgr::IsLoadingSave());
  if (*index == kNoAppearance) return;
  *object = AddPart(list.szModel[*index], p->vPosition);
  if (!*object) {
    Console.Printf("Failed to add %s for %s", what, p->pDsc->szActor);
    return;
  }
  CopyLeft(socket, list.szSocket[*index], sizeof socket - 1);
  *shown = 0;
}

// The eyes, the height scale and the owner's animation of a model.
void SetUpModel(HOBJECT model, const CharacterDsc* d) {
  if (model->pSkinMesh) model->pSkinMesh->SetEyeParams(d->eyes_translation, d->eyes_scale);
  Engine.SetObjectScale(model, {1.0f, d->Scale_Y, 1.0f});
  Engine.SetObjectFlags(model, kAnimatedByOwner, kAnimatedByOwner);
}

}  // namespace

void CPMgr::CreateModel(Postac* p, const char* modelOverride) {
  const CharacterDsc* d = p->pDsc;
  if (!d || p->bModelCreated) return;
  p->bModelCreated = 1;
  for (const GoodsDraw& g : kGoods) p->Inventory.items.Add(g.item, os::rand() % g.spread + g.least);
  if (d->salesman) {
    for (const GoodsDraw& g : kSalesmanGoods) p->Inventory.items.Add(g.item, os::rand() % g.spread + g.least);
    AddMissingSalesmanTools(p->Inventory.items);
  }
  p->Inventory.ownerId = kOwnerIdBase + os::rand() % kOwnerIdSpread;

  const char* file = d->models[0];
  if (!IsLoadingSave() && d->nModels >= 2) file = d->models[os::rand() % d->nModels];
  if (modelOverride) file = modelOverride;

  if (!p->hModel && file[0]) {
    // Scripts find the model by the villager's unique name: one made by a
    // script has none yet, and its object would stay unnamed.
    if (!p->szUniqueName[0]) MakeUniqueName(p);
    AddModelObject(p, file);
  } else if (p->hModel) {
    SetUpModel(p->hModel, d);
  }
  if (!p->szDisplayName[0]) CopyLeft(p->szDisplayName, d->Name, sizeof p->szDisplayName - 1);
  CopyLeft(p->Inventory.ownerName, p->szDisplayName, sizeof p->Inventory.ownerName - 1);
  const char* icon = d->icon[0] ? d->icon : d->woman ? "actor_unknown_woman.dds" : "actor_unknown_man.dds";
  p->hIcon = Renderer.AddTexture(icon, false);
  CreateAttachments(p);
  CreateHair(p);
  CreateBeard(p);
  CreateMoustache(p);
  if (!d->ignore_physics) CreateBody(p);
}

void CPMgr::AddModelObject(Postac* p, const char* file) {
  StrAddObjectParams params;
  params.type = OBJ_SKINNED;
  CopyLeft(params.szFileName, file, sizeof params.szFileName - 1);
  params.position = p->vPosition;
  p->hModel = Engine.AddObject(&params);
  if (!p->hModel) {
    Console.Printf("Failed creating model \"%s\" for character %s", file, p->szUniqueName);
    return;
  }
  Engine.SetObjectName(p->hModel, p->szUniqueName);
  SetTransform(p, p->vPosition, p->CurrentOrientation);
  p->hModel->lastTestPosition.x = kMovedForVisibility;
  Engine.SetObjectFlags3(p->hModel, kCharacterKind, kAllBits);
  SetUpModel(p->hModel, p->pDsc);
}

void CPMgr::CreateAttachments(Postac* p) {
  const RandomPartList& list = p->pDsc->random_attachment;
  const bool loading = IsLoadingSave();
  for (uint32_t i = 0; i < list.nCount; ++i) {
    const bool chosen = loading ? p->bAttachmentChosen[i] != 0 : (os::rand() & 3) != 0;
    p->bAttachmentChosen[i] = chosen;
    if (!chosen || p->nAttachments >= MAX_ATTACHMENTS) continue;
    HOBJECT o = AddPart(list.szModel[i], p->vPosition);
    if (!o) Console.PrintStr2("Failed to add attachment for ", p->pDsc->szActor);
    p->hAttachments[p->nAttachments] = o;
    CopyLeft(p->szAttachmentSockets[p->nAttachments], list.szSocket[i], sizeof p->szAttachmentSockets[0] - 1);
    ++p->nAttachments;
  }
  p->bAttachmentsShown = 0;
}

void CPMgr::CreateHair(Postac* p) {
  const RandomPartList& list = p->pDsc->random_hair;
  if (list.nCount == 0) return;
  const bool loading = IsLoadingSave();
  const auto count = static_cast<int32_t>(list.nCount);
  int32_t index = loading ? p->nHair : os::rand() % 16;
  if (!loading && index >= count) {
    // Two more draws, both of which must fall below the count.
    index = os::rand() % 16 < count ? os::rand() % 16 : kNoAppearance;
  }
  if (index >= count) index = kNoAppearance;
  p->nHair = index;
  if (index == kNoAppearance) return;
  if (loading && p->szHairVariant[0]) Renderer.SetTextureSubstitute(p->szHairVariant);
  Renderer.ClearLastSubstitute();
  p->hHair = AddPart(list.szModel[index], p->vPosition);
  Renderer.SetTextureSubstitute(nullptr);
  if (!p->hHair) {
    Console.PrintStr2("Failed to add hair for ", p->pDsc->szActor);
    return;
  }
  if (!loading && Renderer.LastSubstitute()[0])
    CopyLeft(p->szHairVariant, Renderer.LastSubstitute(), sizeof p->szHairVariant - 1);
  CopyLeft(p->szHairSocket, list.szSocket[index], sizeof p->szHairSocket - 1);
  p->bHairShown = 0;
}

void CPMgr::CreateBeard(Postac* p) {
  CreateFacePart(p, p->pDsc->random_beard, &p->nBeard, &p->hBeard, p->szBeardSocket, &p->bBeardShown, "beard");
}

void CPMgr::CreateMoustache(Postac* p) {
  CreateFacePart(p, p->pDsc->random_moustache, &p->nMoustache, &p->hMoustache, p->szMoustacheSocket,
                 &p->bMoustacheShown, "moustache");
}

void CPMgr::CreateBody(Postac* p) {
  DeleteBody(p);
  btDiscreteDynamicsWorld* world = Physics.m_dynamicsWorld;
  if (!world) return;  // outside a world no body can stand in one
  // Where SetTransform keeps it, 1 m above the feet: at the feet, a villager
  // that stands still would stay half sunk into the ground.
  btTransform start;
  MakeBodyTransform(&start, p->vPosition + math::Float3{0.0f, kBodyLift, 0.0f}, p->CurrentOrientation);
  p->pMotionState = new btDefaultMotionState(start);
  p->pShape = new btCylinderShape(kBodyHalfExtents);
  p->pShape->setMargin(kBodyMargin);
  if (!m_bRefuseBodies) p->pBody = new btRigidBody(0.0f, p->pMotionState, p->pShape, btVector3(0.0f, 0.0f, 0.0f));
  if (!p->pBody) {
    // Added as it is, a missing body would be handed to the world and crash it.
    Console.Print("!mRigidBody");
    DeleteBody(p);
    return;
  }
  world->addRigidBody(p->pBody);
  p->pBody->setUserPointer(p->hModel);
  p->pBody->setCollisionFlags(p->pBody->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  p->pBody->setActivationState(DISABLE_DEACTIVATION);
  p->pBody->setDamping(kLinearDamping, kAngularDamping);
}

void CPMgr::DeleteBody(Postac* p) {
  if (p->pBody) {
    if (Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->removeRigidBody(p->pBody);
    delete p->pBody;
  }
  delete p->pMotionState;
  delete p->pShape;
  p->pBody = nullptr;
  p->pMotionState = nullptr;
  p->pShape = nullptr;
}

// --- per frame ---

void CPMgr::UpdateAppearance(Postac* p) {
  if (!p->hModel) return;
  if (p->nAttachments) UpdateAttachments(p);
  if (p->hCarriedItem) UpdateCarriedItem(p);
  if (p->hHair) UpdateHair(p);
  if (p->hBeard) UpdateBeard(p);
  if (p->hMoustache) UpdateMoustache(p);
}

void CPMgr::UpdateAttachments(Postac* p) {
  const bool placed = p->fCameraDistance <= kAttachmentRange && (p->hModel->flags & FLAG_VISIBLE);
  for (uint32_t i = 0; i < p->nAttachments; ++i) {
    HOBJECT o = p->hAttachments[i];
    if (!o) continue;
    if (placed) {
      if (!p->bAttachmentsShown) Show(o);
      PlaceAtSocket(p->hModel, o, p->szAttachmentSockets[i]);  // a missing socket leaves it where it was
    } else if (p->bAttachmentsShown) {
      Hide(o);
    }
  }
  p->bAttachmentsShown = placed;
}

void CPMgr::UpdateHair(Postac* p) {
  PlaceSmallObject(p, p->hHair, p->szHairSocket, &p->bHairShown, kHairRange, "hair");
}

void CPMgr::UpdateBeard(Postac* p) {
  PlaceSmallObject(p, p->hBeard, p->szBeardSocket, &p->bBeardShown, kBeardRange, "beard");
}

void CPMgr::UpdateMoustache(Postac* p) {
  PlaceSmallObject(p, p->hMoustache, p->szMoustacheSocket, &p->bMoustacheShown, kMoustacheRange, "moustache");
}

void CPMgr::UpdateCarriedItem(Postac* p) {
  HOBJECT item = p->hCarriedItem;
  const bool hidden = p->fCameraDistance > kCarriedItemRange || p->bHidden || Dialog.IsHeroDialogActor(p->hModel) ||
                      Dialog.IsInDialog(p);
  if (hidden) {
    Hide(item);
    return;
  }
  Engine.SetObjectFlags(item, kShownFlags, kAllBits);
  item->bDrawn = true;
  if (!PlaceAtSocket(p->hModel, item, p->szCarriedSocket)) LogSocketFailure("attachment", p->szCarriedSocket, p->hModel);
}
