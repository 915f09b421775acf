// The physics section of a save slot: written from the world's vehicles,
// couplings, bales, goods and action objects; read back into records first,
// then applied, so that a damaged record stops the section before anything
// of it is half applied.
#include "physics/physics_save.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>
#include <type_traits>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "people/traffic.h"
#include "physics/cargo.h"
#include "physics/cargo_heap.h"
#include "physics/implement_cmds.h"
#include "physics/physics.h"

namespace {

// A longer string is read to its end but only this many bytes of it are kept, so the stream still
// stands at the next field.
constexpr size_t kKeptStringLength = 255;
constexpr uint32_t kLoadedVehicleFlags = FLAG_VISIBLE | FLAG_MATRICES;
constexpr uint32_t kLoadedObjectFlags = FLAG_VISIBLE;
constexpr uint32_t kLoadedItemFlags = 0x1000001;
constexpr float kLoadLift = 0.1f;
constexpr int32_t kCouplingCountdown = 8;  // frames after post-load frame 30
constexpr float kWrappedFrom = 0.1f;       // a wrap begun further counts as done
constexpr float kRoundBaleMass = 40.0f, kBoxMass = 80.0f;
constexpr int32_t kCylinderBody = 2, kBoxBody = 1;
// Coupling tags and bale tags sit in different lists, so both may use 2. No tag may be 0, as that
// byte ends a list.
constexpr uint8_t kTagThreePoint = 1, kTagOther = 2, kTagGrassHay = 2;
constexpr size_t kVertexFloats = sizeof(AR_VERTEX) / sizeof(float);
constexpr float kRotationNumberLimit = 1.001f;  // a unit number, or length, a rounding took a hair past 1
constexpr float kRotationAgreement = 0.01f;     // a saved matrix or axis number from the quaternion's
static_assert(sizeof(AR_VERTEX) == kVertexFloats * sizeof(float));

// Packs the loader flag into bit 0 and the wheel stage into bits 1 and 2; stage 0 leaves both
// stage bits clear. A manure loader at stage 1 gives 1 | 4 = 5, which RestoreVehicle unpacks into
// the loader flag and a plus request.
uint8_t VehicleFlags(const HTRUCK& t) {
  return static_cast<uint8_t>((t.bManureLoader ? 1 : 0) | (t.iRearWheelStage == -1 ? 2 : 0) |
                              (t.iRearWheelStage == 1 ? 4 : 0));
}

// --- reading, every count and length against its table and the bytes left ---

class SectionReader {
 public:
  // Neither pointer is owned. The first failure sticks in the section: from then on reads take
  // nothing from the stream and numbers come back as 0, so a caller can read a run of fields and
  // test Failed() once at the end.
  explicit SectionReader(SaveStream* stream, PhysicsSaveSection* section) : m_pStream(stream), m_pSection(section) {}

  bool Failed() const { return m_pSection->bDamaged; }
  // The next tag; 0 at a list's end and at the end of the stream.
  uint8_t Tag() {
    // A stream used up between records ends the current list and every later one as empty, without
    // damage. Only a stream that stops inside a record fails, in Need.
    if (Failed() || m_pStream->Remaining() == 0) return 0;
    uint8_t tag = 0;
    return ReadByte(m_pStream, &tag);
  }
  // Only the first failure is recorded, so szDamage names the place where the reading went wrong
  // and not what followed from it.
  void Fail(const char* what, int64_t value) {
    if (Failed()) return;
    m_pSection->bDamaged = true;
    char text[160];
    std::snprintf(text, sizeof text, "%s %lld", what, static_cast<long long>(value));
    m_pSection->szDamage = text;
  }
  // Compares without consuming anything. A need of 0 bytes passes unless the section has already
  // failed, which Count relies on when it is given a record size of 0.
  bool Need(size_t bytes, const char* what) {
    if (Failed()) return false;
    if (bytes <= m_pStream->Remaining()) return true;
    Fail(what, static_cast<int64_t>(bytes));
    return false;
  }
  // A damage that is no count: what it is in, and why.
  void Refuse(const char* what, const char* why) {
    if (Failed()) return;
    m_pSection->bDamaged = true;
    m_pSection->szDamage = std::string(what) + " " + why;
  }
  template <typename T>
  T Value(const char* what) {
    // Starts at zero so that a failed read returns 0 and not leftover memory. The bytes are taken
    // as they lie in the stream, so the type T is part of the save format. A number that is not
    // finite is still returned, but ReadList drops the record it belongs to.
    T value{};
    if (Need(sizeof value, what)) ReadBytes(m_pStream, &value, sizeof value);
    // A number that is none would reach the physics library as a box of no
    // place, and the rest of the world through it.
    if constexpr (std::is_floating_point_v<T>)
      if (!std::isfinite(value)) Refuse(what, "not finite");
    return value;
  }
  void Bytes(void* destination, size_t n, const char* what) {
    if (Need(n, what)) ReadBytes(m_pStream, destination, n);
  }
  void String(std::string* text, const char* what) {
    const uint32_t n = Value<uint32_t>(what);
    // The whole stated length is checked before any of it is allocated or read, so a damaged
    // length cannot ask for more than the stream holds.
    if (!Need(n, what)) return;
    const size_t kept = std::min<size_t>(n, kKeptStringLength);
    text->assign(kept, '\0');
    ReadBytes(m_pStream, text->data(), kept);
    // Reads past the part that is not kept, else the next field would start in the middle of this
    // text. For a length of 600, 255 bytes are kept and the other 345 go through scratch as 256
    // and 89.
    for (size_t left = n - kept; left > 0;) {
      char scratch[256];
      const size_t chunk = std::min(left, sizeof scratch);
      ReadBytes(m_pStream, scratch, chunk);
      left -= chunk;
    }
  }
  // A mesh file name: one that fails the mesh manager's name check would
  // end the program when an object is made of it.
  void FileName(std::string* text, const char* what) {
    // The check sees the text as String kept it, so an overlong name is judged after its cut to
    // 255 bytes.
    String(text, what);
    if (!Failed() && !IsValidFileName(text->c_str())) Fail("improper file name of length", static_cast<int64_t>(text->size()));
  }
  // Asks only that the three numbers are finite. Position adds the world's bounds; slots and
  // offsets are read without them.
  void Vector(math::Float3* v, const char* what) {
    v->x = Value<float>(what);
    v->y = Value<float>(what);
    v->z = Value<float>(what);
  }
  // A place in the world: within the bounds a saved position may have.
  void Position(math::Float3* p, const char* what) {
    Vector(p, what);
    const math::Float3 low = Physics.SavedPositionMin(), high = Physics.SavedPositionMax();
    if (!Failed() && !(IsWithin(p->x, low.x, high.x) && IsWithin(p->y, low.y, high.y) && IsWithin(p->z, low.z, high.z)))
      Refuse(what, "outside the world");
  }
  // An orientation is a rotation: a quaternion of unit length (a bodies'
  // transform made of a zero one is no number) and a matrix and axes of
  // numbers from -1 to 1 (larger ones overflow the boxes the physics
  // library works out from them) that are the quaternion's (parts placed at
  // a socket turn by the matrix, and one that is no rotation left them no
  // place).
  void Turn(Orientation* o, const char* what) {
    // The orientation is read as a plain run of floats. These conditions make that valid and put
    // the quaternion in numbers[0] to numbers[3], with the matrix and axes from index 4 on; a
    // changed layout stops the build here.
    static_assert(sizeof *o % sizeof(float) == 0 && std::is_trivially_copyable_v<Orientation> &&
                  offsetof(Orientation, quaternion) == 0 && sizeof o->quaternion == 4 * sizeof(float));
    // Read into a local copy first, so *o keeps its old value until every test has passed.
    float numbers[sizeof *o / sizeof(float)];
    Bytes(numbers, sizeof numbers, what);
    if (Failed()) return;
    // Bytes does not test for finite numbers as Value does. The comparison is therefore written
    // negated: a NaN makes "<=" false and is refused together with the numbers that are too large.
    for (float x : numbers)
      if (!(std::fabs(x) <= kRotationNumberLimit)) return Refuse(what, "not a rotation");
    const float length = std::sqrt(numbers[0] * numbers[0] + numbers[1] * numbers[1] + numbers[2] * numbers[2] +
                                   numbers[3] * numbers[3]);
    // Allows a length from 0.999 to 1.001. The quaternion (0.5, 0.5, 0.5, 0.5) has length 1 and
    // passes; four zeros have length 0 and are refused.
    if (!(std::fabs(length - 1.0f) <= kRotationNumberLimit - 1.0f)) return Refuse(what, "not a rotation");
    // Built from the quaternion alone, so its matrix and axes are the ones the saved numbers have
    // to match, each within kRotationAgreement.
    const Orientation derived(math::Quaternion{numbers[0], numbers[1], numbers[2], numbers[3]});
    float expected[sizeof *o / sizeof(float)];
    std::memcpy(expected, static_cast<const void*>(&derived), sizeof expected);
    for (size_t i = 4; i < std::size(numbers); ++i)
      if (!(std::fabs(numbers[i] - expected[i]) <= kRotationAgreement)) return Refuse(what, "not a rotation");
    std::memcpy(static_cast<void*>(o), numbers, sizeof numbers);
  }
  // A count of at most `most` records of `recordBytes` each that the bytes
  // left can hold.
  int32_t Count(uint32_t most, size_t recordBytes, const char* what) {
    // Returns 0 on every failure, so a loop or resize driven by the result does nothing. The limit
    // is tested before the multiplication, which keeps the product small enough for the callers'
    // sizes.
    const int32_t n = Value<int32_t>(what);
    if (Failed()) return 0;
    if (n < 0 || static_cast<uint32_t>(n) > most) {
      Fail(what, n);
      return 0;
    }
    return Need(static_cast<size_t>(n) * recordBytes, what) ? n : 0;
  }
  // Resizes without a check of its own: n must already have been through Count. Each float goes
  // through Value, so one that is not finite damages the section before the vertex can reach a
  // mesh.
  void Vertices(std::vector<AR_VERTEX>* vertices, size_t n) {
    vertices->resize(n);
    for (AR_VERTEX& v : *vertices) {
      float f[kVertexFloats];
      for (float& x : f) x = Value<float>("grain surface vertex");
      std::memcpy(&v, f, sizeof v);
    }
  }

  SaveStream* m_pStream;
  PhysicsSaveSection* m_pSection;
};

// The stream holds no field names or sizes, so the order and type of every read here must match
// WriteVehicle exactly. A field added to one has to be added to the other at the same place.
void ReadVehicle(SectionReader& r, PhysicsSaveVehicle* v) {
  r.String(&v->name, "vehicle name of length");
  r.FileName(&v->file, "vehicle file name of length");
  r.Position(&v->position, "vehicle position");
  r.Turn(&v->orientation, "vehicle orientation");
  for (double* d : {&v->dOdometer, &v->dEngineHours, &v->dSupply, &v->dSupplyRatio, &v->dBalerFill, &v->dFill,
                    &v->dFillRatio})
    *d = r.Value<double>("vehicle state");
  v->fFuel = r.Value<float>("vehicle fuel");
  v->fStartState = r.Value<float>("vehicle start state");
  v->iGear = r.Value<int32_t>("vehicle gear");
  v->iCargoKind = r.Value<int32_t>("vehicle cargo kind");
  v->bUsable = r.Value<uint8_t>("vehicle usable");
  v->flags = r.Value<uint8_t>("vehicle flags");
  // The size of an item in the stream, one byte and its words. sizeof(PhysicsSaveItem) could be
  // larger through padding and would refuse a good save.
  constexpr size_t kItemBytes = 1 + sizeof(int32_t) * kContentsWords;
  // The count comes before the slots, the items after them: the bytes
  // left must hold both.
  const int32_t items = r.Value<int32_t>("item count");
  if (r.Failed()) return;
  if (items < 0 || static_cast<uint32_t>(items) > kMaxSavedItems) return r.Fail("item count", items);
  // A record size of 0 checks the range only, because the number of slots stored does not depend
  // on this count.
  v->nItemSlots = r.Count(kMaxSavedItemSlots, 0, "item slot count");
  // The whole fixed array is in the stream however many slots are in use, as WriteVehicle writes
  // it.
  for (math::Float3& slot : v->vItemSlots) r.Vector(&slot, "item slots");
  r.FileName(&v->itemKind, "item kind of length");
  v->fItemScale = r.Value<float>("item scale");
  // Tested before the resize, so a large count in a short stream fails here and allocates nothing.
  if (!r.Need(static_cast<size_t>(items) * kItemBytes, "items of")) return;
  v->items.resize(static_cast<size_t>(items));
  for (PhysicsSaveItem& item : v->items) {
    item.bHasContents = r.Value<uint8_t>("item");
    for (int32_t& word : item.nContents) word = r.Value<int32_t>("item contents");
  }
  // One count serves two runs of vertices, the surface and its base, so each counted vertex needs
  // twice its size: a count of 100 needs the bytes of 200 vertices. The upper limit keeps that
  // product within 32 bits.
  const int32_t vertices = r.Count(UINT32_MAX / (2 * sizeof(AR_VERTEX)), 2 * sizeof(AR_VERTEX),
                                   "grain surface vertex count");
  r.Vertices(&v->surface, static_cast<size_t>(vertices));
  r.Vertices(&v->surfaceBase, static_cast<size_t>(vertices));
}

// The common start of bale and goods records, in the order WritePlaced writes it.
void ReadPlaced(SectionReader& r, std::string* file, math::Float3* position, Orientation* orientation) {
  r.FileName(file, "file name of length");
  r.Position(position, "position");
  r.Turn(orientation, "orientation");
}

// Runs one list: each record through `read` until its 0 tag; a tag the
// list does not know ends the section.
template <typename Record, typename ReadFn>
void ReadList(SectionReader& r, std::vector<Record>* list, uint8_t lastTag, ReadFn read) {
  // Lists follow each other without lengths, so after damage the start of the next one is unknown
  // and none of the later lists is read.
  if (r.Failed()) return;
  for (uint8_t tag; (tag = r.Tag()) != 0;) {
    if (tag > lastTag) return r.Fail("unknown record tag", tag);
    Record record;
    read(tag, &record);
    // A record that failed part way is dropped here, so the list holds only records that were read
    // whole.
    if (r.Failed()) return;
    list->push_back(std::move(record));
  }
  // Counts the lists read to their end. SectionLoader::Run needs at least 1 before it marks
  // vehicles for deletion, and CheckPhysicsSaveSection needs all 6.
  if (!r.Failed()) ++r.m_pSection->nListsEnded;
}

// --- writing ---

void WriteStd(SaveStream* s, const std::string& text) { WriteString(s, text.c_str()); }

// Writes no count. WriteVehicle writes one before the first of its two calls, and it holds for
// both.
void WriteVertices(SaveStream* s, const std::vector<AR_VERTEX>& vertices) {
  for (const AR_VERTEX& v : vertices) {
    float f[kVertexFloats];
    std::memcpy(f, &v, sizeof v);
    for (float x : f) WriteFloat(s, x);
  }
}

void WritePlaced(SaveStream* s, const std::string& file, const math::Float3& position, const Orientation& o) {
  WriteStd(s, file);
  WriteVector3(s, position);
  WriteOrientation(s, &o);
}

void WriteVehicle(SaveStream* s, const PhysicsSaveVehicle& v) {
  WriteByte(s, 1);
  WriteStd(s, v.name);
  WritePlaced(s, v.file, v.position, v.orientation);
  for (double d : {v.dOdometer, v.dEngineHours, v.dSupply, v.dSupplyRatio, v.dBalerFill, v.dFill, v.dFillRatio})
    WriteDouble(s, d);
  WriteFloat(s, v.fFuel);
  WriteFloat(s, v.fStartState);
  WriteInt(s, v.iGear);
  WriteInt(s, v.iCargoKind);
  WriteByte(s, v.bUsable);
  WriteByte(s, v.flags);
  // The item count goes before the slots and the items after them; ReadVehicle expects this split.
  WriteInt(s, static_cast<int32_t>(v.items.size()));
  WriteInt(s, v.nItemSlots);
  for (const math::Float3& slot : v.vItemSlots) WriteVector3(s, slot);
  WriteStd(s, v.itemKind);
  WriteFloat(s, v.fItemScale);
  for (const PhysicsSaveItem& item : v.items) {
    WriteByte(s, item.bHasContents);
    for (int32_t word : item.nContents) WriteInt(s, word);
  }
  // Only the size of surface is written, so surfaceBase must have the same length or everything
  // after it shifts. VehicleRecord fills both from the same dwVertices.
  WriteInt(s, static_cast<int32_t>(v.surface.size()));
  WriteVertices(s, v.surface);
  WriteVertices(s, v.surfaceBase);
}

// --- the world's records ---

bool IsSavedVehicle(StrObject& o) { return o.type == OBJ_MESH && o.hTruck && !Traffic.IsTrafficCar(&o); }

// A trailer without a description counts as no bale trailer, so callers may pass any vehicle.
bool IsBaleTrailer(const HTRUCK& t) { return t.bPrzyczepa && t.pDsc && t.pDsc->bale; }

PhysicsSaveVehicle VehicleRecord(const StrObject& o) {
  const HTRUCK& t = *o.hTruck;
  PhysicsSaveVehicle v;
  v.name = o.szName;
  v.file = o.szFileName;
  v.position = o.position;
  v.orientation = o.orientation;
  v.dOdometer = t.dOdometer;
  v.dEngineHours = t.dEngineHours;
  v.dSupply = t.dSupply;
  v.dSupplyRatio = t.dSupplyRatio;
  v.dBalerFill = t.dBalerFill;
  // The names cross here: the record's dFill is the vehicle's dCargo, and the record's dFillRatio
  // is the vehicle's dFill. RestoreVehicle crosses them back, so the two places must change
  // together.
  v.dFill = t.dCargo;
  v.dFillRatio = t.dFill;
  v.fFuel = t.fFuel;
  v.fStartState = t.fStartState;
  v.iGear = t.iGear;
  v.iCargoKind = t.dwCargoKind;
  v.bUsable = t.bUsable;
  v.flags = VehicleFlags(t);
  // Held to the limit the reader enforces; a larger count would make the save refuse itself as
  // damaged. The item count below is held in the same way.
  v.nItemSlots = static_cast<int32_t>(std::min(t.dwItemSlots, kMaxSavedItemSlots));
  std::copy(std::begin(t.vItemSlots), std::end(t.vItemSlots), v.vItemSlots);
  v.itemKind = t.szItemKind;
  v.fItemScale = t.fItemScale;
  v.items.resize(std::min(t.dwItems, kMaxSavedItems));
  for (size_t i = 0; i < v.items.size(); ++i) {
    v.items[i].bHasContents = t.bItemHasContents[i];
    std::copy_n(t.iItemContents[i], kContentsWords, v.items[i].nContents);
  }
  // Takes the first attachment that has a grain surface and stops. Without one both vectors stay
  // empty, a count of 0 is written, and the load leaves surfaces alone.
  for (uint32_t w = 0; w < t.dwAttachments && w < kMaxVehicleSlots; ++w) {
    const HOBJECT a = t.hAttachments[w];
    if (!a || !a->pGrainSurface) continue;
    const GrainSurface& g = *a->pGrainSurface;
    v.surface.assign(g.pWorking.get(), g.pWorking.get() + g.dwVertices);
    v.surfaceBase.assign(g.pBase.get(), g.pBase.get() + g.dwVertices);
    break;
  }
  return v;
}

// A coupling is recorded from the drivable vehicle's side only, and by names, since the objects
// may be new ones when it is restored. The names must therefore still lead FindObject to the right
// objects after the load.
void AddCouplings(const StrObject& o, std::vector<PhysicsSaveCoupling>* couplings) {
  const HTRUCK& t = *o.hTruck;
  if (!t.bPlayerCanDrive) return;
  if (HOBJECT rear = t.hRearPartner; rear && rear->hTruck) {
    const uint8_t tag = t.p3PJoint ? kTagThreePoint : kTagOther;
    if (tag == kTagOther) {
      Console.Printf("Saving attach %s to %s", rear->szFileName, o.szFileName);
      Console.Printf("Saving attach name %s to %s", rear->szName, o.szName);
    }
    couplings->push_back({tag, o.szName, rear->szName});
  }
  // Also without a rear partner: else a front implement would come back
  // uncoupled.
  if (HOBJECT front = t.hFrontPartner) couplings->push_back({kTagOther, o.szName, front->szName});
}

// What vehicles hold and save with themselves: the first item of a bale
// trailer with items, a baler's two bale objects.
std::bitset<MAX_OBJECTS> HeldObjects() {
  std::bitset<MAX_OBJECTS> held;
  auto hold = [&held](HOBJECT o) {
    // The bit set is indexed by slot number, so a null handle or a slot outside the table is
    // passed over.
    if (o && o->nSlot >= 0 && o->nSlot < MAX_OBJECTS) held.set(static_cast<size_t>(o->nSlot));
  };
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    const HTRUCK* t = o.hTruck;
    if (!t) continue;
    if (IsBaleTrailer(*t) && t->dwItems > 0) hold(t->hItems[0]);
    if (t->bPrasa) {
      hold(t->hBale);
      hold(t->hBalerExtra);
    }
  }
  return held;
}

PhysicsSaveAction ActionRecord(const StrObject& o) {
  PhysicsSaveAction a;
  a.id = o.pesel;
  a.position = o.position;
  a.orientation = o.orientation;
  // The order of these flags and of the values below is the save format. RestoreAction tests
  // state[1], the at-destination flag, so that index has to stay.
  const bool state[6] = {o.bActionRunning, o.bActionAtDestination != 0, o.bActionDone,
                         o.bGivePending,   o.bCameraPositioned,         o.bLightOn};
  for (int i = 0; i < 6; ++i) a.state[i] = state[i] ? 1 : 0;
  const float values[7] = {o.fSinceLastAction, o.fActionTime,  o.fActionAngles.x,  o.fActionAngles.y,
                           o.fActionAngles.z,  o.fGiveTimer,   o.fActionDistance};
  std::copy(std::begin(values), std::end(values), a.values);
  a.offset = o.vActionOffset;
  return a;
}

// --- loading into the world ---

// A new mesh object of the file, completed as every new object is.
HOBJECT MakeObject(const std::string& file, uint32_t flags, const math::Float3& position, const Orientation& o) {
  HOBJECT object = Engine.CreateObject(OBJ_MESH, file.c_str(), flags, 0, &position, nullptr, &o);
  if (object) EngineObject.SetupObject(object);
  return object;
}

class SectionLoader {
 public:
  void Run(const PhysicsSaveSection& s) {
    // Vehicles come first because couplings look them up by name and the item pass uses their
    // restored item counts. A surface that does not fit sets m_bEnded, which skips the remaining
    // records, while the two passes over bale trailers still run.
    for (const PhysicsSaveVehicle& v : s.vehicles)
      if (!m_bEnded) RestoreVehicle(v);
    if (!m_bEnded)
      for (const PhysicsSaveCoupling& c : s.couplings) RestoreCoupling(c);
    // Only a whole list of vehicles tells which of the world's are gone.
    if (!m_bEnded && s.nListsEnded >= 1) MarkUnsavedVehicles();
    if (!m_bEnded) {
      for (const PhysicsSaveBale& b : s.roundBales) RestoreRoundBale(b);
      for (const PhysicsSaveBale& b : s.squareBales) RestoreSquareBale(b);
      for (const PhysicsSaveGoods& g : s.goods) RestoreGoods(g);
    }
    // Also without a rear partner: the couplings are formed frames later,
    // so asking for one would leave every slotted bale loose to fall off.
    for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
      const HTRUCK* t = o.hTruck;
      if (!t || !IsBaleTrailer(*t) || t->dwBaleSockets == 0) continue;
      // Done after the bale lists, so that the saved bales exist in the world when the sockets are
      // attached.
      Physics.AttachBaleSockets(&o);
      // Cargo in a slot has no body: a kept one would press the trailer
      // into the ground, frame after frame.
      for (uint32_t i = 0; i < t->dwBaleSockets; ++i)
        if (t->bBaleSlotUsed[i] && t->hBaleSlots[i]) Physics.RemoveObjectBody(t->hBaleSlots[i]);
    }
    for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes))
      if (o.hTruck && IsBaleTrailer(*o.hTruck) && o.hTruck->dwItems > 0) RestoreItems(&o);
    if (!m_bEnded)
      for (const PhysicsSaveAction& a : s.actions) RestoreAction(a);
  }

 private:
  // Stops what is still to come and undoes nothing: vehicles restored before this one stay as they
  // are.
  void End(const char* why, const char* subject) {
    Console.Printf("ERROR in the physics save: %s %s; the rest of the section is not loaded", why, subject);
    m_bEnded = true;
  }

  void RestoreVehicle(const PhysicsSaveVehicle& v) {
    math::Float3 at = v.position;
    // A saved height of 10.0 becomes 10.1. Only the two SetObjectTransform paths and the new
    // object use this raised copy; TeleportTruck gets the saved height, or the lift would be added
    // twice.
    at.y += kLoadLift;
    // A vehicle already in the world under the saved name is reused and moved; one is created only
    // when the name is not found.
    HOBJECT o = Engine.FindObject(v.name.c_str(), false, true);
    if (o && o->hTruck) {
      TeleportTruck(o, v.position, v.orientation);  // which lifts it by the same 0.1
    } else if (o) {
      Engine.SetObjectTransform(o, at, v.orientation, true);
    } else if (GetVehicleDscByName(v.file.c_str())) {
      // Any other file would be made an object that no vehicle can become.
      o = MakeObject(v.file, kLoadedVehicleFlags, at, v.orientation);
      if (o) Engine.SetObjectTransform(o, at, v.orientation, true);
    }
    if (!o) {
      Console.PrintStr2("FATAL! truck not found ", v.file.c_str());
      return;
    }
    // Set before the vehicle state is looked at, so MarkUnsavedVehicles spares this object even if
    // it ends up without an hTruck.
    m_Restored.set(static_cast<size_t>(o->nSlot));
    // A name of fewer than two characters is treated as no name, and the object is given a unique
    // one instead.
    if (v.name.size() < 2)
      Engine.MakeUniqueName(o, 0);
    else
      Engine.SetObjectName(o, v.name.c_str());
    // An object found by name may be a mesh without vehicle data; this gives it another chance to
    // get them before its state is filled in.
    if (!o->hTruck) EngineObject.SetupObject(o);
    HTRUCK* t = o->hTruck;
    if (!t) return;
    t->dOdometer = v.dOdometer;
    t->dEngineHours = v.dEngineHours;
    t->dSupply = v.dSupply;
    t->dSupplyRatio = v.dSupplyRatio;
    t->dBalerFill = v.dBalerFill;
    t->dCargo = v.dFill;
    t->dFill = v.dFillRatio;
    t->fFuel = v.fFuel;
    t->fStartState = v.fStartState;
    t->iGear = v.iGear;
    t->dwCargoKind = v.iCargoKind;
    t->bUsable = v.bUsable;
    t->bManureLoader = v.flags & 1;
    // The stage is not set directly. It starts from 0 and the saved stage comes back as a request:
    // flags of 2 ask for one step minus, flags of 4 for one step plus, and 0 for neither.
    t->bWheelStageMinusRequest = (v.flags >> 1) & 1;
    t->bWheelStagePlusRequest = (v.flags >> 2) & 1;
    t->iRearWheelStage = 0;
    // Only the count and the contents are set here. The item objects are made later by
    // RestoreItems, which reads both.
    t->dwItems = static_cast<uint32_t>(v.items.size());
    t->dwItemSlots = static_cast<uint32_t>(v.nItemSlots);
    std::copy(std::begin(v.vItemSlots), std::end(v.vItemSlots), t->vItemSlots);
    CopyLeft(t->szItemKind, v.itemKind.c_str(), sizeof t->szItemKind - 1);
    t->fItemScale = v.fItemScale;
    for (size_t i = 0; i < v.items.size(); ++i) {
      t->bItemHasContents[i] = v.items[i].bHasContents;
      std::copy_n(v.items[i].nContents, kContentsWords, t->iItemContents[i]);
    }
    if (!v.surface.empty()) RestoreSurface(o, v);
  }

  // Into the first grain attachment, the one the heap was saved from.
  void RestoreSurface(HOBJECT vehicle, const PhysicsSaveVehicle& v) {
    const HTRUCK& t = *vehicle->hTruck;
    for (uint32_t w = 0; w < t.dwAttachments && w < kMaxVehicleSlots; ++w) {
      HOBJECT a = t.hAttachments[w];
      if (!t.bZboze[w] || !a) continue;
      GrainSurface* g = CreateGrainSurface(a);
      if (!g) return;
      // More vertices than the mesh has come from another mesh.
      if (v.surface.size() > g->dwVertices) return End("grain surface vertices beyond the mesh of", a->szFileName);
      // A save with fewer vertices than the mesh is accepted: 300 saved for a mesh of 400 fill the
      // first 300, and the last 100 stay as CreateGrainSurface left them. ReadVehicle gave
      // surfaceBase the same size, so n holds for both copies.
      const size_t n = v.surface.size();
      std::copy_n(v.surface.begin(), n, g->pWorking.get());
      std::copy_n(v.surfaceBase.begin(), n, g->pBase.get());
      // Called after both copies, so that the upload works from the restored vertices.
      UploadGrainSurface(g);
      return;
    }
  }

  // Couples nothing itself: it leaves the partner in one of the vehicle's pending fields and
  // starts the countdown.
  static void RestoreCoupling(const PhysicsSaveCoupling& c) {
    HOBJECT a = Engine.FindObject(c.vehicle.c_str(), false, true);
    if (!a) return Console.PrintStr2("FAILED to find truck to attach to: ", c.vehicle.c_str());
    HTRUCK* t = a->hTruck;
    if (!t) return Console.PrintStr2("Truck to attach to !hTruck: ", c.vehicle.c_str());
    HOBJECT b = Engine.FindObject(c.partner.c_str());
    if (c.tag == kTagThreePoint) {
      // The three-point tag is decided at saving, but a header is not told apart in the save. For
      // the other tag, the partner's own bHeder chooses the pending field.
      t->hPendingAttach3P = b;
    } else if (b && b->hTruck && b->hTruck->bHeder) {
      t->hPendingHeader = b;
    } else if (b) {
      t->hPendingAttach = b;
    } else {
      Console.Printf("FAILED to find trailer %s to attach to %s", c.partner.c_str(), a->szFileName);
    }
    t->iPendingCountdown = kCouplingCountdown;
  }

  void MarkUnsavedVehicles() {
    // Vehicles are only marked, not removed, while the objects are being walked. Meshes whose file
    // has no vehicle description are left alone, so scenery and goods do not vanish for lack of a
    // vehicle record.
    for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes))
      if (o.type == OBJ_MESH && !m_Restored.test(static_cast<size_t>(o.nSlot)) && GetVehicleDscByName(o.szFileName))
        o.bMarkedForDeletion = true;
  }

  static HOBJECT CreatePlaced(const std::string& file, const math::Float3& position, const Orientation& o,
                              int32_t bodyKind, float mass, void (*mark)(HOBJECT)) {
    HOBJECT object = MakeObject(file, kLoadedObjectFlags, position, o);
    if (!object) {
      Console.PrintStr2("FAILED to create saved object ", file.c_str());
      return nullptr;
    }
    // The mark is set before the transform and the body, so both are made for an object that
    // already carries its kind.
    if (mark) mark(object);
    Engine.SetObjectTransform(object, position, o, true);
    BodyParams params;
    // Body kind and mass are not in the save; they come from the constants the caller passes for
    // each kind of object.
    params.nKind = bodyKind;
    params.fMass = mass;
    Physics.CreateObjectBody(object, &params);
    return object;
  }

  static void RestoreRoundBale(const PhysicsSaveBale& b) {
    HOBJECT o = CreatePlaced(b.file, b.position, b.orientation, kCylinderBody, kRoundBaleMass, nullptr);
    if (!o) return;
    // A saved progress of 0.4 comes back as 1.0, while 0.05 stays 0.05.
    o->fWrapProgress = b.fWrapProgress > kWrappedFrom ? 1.0f : b.fWrapProgress;
    if (b.tag == kTagGrassHay) SetBaleHayTexture(o, true, "haygrass.tga");
  }

  static void RestoreSquareBale(const PhysicsSaveBale& b) {
    HOBJECT o = CreatePlaced(b.file, b.position, b.orientation, kBoxBody, kBoxMass,
                             [](HOBJECT bale) { bale->bSquareBale = true; });
    if (o && b.tag == kTagGrassHay) SetBaleHayTexture(o, true, "haygrass_box.tga");
  }

  // The total is a parameter because its source differs: goods bring the one they saved, items in
  // a slot have theirs summed from the words.
  static void SetContents(HOBJECT o, const int32_t (&words)[kContentsWords], int32_t total) {
    o->bContents = true;
    std::copy(std::begin(words), std::end(words), o->nContents);
    o->nContentsTotal = total;
    o->nContentsCount = kContentsWords;
  }

  static void RestoreGoods(const PhysicsSaveGoods& g) {
    HOBJECT o = MakeObject(g.file, kLoadedObjectFlags, g.position, g.orientation);
    if (!o) return Console.PrintStr2("FAILED to create saved object ", g.file.c_str());
    SetContents(o, g.nContents, g.nTotal);
    Engine.SetObjectTransform(o, g.position, g.orientation, true);
    BodyParams params;
    params.nKind = kBoxBody;
    params.fMass = kBoxMass;
    Physics.CreateObjectBody(o, &params);
  }

  static void RestoreItems(HOBJECT trailer) {
    HTRUCK& t = *trailer->hTruck;
    for (uint32_t i = 0; i < t.dwItems; ++i) {
      // A place that already holds an object keeps it, so a trailer reused from the world does not
      // get its items twice.
      if (t.hItems[i]) continue;
      // Made at the trailer's own place for the moment; UpdateTruckItems is called once all the
      // items exist.
      HOBJECT item = MakeObject(t.szItemKind, kLoadedItemFlags, trailer->position, trailer->orientation);
      t.hItems[i] = item;
      if (!item) continue;
      // Cargo in a slot has no body: it is placed at its slot every frame.
      Physics.RemoveObjectBody(item);
      item->bItemInSlot = true;
      if (t.bItemHasContents[i]) {
        int32_t words[kContentsWords];
        std::copy_n(t.iItemContents[i], kContentsWords, words);
        // The item record has no total, so it is added up here: words of 3 and 2 with the rest 0
        // give 5.
        SetContents(item, words, std::accumulate(std::begin(words), std::end(words), 0));
      } else {
        // These flags decide what the next save does. bInSlot keeps the item out of the square
        // bale and goods lists, and bItemInSlot keeps one with contents out of the goods, so it is
        // saved only with its trailer.
        item->bInSlot = true;
        item->bSquareBale = true;
      }
    }
    UpdateTruckItems(trailer);
  }

  static void RestoreAction(const PhysicsSaveAction& a) {
    // Action objects are found by id and never created here; a record whose object is gone is
    // skipped without a message.
    HOBJECT o = Engine.FindObjectById(a.id);
    if (!o) return;
    if (a.state[1] && o->pActionParams && o->pActionParams->nUsable) Engine.TriggerObjectAction(o, nullptr);
    Engine.UpdateObjectMatrices(o);
  }

  std::bitset<MAX_OBJECTS> m_Restored;  // the vehicles list 1 restored
  bool m_bEnded = false;
};

}  // namespace

void ReadPhysicsSaveSection(SaveStream* stream, PhysicsSaveSection* section) {
  if (!stream || !section) return;
  *section = PhysicsSaveSection{};
  SectionReader r(stream, section);
  // The order of the six lists is the format and must be the same in WritePhysicsSaveSection. Each
  // number passed is the highest tag that list knows.
  ReadList(r, &section->vehicles, 1, [&r](uint8_t, PhysicsSaveVehicle* v) { ReadVehicle(r, v); });
  ReadList(r, &section->couplings, 2, [&r](uint8_t tag, PhysicsSaveCoupling* c) {
    c->tag = tag;
    r.String(&c->vehicle, "coupled vehicle name of length");
    r.String(&c->partner, "coupled partner name of length");
  });
  ReadList(r, &section->roundBales, 2, [&r](uint8_t tag, PhysicsSaveBale* b) {
    b->tag = tag;
    ReadPlaced(r, &b->file, &b->position, &b->orientation);
    b->fWrapProgress = r.Value<float>("bale wrap");
  });
  ReadList(r, &section->squareBales, 2, [&r](uint8_t tag, PhysicsSaveBale* b) {
    b->tag = tag;
    // Square bales have no wrap value in the stream, unlike the round ones above, though both use
    // the same record type.
    ReadPlaced(r, &b->file, &b->position, &b->orientation);
  });
  ReadList(r, &section->goods, 1, [&r](uint8_t, PhysicsSaveGoods* g) {
    ReadPlaced(r, &g->file, &g->position, &g->orientation);
    for (int32_t& word : g->nContents) word = r.Value<int32_t>("goods contents");
    g->nTotal = r.Value<int32_t>("goods total");
  });
  ReadList(r, &section->actions, 1, [&r](uint8_t, PhysicsSaveAction* a) {
    // Stored as raw bytes, so the size of the id type is part of the format.
    r.Bytes(&a->id, sizeof a->id, "action object id");
    r.Position(&a->position, "action object position");
    r.Turn(&a->orientation, "action object orientation");
    for (uint8_t& b : a->state) b = r.Value<uint8_t>("action state");
    for (float& f : a->values) f = r.Value<float>("action values");
    r.Vector(&a->offset, "action offset");
  });
}

void WritePhysicsSaveSection(SaveStream* s, const PhysicsSaveSection& section) {
  if (!s) return;
  for (const PhysicsSaveVehicle& v : section.vehicles) WriteVehicle(s, v);
  // Every list gets its 0 even when it is empty, as the reader finds the next list only by it. A
  // section without records is exactly six zero bytes.
  WriteByte(s, 0);
  for (const PhysicsSaveCoupling& c : section.couplings) {
    WriteByte(s, c.tag);
    WriteStd(s, c.vehicle);
    WriteStd(s, c.partner);
  }
  WriteByte(s, 0);
  for (const PhysicsSaveBale& b : section.roundBales) {
    WriteByte(s, b.tag);
    WritePlaced(s, b.file, b.position, b.orientation);
    WriteFloat(s, b.fWrapProgress);
  }
  WriteByte(s, 0);
  for (const PhysicsSaveBale& b : section.squareBales) {
    WriteByte(s, b.tag);
    WritePlaced(s, b.file, b.position, b.orientation);
  }
  WriteByte(s, 0);
  for (const PhysicsSaveGoods& g : section.goods) {
    WriteByte(s, 1);
    WritePlaced(s, g.file, g.position, g.orientation);
    for (int32_t word : g.nContents) WriteInt(s, word);
    WriteInt(s, g.nTotal);
  }
  WriteByte(s, 0);
  for (const PhysicsSaveAction& a : section.actions) {
    WriteByte(s, 1);
    WriteBytes(s, &a.id, sizeof a.id);
    WriteVector3(s, a.position);
    WriteOrientation(s, &a.orientation);
    for (uint8_t b : a.state) WriteByte(s, b);
    for (float f : a.values) WriteFloat(s, f);
    WriteVector3(s, a.offset);
  }
  WriteByte(s, 0);
}

void CollectPhysicsSaveSection(PhysicsSaveSection* section) {
  *section = PhysicsSaveSection{};
  // Gathered before the loose objects are walked, because an object may come up in that walk
  // earlier than the vehicle that holds it.
  const std::bitset<MAX_OBJECTS> held = HeldObjects();
  auto isHeld = [&held](const StrObject& o) { return held.test(static_cast<size_t>(o.nSlot)); };
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes))
    if (IsSavedVehicle(o)) section->vehicles.push_back(VehicleRecord(o));
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes))
    if (IsSavedVehicle(o)) AddCouplings(o, &section->couplings);
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    // Objects that came from the world file are left out of the bale and goods lists; only those
    // added later are recorded there.
    if (o.type != OBJ_MESH || o.bFromWorldFile) continue;
    const uint8_t tag = o.bGrassHay ? kTagGrassHay : 1;
    if (o.bBale && !isHeld(o))
      section->roundBales.push_back({tag, o.szFileName, o.position, o.orientation, o.fWrapProgress});
    if (o.bSquareBale && !o.bInSlot && !isHeld(o))
      section->squareBales.push_back({tag, o.szFileName, o.position, o.orientation, 0.0f});
    if (o.bContents && !o.bItemInSlot && !o.bInSlot) {
      PhysicsSaveGoods g;
      g.file = o.szFileName;
      g.position = o.position;
      g.orientation = o.orientation;
      std::copy(std::begin(o.nContents), std::end(o.nContents), g.nContents);
      g.nTotal = o.nContentsTotal;
      section->goods.push_back(g);
    }
  }
  for (StrObject& o : Engine.UsedObjects())
    if (o.pActionParams) section->actions.push_back(ActionRecord(o));
  // Marks the collected section as complete, the same number a full read ends with.
  section->nListsEnded = 6;
}

// The world's lower corner moved outward by the margin on all three axes, so an object slightly
// outside the world can still be loaded. SavedPositionMax does the same at the upper corner.
math::Float3 EPhysics::SavedPositionMin() const {
  return m_vWorldMin - math::Float3{kSavedPositionMargin, kSavedPositionMargin, kSavedPositionMargin};
}

math::Float3 EPhysics::SavedPositionMax() const {
  return m_vWorldMax + math::Float3{kSavedPositionMargin, kSavedPositionMargin, kSavedPositionMargin};
}

bool CheckPhysicsSaveSection(SaveStream* stream) {
  PhysicsSaveSection section;
  ReadPhysicsSaveSection(stream, &section);
  // Reads into a section of its own and leaves the world untouched. All three signs are needed,
  // since a stream that runs out between records sets no damage. The null test must stand before
  // ShortRead().
  return !section.bDamaged && section.nListsEnded == 6 && stream && !stream->ShortRead();
}

void EPhysics::Save(SaveStream* stream) {
  if (!stream) return;
  PhysicsSaveSection section;
  CollectPhysicsSaveSection(&section);
  WritePhysicsSaveSection(stream, section);
}

void EPhysics::Load(SaveStream* stream) {
  if (!stream) return;
  PhysicsSaveSection section;
  ReadPhysicsSaveSection(stream, &section);
  if (section.bDamaged)
    Console.Printf("ERROR in the physics save: %s; the rest of the section is not loaded", section.szDamage.c_str());
  // Runs after damage too, with the whole records read before it. If the third round bale is
  // damaged, the vehicles, the couplings and two bales are still applied, and later lists are
  // empty.
  SectionLoader().Run(section);
}
