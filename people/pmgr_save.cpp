// The villagers' block of a save slot: for every villager in use a byte 1
// and its record, then a byte 0. The record's fields are listed once, in
// the pieces below, for the writer, the reader and the block's check; the
// reader refuses what no writer leaves (a name without its end, a string
// longer than its field, a walk count, walk index or bot phase outside its
// table), which ends the load there.
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/worker_handles.h"
#include "people/pmgr.h"
#include "people/salesman_goods.h"
#include "physics/physics.h"
#include "render/skin_mesh.h"

namespace {

constexpr uint8_t kRecord = 1;
constexpr uint8_t kEndOfBlock = 0;
constexpr uint32_t kNoModelFlags = 0x80;
constexpr uint32_t kCharacterKind = 2;  // the model's third flag word, as its creation sets it
constexpr int32_t kLastAppearance = kNoAppearance;
constexpr float kFarthestPlace = 1.0e6f;  // metres from the origin; beyond it no world reaches
constexpr uint32_t kAllBits = 0xffffffffu;
constexpr size_t kYardNameBytes = 32;
constexpr size_t kConversationBytes = 30;  // of the 31: what the 32-byte field holds after its two bytes

// What a record holds besides the villager's own fields: read before the
// villager exists, or applied through calls.
struct RecordHead {
  char actor[64] = {};
  char displayName[64] = {};
  math::Float3 position;
  Orientation orientation;
  char model[sizeof StrObject::szFileName] = {};
  char phase[64] = {};
  uint32_t flags = kNoModelFlags, flags2 = 0;
  int32_t botPhase = 0;
  uint8_t hasYard = 0;
  char yard[kYardNameBytes] = {};
};

class Writer {
 public:
  explicit Writer(SaveStream* stream) : s_(stream) {}
  template <size_t N>
  void Name(char (&text)[N]) {
    WriteBytes(s_, text, N);
  }
  void Text(char* text, size_t) { WriteString(s_, text); }
  void Int(int32_t& v) { WriteInt(s_, v); }
  void Int(uint32_t& v) { WriteInt(s_, static_cast<int32_t>(v)); }
  void IntWithin(int32_t& v, int32_t, int32_t) { WriteInt(s_, v); }
  void Float(float& v) { WriteFloat(s_, v); }
  void FloatOfDouble(double& v) { WriteFloat(s_, static_cast<float>(v)); }
  void Bool(uint8_t& v) { WriteByte(s_, v ? 1 : 0); }
  void Byte(uint8_t& v) { WriteByte(s_, v); }
  void ByteWithin(uint8_t& v, uint8_t, uint8_t) { WriteByte(s_, v); }
  void Vector(math::Float3& v) { WriteVector3(s_, v); }
  void Place(math::Float3& v) { WriteVector3(s_, v); }
  void Turn(Orientation& o) { WriteOrientation(s_, &o); }
  void Facing(Orientation& o) { WriteOrientation(s_, &o); }
  void Bytes(void* data, size_t n) { WriteBytes(s_, data, n); }
  void Goods(InventoryBlock& block) { WriteInventoryBlock(s_, block); }

 private:
  SaveStream* s_;
};

class Reader {
 public:
  explicit Reader(SaveStream* stream) : s_(stream) {}
  template <size_t N>
  void Name(char (&text)[N]) {
    ReadBytes(s_, text, N);
    CheckRange(s_, std::memchr(text, 0, N) != nullptr);
    text[N - 1] = 0;
  }
  void Text(char* text, size_t capacity) { ReadStringWithin(s_, text, capacity); }
  void Int(int32_t& v) { ReadInt(s_, &v); }
  void Int(uint32_t& v) { ReadInt(s_, &v); }
  void IntWithin(int32_t& v, int32_t low, int32_t high) { ReadWithin(s_, &v, low, high); }
  void Float(float& v) { ReadInt(s_, &v); }
  void FloatOfDouble(double& v) {
    float f = 0.0f;
    ReadInt(s_, &f);
    v = f;
  }
  void Bool(uint8_t& v) {
    bool b = false;
    ReadBool(s_, &b);
    v = b;
  }
  void Byte(uint8_t& v) { ReadByte(s_, &v); }
  void ByteWithin(uint8_t& v, uint8_t low, uint8_t high) { ReadWithin(s_, &v, low, high); }
  void Vector(math::Float3& v) { ReadVector3(s_, &v); }
  // A place the villager is made at: a number, within reach of a world.
  void Place(math::Float3& v) {
    ReadWithin(s_, &v, {-kFarthestPlace, -kFarthestPlace, -kFarthestPlace},
               {kFarthestPlace, kFarthestPlace, kFarthestPlace});
  }
  void Turn(Orientation& o) { ReadOrientation(s_, &o); }
  // The villager's facing when it is made: numbers only.
  void Facing(Orientation& o) {
    ReadOrientation(s_, &o);
    float values[29];
    static_assert(sizeof values == sizeof(Orientation));
    std::memcpy(values, &o, sizeof values);
    for (float v : values) CheckRange(s_, std::isfinite(v));
  }
  void Bytes(void* data, size_t n) { ReadBytes(s_, data, n); }
  void Goods(InventoryBlock& block) {
    ReadInventoryBlock(s_, &block);
    for (uint32_t count : block.items.counts) CheckRange(s_, count <= CInventory::kMaxCount);
  }
  bool Sound() const { return !s_->ShortRead() && !s_->OutOfRange(); }

 private:
  SaveStream* s_;
};

// Fields 1 to 5.
template <typename Io>
void Head(Io& io, RecordHead& h) {
  io.Name(h.actor);
  io.Text(h.displayName, sizeof h.displayName);
  io.Place(h.position);
  io.Facing(h.orientation);
  io.Text(h.model, sizeof h.model);
}

// Fields 6 to 10: what the appearance reuses when it is made again.
template <typename Io>
void Appearance(Io& io, Postac& p) {
  io.Bytes(p.bAttachmentChosen, sizeof p.bAttachmentChosen);
  io.IntWithin(p.nBeard, 0, kLastAppearance);
  io.IntWithin(p.nHair, 0, kLastAppearance);
  io.IntWithin(p.nMoustache, 0, kLastAppearance);
  io.Name(p.szHairVariant);
}

// Fields 11 and 12.
template <typename Io>
void Names(Io& io, Postac& p, RecordHead& h) {
  io.Name(p.szUniqueName);
  io.Name(h.phase);
}

// Fields 13 to 18.
template <typename Io>
void FlagsAndGoods(Io& io, Postac& p, RecordHead& h) {
  io.Int(h.flags);
  io.Int(h.flags2);
  io.Goods(p.Inventory);
  io.IntWithin(h.botPhase, 0, static_cast<int32_t>(kBotPhases) - 1);
  io.Name(p.szHeroDialog);
  io.Bool(p.bOffersDialog);
}

// Fields 19 and 20.
template <typename Io>
void YardName(Io& io, RecordHead& h) {
  io.ByteWithin(h.hasYard, 0, 1);
  if (h.hasYard) io.Name(h.yard);
}

// Fields 21 to 95.
template <typename Io>
void Rest(Io& io, Postac& p) {
  io.Bool(p.bWife);
  io.Bool(p.bKid1);
  io.Bool(p.bKid2);
  io.Int(p.nVoice);
  io.Bool(p.bOnBezier);
  io.Bool(p.bWalking);
  io.Bool(p.bPhaseSaved);
  io.Bool(p.bModelCreated);
  io.Bool(p.bSaved8);
  io.Bool(p.bPlayerInFront);
  io.Bool(p.bSaved13);
  uint8_t suspended = p.path.bSuspended;
  io.Bool(suspended);
  p.path.bSuspended = suspended;
  io.IntWithin(p.path.nCurrentPoint, 0, kMaxWalkPoints - 1);
  io.Int(p.nSaved10);
  io.Int(p.nGroundProbe);
  io.IntWithin(p.path.nPoints, 0, kMaxWalkPoints);
  io.Float(p.fCameraDistance);
  io.Float(p.fSegmentDone);
  io.Float(p.fScriptedPhaseTime);
  io.Float(p.fBlendCountdown);
  io.Float(p.fSaved9);
  io.Float(p.fPhaseTime);
  io.Float(p.fSegmentLength);
  io.Int(p.nSavedPhaseCount);
  io.Float(p.fAge);
  io.Float(p.fPlayerDistance);
  io.Float(p.fSuspendTimer);
  io.Name(p.szResumePhase);
  io.Name(p.szAnimation);
  io.Turn(p.TargetOrientation);
  io.Vector(p.vWalkDirection);
  io.Vector(p.vDesiredFacing);
  io.Vector(p.vLastModelPosition);
  io.Vector(p.vLastModelForward);
  io.Vector(p.vForward);
  for (math::Float3& point : p.path.points) io.Vector(point);
  io.Vector(p.vTurnTo);
  io.Text(p.szRestartAnimation, sizeof p.szRestartAnimation);
  io.Bool(p.bAnimationMissing);
  io.Float(p.fSaved1);
  io.Bool(p.bFrameByte);
  io.Float(p.fSaved2);
  io.Text(p.szGroundObject, sizeof p.szGroundObject);
  io.Float(p.fSaved3);
  io.Bool(p.bSaved4);
  io.Vector(p.vSaved5);
  io.Bool(p.bSaved6);
  io.Bool(p.bSaved7);
  io.Bool(p.bSaved13);
  io.Float(p.fSaved11);
  io.Bool(p.bWalking);
  io.Float(p.fScriptedPhaseTime);
  io.Bool(p.bOnBezier);
  io.Text(p.szBezier, sizeof p.szBezier);
  io.Bool(p.bSaved12);
  io.FloatOfDouble(p.dBezierPos);
  io.FloatOfDouble(p.dBezierLength);
  io.Float(p.fWalked);
  io.Vector(p.vLastModelPosition);
  io.Vector(p.vLastModelForward);
  io.Bool(p.bRestartAnimationLoop);
  io.Byte(p.bGiftToday);
  io.Byte(p.bWifePregnant);
  io.Bytes(p.Conversation, kConversationBytes);
  io.Bytes(p.Saved14, sizeof p.Saved14);
  io.Int(p.nJobReward);
  io.Int(p.nKidAge);
  io.Bytes(p.Saved15, sizeof p.Saved15);
  io.Float(p.fLiking);
  for (float* timer : {&p.fTimers[0], &p.fTimers[1], &p.fTimers[2], &p.fTimers[3], &p.fHungerTimer, &p.fTimers[4]})
    io.Float(*timer);
  for (int32_t& preference : p.ConversationPrefs) io.Int(preference);
  io.Bytes(p.Saved16, sizeof p.Saved16);
  io.Bool(p.bNeverOffersJobs);
  io.Byte(p.nJobOffered);
  io.Bool(p.bHungry);
}

bool IsWritten(const Postac& p) {
  return p.InUse() && !p.bDeletePending && p.pDsc && p.hModel && p.pPhase;
}

void SaveVillager(SaveStream* stream, Postac& p) {
  Writer io(stream);
  RecordHead h;
  CopyLeft(h.actor, p.pDsc->szActor, sizeof h.actor - 1);
  CopyLeft(h.displayName, p.szDisplayName, sizeof h.displayName - 1);
  h.position = p.vPosition;
  h.orientation = p.CurrentOrientation;
  CopyLeft(h.model, p.hModel->szFileName, sizeof h.model - 1);
  CopyLeft(h.phase, p.pPhase->szName, sizeof h.phase - 1);
  h.flags = p.hModel->flags;
  h.flags2 = p.hModel->flags2;
  h.botPhase = p.nPhase;
  const HOBJECT yard = p.pYard ? p.pYard->hObject : nullptr;
  h.hasYard = yard != nullptr;
  if (yard) CopyLeft(h.yard, yard->szName, sizeof h.yard - 1);
  WriteByte(stream, kRecord);
  Head(io, h);
  Appearance(io, p);
  Names(io, p, h);
  FlagsAndGoods(io, p, h);
  YardName(io, h);
  Rest(io, p);
}

uint8_t NextByte(SaveStream* stream) {
  uint8_t value = kEndOfBlock;
  return ReadByte(stream, &value);
}

// The whole block into the scratch record, as the load reads it.
bool ReadBlock(SaveStream* stream, Postac* scratch) {
  Reader io(stream);
  for (uint8_t marker; (marker = NextByte(stream)) != kEndOfBlock;) {
    if (marker != kRecord) return false;
    RecordHead h;
    Head(io, h);
    Appearance(io, *scratch);
    Names(io, *scratch, h);
    FlagsAndGoods(io, *scratch, h);
    YardName(io, h);
    Rest(io, *scratch);
    if (!io.Sound()) return false;
  }
  return io.Sound();
}

}  // namespace

void CPMgr::Save(SaveStream* stream) {
  if (!stream) return;
  // The path worker writes the walk points of pending requests: a block
  // written meanwhile would store a torn path.
  if (g_hPathMgrUpdateMutex) os::WaitForSingleObject(g_hPathMgrUpdateMutex, os::INFINITE_WAIT);
  if (Postac* table = m_pNPCs.get())
    for (int32_t i = 0; i < kMaxNPCs; ++i)
      if (IsWritten(table[i])) SaveVillager(stream, table[i]);
  WriteByte(stream, kEndOfBlock);
  if (g_hPathMgrUpdateMutex) os::ReleaseMutex(g_hPathMgrUpdateMutex);
}

bool CPMgr::CheckBlock(SaveStream* stream) {
  auto scratch = std::make_unique<Postac>();
  return ReadBlock(stream, scratch.get());
}

void CPMgr::Load(SaveStream* stream) {
  if (!stream) return;
  Console.Print("CPMgr::Load");
  HOBJECT henhouse = Engine.FindObject("farm_henhouse");
  auto scratch = std::make_unique<Postac>();
  Reader io(stream);
  // A record cut short or with a value no writer leaves: the villager it
  // began is taken away again and the load stops, so nothing is made of
  // what follows it.
  auto damaged = [&](Postac* p) {
    if (!io.Sound() && p) DeleteNPC(p);
    if (!io.Sound()) Console.Print("CPMgr::Load: a villager record is damaged; the villagers after it are not loaded");
    return !io.Sound();
  };
  for (uint8_t marker; (marker = NextByte(stream)) != kEndOfBlock;) {
    if (!CheckRange(stream, marker == kRecord)) {
      damaged(nullptr);
      break;
    }
    RecordHead h;
    Head(io, h);
    if (damaged(nullptr)) break;
    Postac* p = nullptr;
    // The hens in the henhouse belong to the farm animals.
    const bool penned = henhouse && CompareNoCase(h.actor, "hen1") == 0 &&
                        IsPointInObjectBox(henhouse, &h.position, false, false);
    if (!penned) p = CreateActor(h.actor, h.position, h.orientation);
    Postac& r = p ? *p : *scratch;
    Appearance(io, r);
    if (damaged(p)) break;
    r.vPosition = h.position;
    if (p) {
      InitPostac(p, h.model[0] ? h.model : nullptr);
      SetTransform(p, h.position, h.orientation);
    }
    CopyLeft(r.szDisplayName, h.displayName, sizeof r.szDisplayName - 1);
    Names(io, r, h);
    if (damaged(p)) break;
    if (p) {
      SetPhase(p, h.phase);
      if (p->hModel) {
        if (p->hModel->pSkinMesh) p->hModel->pSkinMesh->Animate();
        p->hModel->bClaimedByVillager = true;
        Engine.SetObjectName(p->hModel, p->szUniqueName);
      }
      AnimateModel(p, true);
    }
    FlagsAndGoods(io, r, h);
    if (damaged(p)) break;
    if (p && p->hModel) {
      Engine.SetObjectFlags(p->hModel, h.flags, kAllBits);
      Engine.SetObjectFlags2(p->hModel, h.flags2, kAllBits);
    }
    if (p && p->pDsc->salesman) AddMissingSalesmanTools(p->Inventory.items);
    YardName(io, h);
    if (damaged(p)) break;
    r.pYard = h.hasYard ? FindYardByName(h.yard) : nullptr;
    if (h.hasYard && !r.pYard)
      Console.Printf("ERROR: reading actor %s failed to connect yard %s", r.szUniqueName, h.yard);
    Rest(io, r);
    if (damaged(p)) break;
    if (!p || !p->hModel) continue;
    Engine.SetObjectFlags3(p->hModel, kCharacterKind, kAllBits);
    char animation[sizeof p->szAnimation];
    CopyLeft(animation, p->szAnimation, sizeof animation - 1);
    const bool loop = p->bRestartAnimationLoop;
    if (p->pPhase && p->pPhase->bot) {
      p->nPhase = p->nRequestedPhase = h.botPhase;
      ApplyBotPhase(p);
      // A villager saved on its way follows its walk points on.
      p->bWalkRequested = p->bWalking;
    }
    SetAnimation(p, animation, loop, 0.2f, 1.0f);
  }
  if (Postac* becky = FindActor("becky1"))
    CopyLeft(becky->szDisplayName, TextMgr.GetText(">NameF37"), sizeof becky->szDisplayName - 1);
}
