// The quests' block of a save slot. The quest and command records are
// stored at the byte layout of the 32-bit program the save format comes
// from: 1884 and 3120 bytes, little-endian, pointer and handle slots 0
// (they are rebuilt on load).
#include <bit>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "people/quests.h"
#include "render/renderer.h"

// Writes, reads and checks the quest system's part of a save as one fixed sequence: three flag
// bytes, two name buffers, then every quest slot with its record, two optional icon names and a
// marked list of commands. Save and Load pass each record through a raw buffer, and one templated
// field list serves both directions. CheckBlock walks the same sequence without touching the
// quests, so it can run before Load replaces them. A change to the order or size of anything
// written has to be made in all three.
static_assert(std::endian::native == std::endian::little, "the records are copied as little-endian bytes");

namespace quest_layout {

constexpr size_t kQuestBytes = 1884;
constexpr size_t kCommandBytes = 3120;
// A marker byte stands before each command and after the last one, so the list needs no stored
// count.
constexpr uint8_t kEndOfList = 0;
constexpr uint8_t kCommand = 1;
constexpr uint8_t kCurrentCommand = 2;

// One field at its offset: into the raw bytes when writing, out of them
// when reading. A text field read is cut to end within its field.
template <bool kWrite, typename T>
void Field(uint8_t* raw, size_t offset, T& value) {
  // The number of bytes copied is the size of the member's own type, so widening a member would
  // make its copy run into the field behind it. memcpy also copes with offsets that are not
  // aligned for the type.
  if constexpr (kWrite) std::memcpy(raw + offset, &value, sizeof value);
  else std::memcpy(&value, raw + offset, sizeof value);
}
template <bool kWrite, size_t N>
void Text(uint8_t* raw, size_t offset, char (&text)[N]) {
  Field<kWrite>(raw, offset, text);
  if constexpr (!kWrite) text[N - 1] = 0;
}

// The layout of a quest record; one list serves both directions.
template <bool kWrite>
void QuestFields(uint8_t* raw, QuestRecord& q) {
  // Bytes that belong to no listed field keep the zeros Save puts into the buffer. szWaypoint, for
  // instance, covers 544 to 799 and szCurrentWaypoint starts at 804, so 800 to 803 stay 0.
  Field<kWrite>(raw, 0, q.bDefault);
  Field<kWrite>(raw, 8, q.iNumCommands);
  Field<kWrite>(raw, 16, q.bActive);
  Field<kWrite>(raw, 17, q.bFinished);
  Text<kWrite>(raw, 18, q.szName);
  Text<kWrite>(raw, 146, q.szTitle);
  Text<kWrite>(raw, 274, q.szObjective);
  Field<kWrite>(raw, 530, q.bReserved);
  Field<kWrite>(raw, 532, q.vPos.x);
  Field<kWrite>(raw, 536, q.vPos.y);
  Field<kWrite>(raw, 540, q.vPos.z);
  Text<kWrite>(raw, 544, q.szWaypoint);
  Text<kWrite>(raw, 804, q.szCurrentWaypoint);
  Text<kWrite>(raw, 1060, q.szGivenBy);
  Field<kWrite>(raw, 1324, q.iCashAward);
  Field<kWrite>(raw, 1328, q.iSocialAward);
  Text<kWrite>(raw, 1332, q.szAward);
  Field<kWrite>(raw, 1588, q.AutoActivateDistance);
  Field<kWrite>(raw, 1592, q.dwReserved);
  Field<kWrite>(raw, 1596, q.bNpcQuest);
  Field<kWrite>(raw, 1597, q.reserved);
}

template <bool kWrite>
void CommandFields(uint8_t* raw, QSCommand& c) {
  Field<kWrite>(raw, 0, c.iCommand);
  Field<kWrite>(raw, 4, c.iIndex);
  Text<kWrite>(raw, 8, c.szParam1);
  Text<kWrite>(raw, 264, c.szParam2);
  Text<kWrite>(raw, 520, c.szParam3);
  Text<kWrite>(raw, 776, c.szText);
  Field<kWrite>(raw, 1032, c.fValue);
  Field<kWrite>(raw, 1036, c.iValue);
  Field<kWrite>(raw, 1040, c.iCount);
  Text<kWrite>(raw, 1044, c.szComment);
  Text<kWrite>(raw, 1300, c.szCameraStart);
  Text<kWrite>(raw, 1364, c.szCameraDest);
  Text<kWrite>(raw, 1428, c.szCameraTarget);
  Text<kWrite>(raw, 1492, c.szObjective);
  Text<kWrite>(raw, 1748, c.szNewWaypoint);
  Text<kWrite>(raw, 2004, c.szExplosiveTarget);
  Text<kWrite>(raw, 2260, c.szBezier);
  Text<kWrite>(raw, 2516, c.szGoto);
  Field<kWrite>(raw, 2772, c.bDontInterrupt);
  Field<kWrite>(raw, 2773, c.bAlwaysInSight);
  Text<kWrite>(raw, 2774, c.szPhaseOnTarget);
  Text<kWrite>(raw, 2838, c.szMovingAnim);
  Field<kWrite>(raw, 2902, c.bEyesOnly);
  Field<kWrite>(raw, 2904, c.fRange);
  // The three 64-byte texts land at 2908, 2972 and 3036; the last ends at 3100, where fBurst
  // begins.
  for (size_t i = 0; i < 3; ++i) Text<kWrite>(raw, 2908 + 64 * i, c.szDialogueParams[i]);
  Field<kWrite>(raw, 3100, c.fBurst);
  Field<kWrite>(raw, 3104, c.fBurstInterval);
  Field<kWrite>(raw, 3108, c.bDisplay);
  Field<kWrite>(raw, 3109, c.bLoop);
  Field<kWrite>(raw, 3110, c.bStopRunningWhenShot);
}

// Whether every text field of a raw record ends within its field: a record
// no writer left would otherwise give names without an end.
bool TextsEnd(const uint8_t* raw, std::initializer_list<std::pair<size_t, size_t>> fields) {
  for (const auto& [offset, size] : fields)
    if (!std::memchr(raw + offset, 0, size)) return false;
  return true;
}

bool QuestTextsEnd(const uint8_t* raw) {
  // These pairs repeat the offsets and sizes of the Text lines in QuestFields. A text field added
  // there needs its pair here, or a missing end in it goes unnoticed.
  return TextsEnd(raw, {{18, 128}, {146, 128}, {274, 256}, {544, 256}, {804, 256}, {1060, 256}, {1332, 256}});
}

bool CommandTextsEnd(const uint8_t* raw) {
  return TextsEnd(raw, {{8, 256}, {264, 256}, {520, 256}, {776, 256}, {1044, 256}, {1300, 64}, {1364, 64},
                        {1428, 64}, {1492, 256}, {1748, 256}, {2004, 256}, {2260, 256}, {2516, 256}, {2774, 64},
                        {2838, 64}, {2908, 64}, {2972, 64}, {3036, 64}});
}

}  // namespace quest_layout

using namespace quest_layout;

namespace {

uint8_t NextByte(SaveStream* stream) {
  uint8_t value = 0;
  return ReadByte(stream, &value);
}

void WriteIcon(SaveStream* stream, int32_t handle) {
  // A handle of 0 and a handle without a texture both end up as a single 0 byte. Otherwise the
  // name follows, from which ReadIcon obtains a new handle.
  const strTexture* texture = handle ? Renderer.GetTexture(handle) : nullptr;
  WriteByte(stream, texture ? 1 : 0);
  if (texture) WriteString(stream, texture->name);
}

int32_t ReadIcon(SaveStream* stream) {
  if (!NextByte(stream)) return 0;
  char name[256];
  ReadString(stream, name, sizeof name);
  return Renderer.AddTexture(name, false);
}

}  // namespace

void CQuestSystem::Save(SaveStream* stream) {
  if (!stream) return;
  WriteByte(stream, m_bAutoActivateQuestsAllowed ? 1 : 0);
  WriteByte(stream, m_bReserved);
  WriteByte(stream, m_bFovOverride ? 1 : 0);
  WriteBytes(stream, m_szBoughtCombineName, sizeof m_szBoughtCombineName);
  WriteBytes(stream, m_szBoughtTractorName, sizeof m_szBoughtTractorName);
  // Every slot is written, used or not, so a quest keeps its slot and no slot count is stored. An
  // empty slot without icons takes 1 + 1884 + 2 + 1 = 1888 bytes, and each command adds 1 + 3120.
  for (QuestRecord& q : m_Quests) {
    WriteByte(stream, &q == m_pSelectedQuest ? 1 : 0);
    uint8_t raw[kQuestBytes] = {};
    QuestFields<true>(raw, q);
    WriteBytes(stream, raw, sizeof raw);
    WriteIcon(stream, q.hGivenByIcon);
    WriteIcon(stream, q.hIcon);
    for (QSCommand* c = q.pFirstCommand; c; c = c->pNext) {
      WriteByte(stream, c == q.pCurrentCommand ? kCurrentCommand : kCommand);
      uint8_t command[kCommandBytes] = {};
      CommandFields<true>(command, *c);
      WriteBytes(stream, command, sizeof command);
    }
    WriteByte(stream, kEndOfList);
  }
}

void CQuestSystem::Load(SaveStream* stream) {
  if (!stream) return;
  Console.Print("CQuestSystem::Load");
  bool allowed = false;
  ReadBool(stream, &allowed);
  m_bAutoActivateQuestsAllowed = allowed;
  ReadByte(stream, &m_bReserved);
  ReadBool(stream, &m_bFovOverride);
  ReadBytes(stream, m_szBoughtCombineName, sizeof m_szBoughtCombineName);
  ReadBytes(stream, m_szBoughtTractorName, sizeof m_szBoughtTractorName);
  m_szBoughtCombineName[sizeof m_szBoughtCombineName - 1] = 0;
  m_szBoughtTractorName[sizeof m_szBoughtTractorName - 1] = 0;
  // The field of view the override held is not in the block: the camera's
  // default holds until the next fov command.
  m_fFovOverride = 1.0f;
  m_pSelectedQuest = nullptr;
  for (QuestRecord& q : m_Quests) {
    if (NextByte(stream)) m_pSelectedQuest = &q;
    // Free deletes the old commands and clears the whole record, so it has to come before the new
    // fields are copied in. The selection made just above stays valid, because the slot itself is
    // not deleted.
    if (q.pFirstCommand) QuestRecord::Free(&q);
    uint8_t raw[kQuestBytes] = {};
    ReadBytes(stream, raw, sizeof raw);
    QuestFields<false>(raw, q);
    q.pFirstCommand = q.pCurrentCommand = nullptr;
    // The waypoint is found again by name, so the world's objects must be in place before Load
    // runs.
    q.hLastWaypoint = q.szWaypoint[0] ? Engine.FindObject(q.szWaypoint) : nullptr;
    if (stream->AtEnd()) Console.Print("FEOF!");
    q.hGivenByIcon = ReadIcon(stream);
    q.hIcon = ReadIcon(stream);
    QSCommand* previous = nullptr;
    for (uint8_t marker; (marker = NextByte(stream)) != kEndOfList;) {
      QSCommand* c = new QSCommand{};
      uint8_t command[kCommandBytes] = {};
      ReadBytes(stream, command, sizeof command);
      CommandFields<false>(command, *c);
      c->pPrev = previous;
      (previous ? previous->pNext : q.pFirstCommand) = c;
      previous = c;
      // If Save found no current command, no marker of this kind was written and pCurrentCommand
      // stays null.
      if (marker == kCurrentCommand) q.pCurrentCommand = c;
    }
  }
  Console.Print("exit CQuestSystem::Load");
}

bool CQuestSystem::CheckBlock(SaveStream* stream) {
  uint8_t flags[3];
  for (uint8_t& f : flags) ReadByte(stream, &f);
  // The middle byte is m_bReserved, which is not a plain flag, so only its two neighbours are held
  // to 0 or 1.
  if (flags[0] > 1 || flags[2] > 1) return false;
  char names[2][256];
  // One read of 512 bytes covers the two names Save writes one after the other, so both members
  // must stay 256 bytes long.
  ReadBytes(stream, names, sizeof names);
  for (const char* name : names)
    if (!std::memchr(name, 0, sizeof names[0])) return false;
  for (uint32_t slot = 0; slot < MAX_QUESTS; ++slot) {
    if (NextByte(stream) > 1) return false;
    uint8_t raw[kQuestBytes];
    ReadBytes(stream, raw, sizeof raw);
    // raw is not cleared beforehand, so the short-read test comes first; after a short read the
    // text check would look at bytes that were never filled.
    if (stream->ShortRead() || !QuestTextsEnd(raw)) return false;
    for (int icon = 0; icon < 2; ++icon) {
      if (!NextByte(stream)) continue;
      char name[256];
      ReadStringWithin(stream, name, sizeof name);
    }
    for (;;) {
      const uint8_t marker = NextByte(stream);
      if (marker == kEndOfList) break;
      if (marker > kCurrentCommand) return false;
      uint8_t command[kCommandBytes];
      ReadBytes(stream, command, sizeof command);
      int32_t id;
      std::memcpy(&id, command, sizeof id);
      // The id is the first field of the record and later serves as an index into
      // QuestCommandNames, so it must lie between 0 and QC_COUNT - 1.
      if (stream->ShortRead() || id < 0 || id >= QC_COUNT || !CommandTextsEnd(command)) return false;
    }
  }
  // Asked once more for the reads after the last record, such as end markers and icon names.
  return !stream->ShortRead() && !stream->OutOfRange();
}
