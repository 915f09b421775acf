// The vehicle scripts: the search of "scripts\vehicles" in "GameData", the
// reader of one script and its keyword table.
//
// A script is keyword-per-line text (at most 512 characters a line, text
// keys expanded). A "Vehicle" line starts a record; every later line of the
// file whose first word (any case) is a keyword fills that record. Word n is
// the n-th word after the keyword, a missing word reads as empty, numbers
// are read by their prefix (a non-number is 0) and texts are cut to their
// fields.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/world_mgr.h"
#include "physics/physics.h"

namespace {

// The longest script line that is read. Both line buffers are declared one larger for the
// terminating zero, so a change here resizes them together.
constexpr size_t kScriptLine = 512;
// Pi / 180: a script's 90 becomes about 1.5708 radians. Just the "rotate" line and the door's
// rotation go through it; values such as rotate_cmd0_angle or the 3P_Lift_Angle pair are stored as
// written.
constexpr float kDegrees = 0.01745329f;  // script angles are degrees

// A borrowed view of one line: it keeps the pointer and no copy, so it must not outlive the
// reader's buffer. Each accessor splits the line afresh, and a rule may therefore ask for words in
// any order or more than once.
class ScriptLine {
 public:
  explicit ScriptLine(const char* text) : m_pText(text) {}
  std::string Word(int n) const { return GetWord(m_pText, n); }  // 0 is the keyword
  // For values that may hold several words, such as the vehicle's name, where Word(1) would keep
  // just the first of them.
  std::string Rest() const { return GetLineValue(m_pText); }
  float Float(int n) const { return ReadFloat(Word(n)); }
  int32_t Int(int n) const { return ReadInt(Word(n)); }
  // Tells a missing word from a written 0, which Int and Float cannot: both read as 0. Rules that
  // must leave a default alone when the word is missing ask this first.
  bool Given(int n) const { return !Word(n).empty(); }

 private:
  const char* m_pText;
};

using D = VehicleDsc;
using L = const ScriptLine&;

// The size is deduced from the array, so the limit follows the field when its declaration changes.
// N - 1 leaves room for the terminating zero: a field of 64 takes 63 characters.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  CopyLeft(field, text.c_str(), N - 1);
}

// Script values that stand for "not given" become 1.0.
float OneBelowHundredth(float v) { return v < 0.01f ? 1.0f : v; }
float OneUpToHundredth(float v) { return v <= 0.01f ? 1.0f : v; }
float OneWithinHundredth(float v) { return std::fabs(v) < 0.01f ? 1.0f : v; }
float OneUpToHundredthAnySign(float v) { return std::fabs(v) <= 0.01f ? 1.0f : v; }

// A script's 1-based attachment or wheel number as an index; the smallest
// int stays as it is, where subtracting would overflow.
int32_t FromOneBased(int32_t n) { return n == INT32_MIN ? n : n - 1; }

// The entry a line of a counted list fills, counted in; -1 when it is full.
int Take(uint32_t& count, uint32_t capacity) {
  // The old count is the index and the raised one is stored: at count 0 the caller gets 0 and the
  // list then holds 1. At capacity the count stays put, so further lines are dropped and the first
  // entries are kept.
  return count < capacity ? static_cast<int>(count++) : -1;
}

// The index of the word's first letter in `letters` (upper-cased first when
// asked); -1 when it is none of them.
int LetterIndex(const std::string& word, const char* letters, bool upperCase) {
  // Just the first letter decides, so longer words work too: "right" in "rfu" gives 0. Without
  // upperCase the match is exact, and "Right" gives -1 there.
  if (word.empty()) return -1;
  const char c = upperCase ? ToUpperChar(word[0]) : word[0];
  const char* found = std::strchr(letters, c);
  // strchr also finds the terminating zero of `letters`, so a zero character would yield the
  // string's length as an index; the test of c rules that out.
  return found && c ? static_cast<int>(found - letters) : -1;
}

// --- the rules of one field ---

template <auto F>
void Flag(D& d, L) {
  // The keyword alone sets the flag and the rest of the line is not looked at, so "Used 0" sets it
  // as well. No script line takes such a flag back; it goes with the defaults of the next record.
  d.*F = 1;
}
template <auto F>
void Rest(D& d, L l) {
  Put(d.*F, l.Rest());
}
template <auto F>
void Word1(D& d, L l) {
  Put(d.*F, l.Word(1));
}
// These direct number rules store whatever was read. A keyword without its number therefore
// replaces the default with 0 instead of leaving it.
template <auto F>
void Float1(D& d, L l) {
  d.*F = l.Float(1);
}
template <auto F>
void Int1(D& d, L l) {
  d.*F = l.Int(1);
}
template <auto F>
void CargoMultiplier(D& d, L l) {
  // A missing or negative number ends at 0.1, not at 1.0, and 25 ends at 10, so the stored
  // multiplier can never be zero.
  d.*F = std::clamp(l.Float(1), 0.1f, 10.0f);
}
template <auto F>
void Point(D& d, L l) {
  (d.*F)[0] = l.Float(1);
  (d.*F)[1] = l.Float(2);
}
template <auto F>
void Needle(D& d, L l) {
  // The first three words are taken as they are, zero included. The fourth turns to 1.0 when it is
  // missing or within 0.01 of zero, while a negative one such as -1.5 keeps its sign.
  for (int i = 0; i < 3; ++i) (d.*F)[i] = l.Float(i + 1);
  (d.*F)[3] = OneUpToHundredthAnySign(l.Float(4));
}
template <auto F>
void Mirror(D& d, L l) {
  MirrorWords& m = d.*F;
  Put(m.szFirst, l.Word(1));
  Put(m.szSecond, l.Word(2));
  // Set by the keyword itself, also when both words are missing, so a given mirror may still have
  // empty texts.
  m.bGiven = 1;
}
template <auto F>
void TrolleyPart(D& d, L l) {
  Put((d.*F).szMesh, l.Word(1));
  Put((d.*F).szSocket, l.Word(2));
}

// A hitch or hook at the socket of word 1; an empty socket clears it again.
void SetHitch(uint8_t& given, char (&socket)[64], L l, const char* missingMessage) {
  // Copied before it is tested, so an empty word also wipes the socket that an earlier line of the
  // same keyword had set, and flag and text stay in step.
  Put(socket, l.Word(1));
  given = 1;
  if (socket[0]) return;
  // A null message means the missing socket is accepted silently, as for "zaczep_front3p".
  if (missingMessage) Console.Print(missingMessage);
  given = 0;
}
// The message is a third argument, which the table's function type has no place for; the "hak"
// rows therefore wrap this call in a small lambda.
template <auto F>
void Hook(D& d, L l, const char* missingMessage) {
  SetHitch((d.*F).bGiven, (d.*F).szSocket, l, missingMessage);
}

// --- counted lists ---

int AddWheel(D& d, L l) {
  // All four wheel keywords fill this one list, so a wheel's index is its place among all wheel
  // lines of the record, whatever their kind. The index is returned for the caller to mark the
  // kind.
  const int i = Take(d.dwWheels, kMaxVehicleWheels);
  if (i < 0) return -1;
  Put(d.szWheelMesh[i], l.Word(1));
  Put(d.szWheelSocket[i], l.Word(2));
  // A missing, tiny or negative scale becomes 1.0, so a wheel line with just mesh and socket gives
  // a wheel of normal size.
  d.fWheelScale[i] = OneBelowHundredth(l.Float(3));
  return i;
}

template <auto F>
void SplashSound(D& d, L l) {
  // Each of the three splash keywords has its own list with its own count, so filling one takes no
  // room from the others.
  SplashSounds& list = d.*F;
  const int i = Take(list.dwCount, kMaxSplashSounds);
  if (i < 0) return;
  Put(list.szSound[i], l.Word(1));
  list.fPause[i] = l.Float(2);
}

template <auto F, auto Count>
void Motion(D& d, L l) {
  // The count is a separate member of the record and must be the one that belongs to F, since the
  // capacity check rests on it. The two integers are stored as written, with no shift to an index;
  // a missing third value becomes 1.0 and a negative one is kept.
  const int i = Take(d.*Count, kMaxVehicleMotions);
  if (i < 0) return;
  (d.*F)[i] = {l.Int(1), l.Int(2), OneWithinHundredth(l.Float(3))};
}

// A light at the socket of word 1 with the integer of word `valueWord`.
template <auto Sockets, auto Values, auto Count>
int Light(D& d, L l, int valueWord) {
  // The word of the integer varies because a front light has a flag in word 2 and its integer in
  // word 3, while rear and reversing lights have the integer in word 2.
  const int i = Take(d.*Count, kMaxVehicleSlots);
  if (i < 0) return -1;
  // The integer stored beside the socket is still the script's 1-based attachment number.
  // LampObject takes 1 off when a lamp is lit: 3 means hAttachments[2], and 0, also the result of
  // a missing word, means the vehicle itself. Shifting it here would move each lamp by one
  // attachment.
  Put((d.*Sockets)[i], l.Word(1));
  (d.*Values)[i] = l.Int(valueWord);
  return i;
}

// --- attachment slots ---

// An attachment line: the slot of the current count takes the mesh of word 1
// at the socket of word 2, then what the keyword adds; nothing once 32 exist.
template <typename Extra>
void Attachment(D& d, L l, Extra extra) {
  // Tested before anything is written, because slot 32 would lie past the per-slot arrays. The
  // whole line is then dropped, including what the keyword would have added.
  if (d.dwAttachments >= kMaxVehicleSlots) return;
  const int32_t slot = static_cast<int32_t>(d.dwAttachments);
  // Held by value, yet the writes through it have to land in the record: a slot is a set of
  // references into the record's arrays, not a copy of them.
  AttachmentSlot s = d.Attachment(d.dwAttachments);
  Put(s.szMesh, l.Word(1));
  Put(s.szSocket, l.Word(2));
  extra(s, slot);
  // Raised last, so `slot` and the count agree while `extra` runs. From here on modifier lines
  // address the next slot: "wobbly", "attachment", "wobbly" marks slot 0, fills slot 0, then marks
  // slot 1.
  ++d.dwAttachments;
}
// The script counts attachments from 1.
void ParentFromWord3(AttachmentSlot& s, L l) {
  // 1 becomes index 0 and a written 0 becomes -1. Without the test a missing word would read as 0
  // and overwrite the default parent with -1.
  if (l.Given(3)) s.iParent = FromOneBased(l.Int(3));
}
// Attachment lines that set the slot's entry of a per-slot flag array, with
// or without a parent from word 3.
template <auto Flags>
void AttachmentWithParent(D& d, L l) {
  Attachment(d, l, [&](AttachmentSlot& s, int32_t slot) {
    (d.*Flags)[slot] = 1;
    ParentFromWord3(s, l);
  });
}
// Unlike the rule above this one doesn't read word 3, so a parent written on such a line has no
// effect and the slot keeps its default one.
template <auto Flags>
void FlaggedAttachment(D& d, L l) {
  Attachment(d, l, [&](AttachmentSlot&, int32_t slot) { (d.*Flags)[slot] = 1; });
}
template <auto Index, auto Values>
void AnimFxAttachment(D& d, L l) {
  Attachment(d, l, [&](AttachmentSlot& s, int32_t slot) {
    // The record has room for one such attachment. A second line of the keyword still makes its
    // own slot, but takes over this index and the three values, so the last one counts.
    d.*Index = slot;
    (d.*Values)[0] = OneUpToHundredth(l.Float(4));
    (d.*Values)[1] = OneUpToHundredth(l.Float(5));
    (d.*Values)[2] = OneWithinHundredth(l.Float(6));
    ParentFromWord3(s, l);
  });
}

// A modifier writes into the slot the next attachment line fills; nothing
// once 32 attachments exist.
template <typename Change>
void NextSlot(D& d, Change change) {
  // The count is not raised, so several modifiers gather in the same slot until an attachment line
  // claims it. The order in the script matters: a modifier belongs before its attachment, and one
  // written after the last attachment stays in a slot that is never counted in.
  if (d.dwAttachments < kMaxVehicleSlots) change(d.Attachment(d.dwAttachments));
}
template <auto Flags>
void SlotFlag(D& d, L) {
  NextSlot(d, [&](AttachmentSlot) { (d.*Flags)[d.dwAttachments] = 1; });
}
// The next slot's index into a field of the record.
template <auto F>
void SlotIndex(D& d, L) {
  // One index for the whole record: when the keyword comes twice, the later slot replaces the
  // earlier.
  NextSlot(d, [&](AttachmentSlot) { d.*F = static_cast<int32_t>(d.dwAttachments); });
}
template <auto F>
void TrailerPath(D& d, L) {
  NextSlot(d, [&](AttachmentSlot) {
    d.*F = static_cast<int32_t>(d.dwAttachments);
    // Shared by the left and the right path: either keyword sets it, so it does not prove that
    // both indices were given.
    d.bTrailerPathGiven = 1;
  });
}
// The same for the next attachment wheel.
template <auto Flags>
void AttachmentWheelFlag(D& d, L) {
  // Goes by the count of attachment wheels, not of attachments: "reverse" acts on the next
  // "attachment_wheel" line, however many "attachment" lines stand between them.
  if (d.dwAttachmentWheels < kMaxVehicleSlots) (d.*Flags)[d.dwAttachmentWheels] = 1;
}

// "X", "Y" or "Z" (any case) as 0, 1, 2; any other word leaves the axis.
void AxisXYZ(int32_t& axis, const std::string& word) {
  // Only the first letter is looked at, so "yaw" also gives 1.
  if (int i = LetterIndex(word, "XYZ", true); i >= 0) axis = i;
}

// Fills the rotation of the next slot from an axis, a condition, a rate and up to three named
// additions. A wrong word is logged and the rest of the line is still read, so one bad word does
// not lose the others.
void Rotate(D& d, L l) {
  // The position in the list is the number that gets stored: forward 0, right 1, up 2. The closing
  // nullptr ends the search, so new words go before it, and reordering changes what is stored.
  static const char* const kAxes[] = {"forward", "right", "up", nullptr};
  // Stored by position as well, from enable 0 to clutch 7.
  static const char* const kConditions[] = {"enable", "rpm",       "speed", "turn", "gas",
                                            "brake",  "direction", "clutch", nullptr};
  NextSlot(d, [&](AttachmentSlot s) {
    RotateParams& r = s.rotate;
    // An unknown axis word leaves the axis at what the slot already had. The number in the message
    // is the slot's index from 0, whereas scripts count attachments from 1.
    if (int i = FindStringInList(l.Word(1).c_str(), kAxes); i >= 0)
      r.axis = i;
    else
      Console.Printf("%s - rotate attachment param with WRONG axle for attachment %u", d.szName, d.dwAttachments);
    if (int i = FindStringInList(l.Word(2).c_str(), kConditions); i >= 0) {
      r.condition = i;
      // Set only together with a known condition, so a line with a wrong one does not switch the
      // rotation on, though its axis and rate are still stored.
      r.bEnabled = 1;
    } else {
      Console.Printf("%s - rotate attachment param with WRONG condition for attachment %u", d.szName,
                     d.dwAttachments);
    }
    r.rate = l.Float(3) * kDegrees;
    // The additions come as pairs of name and degrees in words 4-5, 6-7 and 8-9. With "add_rot_up
    // 90" in words 4 and 5, add_rot_up becomes about 1.5708 and the empty word 6 ends the loop.
    for (int word = 4; word <= 8; word += 2) {
      const std::string add = l.Word(word);
      if (add.empty()) break;
      const float value = l.Float(word + 1) * kDegrees;
      // A name that is none of the three is passed over without a message, and the next pair is
      // still read.
      if (CompareNoCase(add.c_str(), "add_rot_forward") == 0) r.add_rot_forward = value;
      if (CompareNoCase(add.c_str(), "add_rot_right") == 0) r.add_rot_right = value;
      if (CompareNoCase(add.c_str(), "add_rot_up") == 0) r.add_rot_up = value;
    }
  });
}

// Words 1 and 2 always overwrite their fields, while the axis and words 4 and 5 replace the
// defaults only when they carry something usable.
void RotateCmd4(D& d, L l) {
  NextSlot(d, [&](AttachmentSlot s) {
    s.rotate_cmd4_first = l.Float(1);
    s.rotate_cmd4_second = l.Float(2);
    const std::string axis = l.Word(3);
    // The axis may be a number or a letter. A nonzero number is stored unchanged; 0 and a missing
    // word both read as 0 and leave the default.
    if (int32_t number = ReadInt(axis)) s.rotate_cmd4_axis = number;
    // The letters count the other way round from AxisXYZ: Z is 0, Y is 1 and X is 2. Sharing that
    // helper here would swap X and Z.
    if (int i = LetterIndex(axis, "ZYX", true); i >= 0) s.rotate_cmd4_axis = i;
    if (float v = l.Float(4); v != 0.0f) s.rotate_cmd4_fourth = v;
    if (float v = l.Float(5); v != 0.0f) s.rotate_cmd4_fifth = v;
    // One flag for the whole record, so it tells that some slot has the command, not which one.
    d.bRotateCmd4Given = 1;
  });
}

// --- the keyword table ---

struct VehicleKeyword {
  // Looked up through NoCaseKey, so the mixed upper and lower case in the table has no effect on
  // which lines match.
  const char* keyword;
  void (*apply)(D& d, L l);
};

// In the order lines are compared with them. No two keywords are equal
// without regard to case, so a line matches one rule at most. The first,
// "Vehicle", also starts a record (ReadVehicleScript).
const VehicleKeyword kVehicleKeywords[] = {
    {"Vehicle", Rest<&D::szName>},
    {"prefab", Word1<&D::prefab>},
    {"tag", Rest<&D::tag>},
    {"tag_short", Rest<&D::tag_short>},
    {"Desc1", Rest<&D::Desc1>},
    {"Desc2", Rest<&D::Desc2>},
    {"Color",
     [](D& d, L l) {
       // Each part is held to 0..1, and a missing one is 0: "Color 1" gives {1, 0, 0}. The colour
       // of "vehicle_light" is written on a scale of 255 instead.
       for (int i = 0; i < 3; ++i) d.Color[i] = std::clamp(l.Float(i + 1), 0.0f, 1.0f);
       d.bColorGiven = 1;
     }},
    {"working_width", Float1<&D::working_width>},
    {"engine_start_sound", Word1<&D::engine_start_sound>},
    {"engine_stop_sound", Word1<&D::engine_stop_sound>},
    {"engine_sound", Word1<&D::engine_sound>},
    {"engine_frequency_base", Int1<&D::engine_frequency_base>},
    {"engine_frequency_change", Int1<&D::engine_frequency_change>},
    {"engine_frequency_add_during_wheel_spin", Int1<&D::engine_frequency_add_during_wheel_spin>},
    {"engine_sound2", Word1<&D::engine_sound2>},
    {"engine_frequency_base2", Int1<&D::engine_frequency_base2>},
    {"engine_frequency_change2", Int1<&D::engine_frequency_change2>},
    {"mirror_left", Mirror<&D::mirror_left>},
    {"mirror_right", Mirror<&D::mirror_right>},
    {"mirror_cam", Mirror<&D::mirror_cam>},
    {"icon", Word1<&D::icon>},
    {"width", Float1<&D::width>},
    {"max_vel", Float1<&D::max_vel>},
    {"BHP", Float1<&D::BHP>},
    {"Tank", Float1<&D::Tank>},
    {"Price", Float1<&D::Price>},
    {"Used", Flag<&D::Used>},
    {"dont_destroy_crops", Flag<&D::dont_destroy_crops>},
    {"suitable_for",
     [](D& d, L l) {
       for (int word = 1; word <= 31; ++word) {
         // Needed because a missing word reads as 0, which is a valid kind: without it every such
         // line would mark kind 0.
         if (!l.Given(word)) continue;
         const int32_t kind = l.Int(word);
         // Keeps the index inside the ten entries. "suitable_for 2 12 5" marks 2 and 5 and passes
         // over 12. Several lines add up, since nothing is cleared.
         if (kind >= 0 && kind <= 9) d.suitable_for[kind] = 1;
       }
     }},
    {"Auto_Unfold_On_Work", Flag<&D::Auto_Unfold_On_Work>},
    {"soften_suspension", Flag<&D::soften_suspension>},
    {"soften_suspension1", Flag<&D::soften_suspension1>},
    {"heavy_wheels", Flag<&D::heavy_wheels>},
    {"automatic", Flag<&D::automatic>},
    {"car", Flag<&D::car>},
    {"HDS", Flag<&D::HDS>},
    {"CVT",
     [](D& d, L l) {
       // The keyword and its value are kept apart: "CVT 0" sets CVT to 1 and bCVTValue to 0, so
       // code that cares about the value must read the second field.
       d.CVT = 1;
       d.bCVTValue = ReadInt(l.Rest()) != 0;
     }},
    {"old_tractor", Flag<&D::old_tractor>},
    {"old_tractors_can_attach", Flag<&D::old_tractors_can_attach>},
    {"invisible", Flag<&D::invisible>},
    {"no_camera_1", Flag<&D::no_camera_1>},
    {"heder_V2",
     [](D& d, L l) {
       // Set whether or not word 1 follows, so the text may be empty although the flag is on.
       // "heder_V3" works the same way.
       d.heder_V2 = 1;
       Put(d.szHederV2, l.Word(1));
     }},
    {"heder_V3",
     [](D& d, L l) {
       d.heder_V3 = 1;
       Put(d.szHederV3, l.Word(1));
     }},
    {"PTO", Word1<&D::PTO>},
    {"1st_season", Flag<&D::_1st_season>},
    {"manual",
     [](D& d, L l) {
       // Both entries are written each time; with one number the second becomes 0.
       d.manual[0] = l.Int(1);
       d.manual[1] = l.Int(2);
     }},
    {"trolley_classic", Flag<&D::trolley_classic>},
    {"trolley_side", Flag<&D::trolley_side>},
    {"trolley_other_side", Flag<&D::trolley_other_side>},
    {"frontloader_limited", Flag<&D::frontloader_limited>},
    {"movable_ext", Flag<&D::movable_ext>},
    {"frontloader_manure",
     [](D& d, L l) {
       d.frontloader_manure = 1;
       Put(d.szManureForkMesh, l.Word(1));
     }},
    {"working_FX",
     [](D& d, L l) {
       const int i = Take(d.dwWorkingFx, kMaxVehicleSlots);
       if (i < 0) return;
       Put(d.szWorkingFxName[i], l.Word(1));
       Put(d.szWorkingFxSocket[i], l.Word(2));
       // A missing number or a 0 leaves the default in place, unlike the flag and the value after
       // it, which are written for each entry.
       if (int32_t number = l.Int(3)) d.iWorkingFxNumber[i] = number;
       d.bWorkingFxFlag[i] = l.Int(4) != 0;
       Put(d.szWorkingFxText[i], l.Word(5));
       d.fWorkingFxValue[i] = OneBelowHundredth(l.Float(6));
     }},
    {"move_on_operate", Motion<&D::move_on_operate, &D::dwMoveOnOperate>},
    {"move_on_unload", Motion<&D::move_on_unload, &D::dwMoveOnUnload>},
    {"track", Motion<&D::track, &D::dwTracks>},
    {"lift_hydraulics", Word1<&D::lift_hydraulics>},
    {"vehicle_light",
     [](D& d, L l) {
       const int i = Take(d.dwLights, kMaxVehicleLights);
       if (i < 0) return;
       Put(d.szLightSocket[i], l.Word(1));
       d.fLightValueA[i] = l.Float(2);
       d.fLightValueB[i] = l.Float(3);
       // Words 4 to 6 are divided by 255, so 51 becomes 0.2. The result is not clamped: 510 gives
       // 2.0.
       for (int c = 0; c < 3; ++c) d.fLightColor[i][c] = l.Float(4 + c) / 255.0f;
     }},
    {"trolley_hook", TrolleyPart<&D::trolley_hook>},
    {"trolley_gate", TrolleyPart<&D::trolley_gate>},
    {"trolley_piston_hook", TrolleyPart<&D::trolley_piston_hook>},
    {"trolley_piston_gate", TrolleyPart<&D::trolley_piston_gate>},
    {"trolley_piston1",
     [](D& d, L l) {
       // The four piston keywords write fixed places, not a counted list, so their order in the
       // script is free and a repeated one replaces its mesh. The socket is read from this line
       // alone.
       Put(d.szTrolleyPistonMesh[0], l.Word(1));
       Put(d.szTrolleyPistonSocket, l.Word(2));
     }},
    {"trolley_piston2", [](D& d, L l) { Put(d.szTrolleyPistonMesh[1], l.Word(1)); }},
    {"trolley_piston3", [](D& d, L l) { Put(d.szTrolleyPistonMesh[2], l.Word(1)); }},
    {"trolley_piston4", [](D& d, L l) { Put(d.szTrolleyPistonMesh[3], l.Word(1)); }},
    {"piston",
     [](D& d, L l) {
       const int i = Take(d.dwPistons, kMaxVehiclePistons);
       if (i < 0) return;
       Put(d.szPistonMesh[i], l.Word(1));
       // Source and target numbers are stored as the script has them, not turned into indices as
       // an attachment's parent is.
       d.iPistonSource[i] = l.Int(2);
       Put(d.szPistonSourceSocket[i], l.Word(3));
       d.iPistonTarget[i] = l.Int(4);
       Put(d.szPistonTargetSocket[i], l.Word(5));
       // r, f and u become 1, 2 and 3. The letter must be lower case; any other word leaves the
       // axis as it was.
       if (int axis = LetterIndex(l.Word(6), "rfu", false); axis >= 0) d.iPistonAxis[i] = axis + 1;
     }},
    {"klasa", [](D& d, L l) { d.klasa = std::clamp(l.Int(1), 0, 3); }},
    {"rake", Flag<&D::rake>},
    {"kombajn", Flag<&D::kombajn>},
    {"kombajn_id", Int1<&D::kombajn_id>},
    {"traktor", Flag<&D::traktor>},
    {"bush_harvester", Flag<&D::bush_harvester>},
    {"tree_platform", Flag<&D::tree_platform>},
    {"dromader", Flag<&D::dromader>},
    {"attachment_wheels_work_on_cmd3", Flag<&D::attachment_wheels_work_on_cmd3>},
    {"heder", Flag<&D::heder>},
    {"corn", Flag<&D::corn>},
    {"standard_heder", Flag<&D::standard_heder>},
    {"special1", Flag<&D::special1>},
    {"przyczepa", Flag<&D::przyczepa>},
    {"prasa", Flag<&D::prasa>},
    {"samozbierajaca", Flag<&D::samozbierajaca>},
    {"kostkujaca",
     [](D& d, L l) {
       d.kostkujaca = 1;
       Put(d.szKostkujacaMesh, l.Word(1));
     }},
    {"plug", Flag<&D::plug>},
    {"bale_wrapper", Flag<&D::bale_wrapper>},
    {"side_bale_wrapper", Flag<&D::side_bale_wrapper>},
    {"kultywator", Flag<&D::kultywator>},
    {"sadzarka", Flag<&D::sadzarka>},
    {"siewnik",
     [](D& d, L) {
       d.siewnik = 1;
       // Supplies a capacity only when none of at least 1 has been read yet: an earlier
       // "grain_capacity 500" stays 500. A "grain_capacity" line further down overwrites the 1000,
       // whatever its value.
       if (d.grain_capacity < 1.0) d.grain_capacity = 1000.0;
     }},
    {"cultivate_as_well", Flag<&D::cultivate_as_well>},
    {"siewnik_duzy", Flag<&D::siewnik_duzy>},
    {"front_weight", Flag<&D::front_weight>},
    {"kosiarka", Flag<&D::kosiarka>},
    {"tree_cutter", Flag<&D::tree_cutter>},
    {"grain", Flag<&D::grain>},
    {"bale", Flag<&D::bale>},
    {"header_trolley", Flag<&D::header_trolley>},
    {"staly", Flag<&D::staly>},
    {"nawoz", Flag<&D::nawoz>},
    {"dung", Flag<&D::dung>},
    {"plynny", Flag<&D::plynny>},
    {"potatoes_harvester", Flag<&D::potatoes_harvester>},
    {"potatoes_only", Flag<&D::potatoes_only>},
    {"beets_only", Flag<&D::beets_only>},
    {"traffic", Flag<&D::traffic>},
    {"old_car", Flag<&D::old_car>},
    {"no_back_beep", Flag<&D::no_back_beep>},
    {"no_door_sound", Flag<&D::no_door_sound>},
    {"sprayer", Flag<&D::sprayer>},
    {"bez_spryskiwaczy", Flag<&D::bez_spryskiwaczy>},
    {"plant_on_unfold", Flag<&D::plant_on_unfold>},
    {"reverse_fold", Flag<&D::reverse_fold>},
    {"reverse_fold_panel_info", Flag<&D::reverse_fold_panel_info>},
    {"do_not_rotate", Flag<&D::do_not_rotate>},
    {"rotate_plough_on_lift", Flag<&D::rotate_plough_on_lift>},
    {"deviate_plough", Flag<&D::deviate_plough>},
    {"deviate_other_side", Flag<&D::deviate_other_side>},
    {"grain_capacity", [](D& d, L l) { d.grain_capacity = ReadDouble(l.Word(1)); }},
    {"orchard", Flag<&D::orchard>},
    {"sadzi_drzewka", Flag<&D::sadzi_drzewka>},
    {"invert_groove", Flag<&D::invert_groove>},
    {"flat_groove", Flag<&D::flat_groove>},
    {"truck_only", Flag<&D::truck_only>},
    {"force_WOM", Flag<&D::force_WOM>},
    {"loose_3p", Flag<&D::loose_3p>},
    {"mnoznik_napelniania", Float1<&D::mnoznik_napelniania>},
    {"additional_lift_3p_when_up", Float1<&D::additional_lift_3p_when_up>},
    {"additional_lift_3p_when_Down", Float1<&D::additional_lift_3p_when_Down>},
    {"mnoznik_podniesienia_na_3p_gora", Float1<&D::mnoznik_podniesienia_na_3p_gora>},
    {"mnoznik_podniesienia_na_3p_dol", Float1<&D::mnoznik_podniesienia_na_3p_dol>},
    {"mnoznik_kata_na_3p_gora", Float1<&D::mnoznik_kata_na_3p_gora>},
    {"mnoznik_kata_na_3p_dol", Float1<&D::mnoznik_kata_na_3p_dol>},
    {"panel", Rest<&D::panel>},
    {"wskazowka_obrotow", Needle<&D::wskazowka_obrotow>},
    {"wskazowka_predkosc", Needle<&D::wskazowka_predkosc>},
    {"wskazowka_temp", Point<&D::wskazowka_temp>},
    {"wskazowka_paliwo", Point<&D::wskazowka_paliwo>},
    {"napis_obroty", Point<&D::napis_obroty>},
    {"napis_predkosc", Point<&D::napis_predkosc>},
    {"napis_bieg0", Point<&D::napis_bieg0>},
    {"napis_bieg1", Point<&D::napis_bieg1>},
    {"napis_czas", Point<&D::napis_czas>},
    {"napis_przebieg0", Point<&D::napis_przebieg0>},
    {"napis_przebieg1", Point<&D::napis_przebieg1>},
    {"napis_roboczogodziny", Point<&D::napis_roboczogodziny>},
    {"ikona_heder_wlaczony", Point<&D::ikona_heder_wlaczony>},
    {"ikona_swiatla", Point<&D::ikona_swiatla>},
    {"ikona_heder_podniesiony", Point<&D::ikona_heder_podniesiony>},
    {"ikona_max_temp", Point<&D::ikona_max_temp>},
    {"ikona_3P", Point<&D::ikona_3P>},
    {"ikona_WOM", Point<&D::ikona_WOM>},
    {"graf_wypelnienie", Point<&D::graf_wypelnienie>},
    {"graf_pole", Point<&D::graf_pole>},
    {"mnoznik_wzrostu_ladunku", CargoMultiplier<&D::mnoznik_wzrostu_ladunku>},
    {"mnoznik_skali_ladunku", CargoMultiplier<&D::mnoznik_skali_ladunku>},
    {"mnoznik_skali_ladunku_x", CargoMultiplier<&D::mnoznik_skali_ladunku_x>},
    {"UK", Flag<&D::UK>},
    {"FR", Flag<&D::FR>},
    {"DE", Flag<&D::DE>},
    {"US", Flag<&D::US>},
    {"swiatlo_przod",
     [](D& d, L l) {
       // Word 2 decides whether AddForwardLights gives this lamp a projector besides its glowing
       // sprite. The index is tested first because a light past the last place returns -1.
       const int i = Light<&D::szFrontLightSocket, &D::iFrontLightValue, &D::dwFrontLights>(d, l, 3);
       if (i >= 0) d.bFrontLightFlag[i] = l.Int(2) != 0;
     }},
    {"swiatlo_tyl", [](D& d, L l) { Light<&D::szRearLightSocket, &D::iRearLightValue, &D::dwRearLights>(d, l, 2); }},
    {"swiatlo_cofania",
     [](D& d, L l) {
       Light<&D::szReversingLightSocket, &D::iReversingLightValue, &D::dwReversingLights>(d, l, 2);
     }},
    {"skala_kierowcy", Float1<&D::skala_kierowcy>},
    {"korekcja_kierownicy", Float1<&D::korekcja_kierownicy>},
    {"mnoznik_obrotu_kierownicy", Float1<&D::mnoznik_obrotu_kierownicy>},
    {"Mass", [](D& d, L l) { d.Mass = l.Float(1) * 0.2f; }},
    {"Stiffness", Float1<&D::Stiffness>},
    {"player_can_drive", Flag<&D::player_can_drive>},
    {"reverse_wheels", Flag<&D::reverse_wheels>},
    {"mnoznik_fizyki_x", Float1<&D::mnoznik_fizyki_x>},
    {"mnoznik_fizyki_y", Float1<&D::mnoznik_fizyki_y>},
    {"mnoznik_fizyki_z", Float1<&D::mnoznik_fizyki_z>},
    {"przesuniecie_fizyki_gora", Float1<&D::przesuniecie_fizyki_gora>},
    {"przesuniecie_fizyki_prawo", Float1<&D::przesuniecie_fizyki_prawo>},
    {"przesuniecie_fizyki_przod", Float1<&D::przesuniecie_fizyki_przod>},
    {"steering_wheel",
     [](D& d, L l) {
       Put(d.steering_wheel.szMesh, l.Word(1));
       Put(d.steering_wheel.szSocket, l.Word(2));
       // The message is all that happens: the empty text stays in the record and the script is
       // read on. The name it prints is known by now, since the "Vehicle" line that opens a record
       // also fills szName.
       if (!d.steering_wheel.szMesh[0]) Console.Printf("ERROR: Unidentified steering wheel %s", d.szName);
       if (!d.steering_wheel.szSocket[0]) Console.Printf("ERROR: Unidentified steering wheel socket %s", d.szName);
     }},
    {"rotate", Rotate},
    {"furrows_attachment", Int1<&D::furrows_attachment>},
    {"hide_if_empty", SlotFlag<&D::hide_if_empty>},
    {"rake_rotor",
     [](D& d, L l) {
       NextSlot(d, [&](AttachmentSlot s) {
         // Belongs to the next attachment line, like the other slot modifiers; a missing speed is
         // stored as 0.
         s.bRakeRotor = 1;
         s.fRakeRotorSpeed = l.Float(1);
         Put(s.szRakeRotorSocket, l.Word(2));
       });
     }},
    {"wrapper_lift", SlotIndex<&D::wrapper_lift>},
    {"wrapper_backlift", SlotIndex<&D::wrapper_backlift>},
    {"wrapper_elevator", SlotIndex<&D::wrapper_elevator>},
    {"wrapper_wrapper", SlotIndex<&D::wrapper_wrapper>},
    {"wrapper_stretch", SlotIndex<&D::wrapper_stretch>},
    {"wobbly", SlotFlag<&D::wobbly>},
    {"3P_Lift_Angle",
     [](D& d, L l) {
       NextSlot(d, [&](AttachmentSlot s) {
         s._3P_Lift_Angle_first = l.Float(1);
         s._3P_Lift_Angle_second = l.Float(2);
       });
     }},
    {"reverse", AttachmentWheelFlag<&D::reverse>},
    {"always_rotate", AttachmentWheelFlag<&D::always_rotate>},
    {"rotate_on_work", AttachmentWheelFlag<&D::rotate_on_work>},
    {"rotate_on_3p_down", AttachmentWheelFlag<&D::rotate_on_3p_down>},
    {"additional_rotation_f",
     [](D& d, L l) {
       // The bound is tested here because the count itself is the index, and at 32 wheels it would
       // point past the array.
       if (d.dwAttachmentWheels < kMaxVehicleSlots) d.additional_rotation_f[d.dwAttachmentWheels] = l.Float(1);
     }},
    {"spill_grain_fx",
     [](D& d, L l) {
       Put(d.szSpillGrainFx, l.Word(1));
       Put(d.szSpillGrainSocket, l.Word(2));
       // Stored as written and 0 when missing, without the shift that FromOneBased gives a parent,
       // so the two kinds of number must not be mixed up.
       d.iSpillGrainAttachment = l.Int(3);
     }},
    {"Rotate_Y", AttachmentWheelFlag<&D::Rotate_Y>},
    {"frontloader", SlotFlag<&D::frontloader>},
    {"frontloader_base", SlotFlag<&D::frontloader_base>},
    {"frontloader_ext", SlotFlag<&D::frontloader_ext>},
    {"static_rotation", SlotFlag<&D::static_rotation>},
    {"attachment_wheel",
     [](D& d, L l) {
       // The count rises at once, unlike for attachments, so everything below must use i;
       // dwAttachmentWheels already means the next wheel.
       const int i = Take(d.dwAttachmentWheels, kMaxVehicleSlots);
       if (i < 0) return;
       Put(d.szAttachmentWheelMesh[i], l.Word(1));
       Put(d.szAttachmentWheelSocket[i], l.Word(2));
       // The script counts wheels from 1: 3 becomes index 2. A missing word keeps the default
       // instead of turning into -1.
       if (l.Given(3)) d.iAttachmentWheelWheel[i] = FromOneBased(l.Int(3));
       // A scale that is missing, negative or up to 0.001 keeps the default. The fifth value is
       // judged by its magnitude, so -0.5 is taken and 0.005 is not.
       if (float scale = l.Float(4); scale > 0.001f) d.fAttachmentWheelScale[i] = scale;
       if (float fifth = l.Float(5); std::fabs(fifth) > 0.01f) d.fAttachmentWheelFifth[i] = fifth;
     }},
    {"attachment", [](D& d, L l) { Attachment(d, l, [&](AttachmentSlot& s, int32_t) { ParentFromWord3(s, l); }); }},
    {"attachment_physics", AttachmentWithParent<&D::bPhysics>},
    {"attachment_physics_full",
     [](D& d, L l) {
       // Full physics sets the plain physics flag too, so code that tests bPhysics alone also
       // finds these slots. Word 3 is not read as a parent here.
       Attachment(d, l, [](AttachmentSlot& s, int32_t) { s.bPhysics = s.bPhysicsFull = 1; });
     }},
    {"attachment_stabilny", FlaggedAttachment<&D::bStable>},
    {"attachment_zboze", AttachmentWithParent<&D::bZboze>},
    {"attachment_mudguard", AttachmentWithParent<&D::bMudguard>},
    {"attachment_trolley",
     [](D& d, L l) {
       Attachment(d, l, [&](AttachmentSlot&, int32_t slot) {
         // -1 stands for no trolley yet. A second one is reported and then replaces the first as
         // the record's trolley, while both keep their attachment slots.
         if (d.iTrolleyAttachment != -1)
           Console.Printf("ERROR - attachment trolley defined more than once for %s", d.szName);
         d.iTrolleyAttachment = slot;
       });
     }},
    {"attachment_atomizer", FlaggedAttachment<&D::bAtomizer>},
    {"attachment_stopka",
     [](D& d, L l) {
       Attachment(d, l, [&](AttachmentSlot& s, int32_t) {
         s.bStand = 1;
         // Words 3 and 4 are values here, so such an attachment cannot name a parent.
         s.fStandValue3 = l.Float(3);
         s.fStandValue4 = l.Float(4);
       });
     }},
    {"attachment_alarm_lamp", FlaggedAttachment<&D::bAlarmLamp>},
    {"attachment_baler_flap", FlaggedAttachment<&D::bBalerFlap>},
    {"attachment_door",
     [](D& d, L l) {
       Attachment(d, l, [&](AttachmentSlot&, int32_t slot) {
         d.iDoorAttachment = slot;
         // Word 3 names the second door instead of a parent.
         Put(d.szSecondDoor, l.Word(3));
         d.fDoorRotation = l.Float(4) * kDegrees;
         if (!d.szSecondDoor[0]) Console.Printf("NO 2nd door attachment for %s", d.szFileName);
         // The limit is in radians, about 0.06 degrees, and also catches a missing word 4. Both
         // messages only report; the door stays defined.
         if (std::fabs(d.fDoorRotation) <= 0.001f) Console.Printf("Zero door rotation for %s", d.szFileName);
       });
     }},
    {"attachment_front3p",
     [](D& d, L l) { Attachment(d, l, [&](AttachmentSlot&, int32_t slot) { d.iFront3PAttachment = slot; }); }},
    {"attachment_anim_fx", AnimFxAttachment<&D::iAnimFxAttachment, &D::fAnimFxValues>},
    {"attachment_anim_grain_fx", AnimFxAttachment<&D::iAnimGrainFxAttachment, &D::fAnimGrainFxValues>},
    {"attachment_axle",
     [](D& d, L l) { Attachment(d, l, [&](AttachmentSlot&, int32_t slot) { d.iAxleAttachment = slot; }); }},
    {"attachment_crane0", AttachmentWithParent<&D::bCrane0>},
    {"attachment_crane",
     [](D& d, L l) {
       Attachment(d, l, [&](AttachmentSlot& s, int32_t slot) {
         s.bCrane = 1;
         // The slot is marked and also remembered in the record. With several crane lines each
         // keeps its mark and the index names the last; "attachment_crane0" has the mark alone.
         d.iCraneAttachment = slot;
         ParentFromWord3(s, l);
       });
     }},
    {"roller",
     [](D& d, L l) {
       // Rollers are a list of their own: they take no attachment slot, and the slot modifiers
       // before them still wait for the next attachment line.
       const int i = Take(d.dwRollers, kMaxVehicleSlots);
       if (i < 0) return;
       Put(d.szRollerMesh[i], l.Word(1));
       d.iRollerValue[i] = l.Int(2);
       Put(d.szRollerSocket[i], l.Word(3));
     }},
    {"visible_when_attached", SlotFlag<&D::visible_when_attached>},
    {"rotate_on_fill", [](D& d, L l) { NextSlot(d, [&](AttachmentSlot s) { s.rotate_on_fill = l.Float(1); }); }},
    {"add_when_loose", [](D& d, L l) { NextSlot(d, [&](AttachmentSlot) { d.add_when_loose = l.Float(1); }); }},
    {"tpath_left", TrailerPath<&D::tpath_left>},
    {"tpath_right", TrailerPath<&D::tpath_right>},
    {"rotate_cmd0",
     [](D& d, L l) {
       NextSlot(d, [&](AttachmentSlot s) {
         // Kept as written, not converted to radians. The angle is replaced even when missing, the
         // axis only by a word that starts with X, Y or Z.
         s.rotate_cmd0_angle = l.Float(1);
         AxisXYZ(s.rotate_cmd0_axis, l.Word(2));
       });
     }},
    {"rotate_cmd1",
     [](D& d, L l) {
       NextSlot(d, [&](AttachmentSlot s) {
         s.rotate_cmd1_first = l.Float(1);
         s.rotate_cmd1_second = l.Float(2);
       });
     }},
    {"rotate_cmd3",
     [](D& d, L l) {
       NextSlot(d, [&](AttachmentSlot s) {
         s.rotate_cmd3_first = l.Float(1);
         AxisXYZ(s.rotate_cmd3_axis, l.Word(2));
         s.rotate_cmd3_third = l.Float(3);
       });
     }},
    {"rotate_cmd4_fwd",
     [](D& d, L l) {
       NextSlot(d, [&](AttachmentSlot s) {
         s.rotate_cmd4_fwd_first = l.Float(1);
         // 0 cannot be set from a script here: it reads like a missing word and leaves the
         // default. The first value has no such test.
         if (float v = l.Float(2); v != 0.0f) s.rotate_cmd4_fwd_second = v;
         if (float v = l.Float(3); v != 0.0f) s.rotate_cmd4_fwd_third = v;
       });
     }},
    {"lift_cmd4",
     [](D& d, L l) {
       NextSlot(d, [&](AttachmentSlot s) {
         // All three are replaced each time, so a shortened line zeroes the values it leaves out.
         s.lift_cmd4_first = l.Float(1);
         s.lift_cmd4_second = l.Float(2);
         s.lift_cmd4_third = l.Float(3);
       });
     }},
    {"rotate_cmd4", RotateCmd4},
    {"high_3P", Flag<&D::high_3P>},
    {"front_wheel",
     [](D& d, L l) {
       // The test also guards the write: with the wheel list full the index is -1 and the line
       // must be ignored.
       if (int i = AddWheel(d, l); i >= 0) d.bWheelFront[i] = 1;
     }},
    {"rear_wheel",
     [](D& d, L l) {
       if (int i = AddWheel(d, l); i >= 0) d.bWheelRear[i] = 1;
     }},
    {"wheel_invisible",
     [](D& d, L l) {
       // Marks neither front nor rear, so such a wheel keeps the defaults of both flags.
       if (int i = AddWheel(d, l); i >= 0) d.bWheelInvisible[i] = 1;
     }},
    {"wheel",
     [](D& d, L l) {
       // Written out instead of left alone, so a plain wheel counts as not front whatever the
       // default of the flag is.
       if (int i = AddWheel(d, l); i >= 0) d.bWheelFront[i] = 0;
     }},
    {"limited_wheel_turn", Flag<&D::limited_wheel_turn>},
    {"tight_wheel_turn", Flag<&D::tight_wheel_turn>},
    {"slow_vehicle", Flag<&D::slow_vehicle>},
    {"Wheel_Spin_Splash_Sound_Water", SplashSound<&D::Wheel_Spin_Splash_Sound_Water>},
    {"Wheel_Spin_Splash_Sound_Mud", SplashSound<&D::Wheel_Spin_Splash_Sound_Mud>},
    {"Wheel_Splash_Sound_Enter_Water", SplashSound<&D::Wheel_Splash_Sound_Enter_Water>},
    {"working_sound", Word1<&D::working_sound>},
    {"sound_cmd0_on", Word1<&D::sound_cmd0_on>},
    {"sound_cmd0_off", Word1<&D::sound_cmd0_off>},
    {"sound_cmd1_on", Word1<&D::sound_cmd1_on>},
    {"sound_cmd1_off", Word1<&D::sound_cmd1_off>},
    {"sound_cmd2_on", Word1<&D::sound_cmd2_on>},
    {"sound_cmd2_off", Word1<&D::sound_cmd2_off>},
    {"sound_cmd3_on", Word1<&D::sound_cmd3_on>},
    {"sound_cmd3_off", Word1<&D::sound_cmd3_off>},
    {"sound_cmd4_on", Word1<&D::sound_cmd4_on>},
    {"sound_cmd4_off", Word1<&D::sound_cmd4_off>},
    {"Sound_Gear_Up", Word1<&D::Sound_Gear_Up>},
    {"Sound_Gear_Down", Word1<&D::Sound_Gear_Down>},
    {"Sound_Speed_Up", Word1<&D::Sound_Speed_Up>},
    {"Sound_Speed_Down", Word1<&D::Sound_Speed_Down>},
    {"Sound_Direction_Forward", Word1<&D::Sound_Direction_Forward>},
    {"Sound_Direction_Back", Word1<&D::Sound_Direction_Back>},
    {"Driver_Anim_Drive_Left", Word1<&D::Driver_Anim_Drive_Left>},
    {"Driver_Anim_Drive_Right", Word1<&D::Driver_Anim_Drive_Right>},
    {"Driver_Anim_Drive", Word1<&D::Driver_Anim_Drive>},
    {"thill",
     [](D& d, L l) {
       // Missing words are stored as empty texts without a message, unlike for "zaczep" below.
       Put(d.szThillPrefab, l.Word(1));
       Put(d.szThillSocketA, l.Word(2));
       Put(d.szThillSocketB, l.Word(3));
     }},
    {"zaczep",
     [](D& d, L l) {
       Put(d.szZaczepPrefab, l.Word(1));
       Put(d.szZaczepHitchSocket, l.Word(2));
       Put(d.szZaczepTrailerSocket, l.Word(3));
       Put(d.szZaczepTractorSocket, l.Word(4));
       // Each missing word is reported by itself and nothing is undone, so the other three texts
       // remain. There is no "given" flag here as there is in SetHitch; an empty text is the only
       // sign in the record.
       if (!d.szZaczepPrefab[0]) Console.Print("No hitch prefab defined!");
       if (!d.szZaczepHitchSocket[0]) Console.Print("No hitch socket defined!");
       if (!d.szZaczepTrailerSocket[0]) Console.Print("No trailer socket in thill!");
       if (!d.szZaczepTractorSocket[0]) Console.Print("No tractor socket in thill!");
     }},
    {"zaczep3p", [](D& d, L l) { SetHitch(d.zaczep3p, d.szZaczep3PSocket, l, "no hitch 3P socket!"); }},
    {"front3p", Flag<&D::front3p>},
    {"zaczep_front3p", [](D& d, L l) { SetHitch(d.zaczep_front3p, d.szZaczepFront3PSocket, l, nullptr); }},
    {"zaczep_front3p_gora", Word1<&D::zaczep_front3p_gora>},
    {"zaczep_front3p_pto", Word1<&D::zaczep_front3p_pto>},
    {"z3p1", Word1<&D::z3p1>},
    {"z3p2", Word1<&D::z3p2>},
    {"z3p3", Word1<&D::z3p3>},
    {"shaft1", Word1<&D::shaft1>},
    {"shaft2", Word1<&D::shaft2>},
    {"shaft1s", Word1<&D::shaft1s>},
    {"shaft2s", Word1<&D::shaft2s>},
    {"piston1", Word1<&D::piston1>},
    {"piston2", Word1<&D::piston2>},
    {"front_shaft1", Word1<&D::front_shaft1>},
    {"front_shaft2", Word1<&D::front_shaft2>},
    {"front_shaft1s", Word1<&D::front_shaft1s>},
    {"front_shaft2s", Word1<&D::front_shaft2s>},
    {"front_piston1", Word1<&D::front_piston1>},
    {"front_piston2", Word1<&D::front_piston2>},
    {"Wysokosc_Podniesienia3P", Float1<&D::Wysokosc_Podniesienia3P>},
    {"Zaczep3PGora", Word1<&D::Zaczep3PGora>},
    {"Zaczep3Pshaft", Word1<&D::Zaczep3Pshaft>},
    {"Zaczep_do_hak_gorny", Flag<&D::Zaczep_do_hak_gorny>},
    {"hak", [](D& d, L l) { Hook<&D::hak>(d, l, "No hook socket!"); }},
    {"hak_tyl", [](D& d, L l) { Hook<&D::hak_tyl>(d, l, "No rear hook socket!"); }},
    {"hak_front", [](D& d, L l) { Hook<&D::hak_front>(d, l, "No front hook socket!"); }},
    {"hak_gorny", [](D& d, L l) { Hook<&D::hak_gorny>(d, l, "No upper hook socket!"); }},
    {"hak_siewnik", [](D& d, L l) { Hook<&D::hak_siewnik>(d, l, "No seeder hook socket!"); }},
};

// Returns a pointer into the table, or null for a blank line and for one that starts with another
// word. The caller compares the pointer with the first entry, so it has to be the table's own
// element and not a copy.
const VehicleKeyword* FindVehicleKeyword(const char* line) {
  // Every line of every script was compared with all the keywords in turn.
  // The first of a spelling wins, as in that walk.
  static const std::unordered_map<std::string, const VehicleKeyword*> index = [] {
    std::unordered_map<std::string, const VehicleKeyword*> byName;
    // emplace leaves an existing key alone, which is what lets the first entry win. The map is
    // built once, on the first call, and points at the constant table, so the pointers stay good.
    for (const VehicleKeyword& k : kVehicleKeywords) byName.emplace(NoCaseKey(k.keyword), &k);
    return byName;
  }();
  // The word (whole: a line holds at most kScriptLine characters) goes to
  // the stack and its key to storage kept from line to line: two new
  // strings for each line cost more than the look-up.
  char word[kScriptLine + 1];
  GetWordInto(word, line, 0);
  if (!word[0]) return nullptr;
  // One per thread, so that two threads reading scripts would not overwrite each other's key.
  thread_local std::string key;
  // Must fold case exactly as the call that built the index does, or no line would match.
  NoCaseKey(word, &key);
  const auto found = index.find(key);
  return found == index.end() ? nullptr : found->second;
}

}  // namespace

void EPhysics::PreLoadWorld() { LoadVehicleDefinitions(); }

void EPhysics::LoadVehicleDefinitions() {
  // Starting from zero makes a repeated load replace the list instead of adding every vehicle a
  // second time.
  m_dwVehicleDscs = 0;
  SearchVehicleScripts();
}

// Only the count is reset. The old records keep their contents until they are opened again, so
// nothing at or beyond m_dwVehicleDscs may be used.
void EPhysics::ClearVehicleDefinitions() { m_dwVehicleDscs = 0; }

void EPhysics::SearchVehicleScripts() {
  // When this fails there is no search to end, so the early return skips EndSearch.
  if (!FileMgr.StartSearch("GameData", "scripts\\vehicles")) {
    Console.Print("FAILED to start search for vehicles");
    return;
  }
  // A successful start already stands on the first file, so its name is taken before NextSearch
  // moves on; a plain while loop on NextSearch would skip it.
  do {
    // Copied first, because reading the script goes through the same FileMgr while the search is
    // still open.
    const std::string path = FileMgr.FoundName();
    ReadVehicleScript(path.c_str());
  } while (FileMgr.NextSearch());
  FileMgr.EndSearch();
}

// Reads one script line by line, opening a record at each "Vehicle" line and handing each
// recognised line to its keyword's rule. A file may hold several vehicles; they share the file
// name and take consecutive records. A file that cannot be opened is skipped without a message.
void EPhysics::ReadVehicleScript(const char* path) {
  // The container as it is spelled on the disk: another spelling costs a
  // failed look-up of the file for every script.
  if (!path || !FileMgr.OpenTextFile("GameData", path)) return;
  const char* fileName = FileNameFromPath(path);
  // Lines before the file's first "Vehicle" line belong to no record: the
  // last record of an earlier file would otherwise take them.
  VehicleDsc* current = nullptr;
  char line[kScriptLine + 1];
  while (!FileMgr.TextFileEof()) {
    // Emptied each time, so that a read which delivers nothing looks like a blank line and does
    // not apply the previous one again.
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kScriptLine);
    const VehicleKeyword* keyword = FindVehicleKeyword(line);
    if (!keyword) continue;
    // Recognised by its place in the table, not by its text: "Vehicle" has to stay the first
    // entry, or another keyword would open records.
    if (keyword == &kVehicleKeywords[0]) {
      // Tested when a record would be opened, so the last one the table
      // allows is read in full.
      if (m_dwVehicleDscs >= MAX_VEHICLES) {
        Console.Print("MAX_VEHICLES exceeded!");
        // Leaves the loop and not the function, so the file is still closed. The rest of this
        // script is dropped, and each later file that has a "Vehicle" line reports the same again.
        break;
      }
      current = &m_VehicleDscs[m_dwVehicleDscs++];
      // Records are reused after a reload, so the old vehicle's values must go before anything is
      // written. It has to precede the texts below and the keyword's rule, which it would
      // otherwise wipe.
      current->SetDefaults();
      Put(current->szFileName, fileName);
      Put(current->Desc1, TextMgr.GetText(">MC01"));
      Put(current->Desc2, TextMgr.GetText(">MC02"));
    }
    // Also runs for the "Vehicle" line that has just opened the record, which is how szName gets
    // filled.
    if (current) keyword->apply(*current, ScriptLine(line));
  }
  // Reached at the end of the file and after the break alike, so each opened script is closed
  // before the search goes on.
  FileMgr.CloseTextFile();
}
