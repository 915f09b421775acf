/*
 * Parses the loose orchard script into a fixed table of plant definitions and keeps a separate
 * stock count for each table index. World entry clears and refills the table and world leave
 * empties it; neither touches the stock, which LoadBlock overwrites. In the script a tree line
 * opens a record, and the lines after it fill that record until the next tree line.
 */
#include "world/orchards.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "platform/os/files.h"

COrchards Trees;

namespace {

constexpr size_t kLineLength = 256;
constexpr const char* kOrchardFolder = "prefabs\\orchard\\";

// Stores the prefixed name in the next place of a list of eight, counted,
// and says when the file is missing; a full list takes nothing.
void AddName(char (&names)[kOrchardMeshes][256], uint32_t& count, const std::string& value) {
  if (count >= kOrchardMeshes) return;
  char* name = names[count++];
  std::snprintf(name, 256, "%s%s", kOrchardFolder, value.c_str());
  // A missing file is only reported: its name stays in the list and is counted.
  if (!FileExists(name)) Console.PrintStr2(name, " DOES NOT exist!");
}

}  // namespace

void COrchards::OnEnterWorld() { ReadDefs(); }
void COrchards::OnLeaveWorld() { ClearDefs(); }

void COrchards::ClearDefs() {
  for (uint32_t i = 0; i < m_dwDefs; ++i) m_Defs[i] = OrchardTreeDef{};
  m_dwDefs = 0;
}

void COrchards::ReadDefs() {
  ClearDefs();
  FilePtr file(os::OpenFile("scripts\\orchard.txt", "rt"));
  if (!file) return;
  char line[kLineLength + 1];
  OrchardTreeDef* def = nullptr;
  while (!std::feof(file.get()) && !std::ferror(file.get())) {
    line[0] = 0;
    ReadFileLineWithKeys(file.get(), line, kLineLength);
    const std::string value = GetLineValue(line);
    if (IsKeyword(line, "tree")) {
      if (m_dwDefs >= kOrchardDefs) {
        Console.Print("MAX_TREE_DEFS EXCEEDED!");
        // The seventeenth tree line ends the whole read; the sixteen definitions already filled
        // stay in use.
        return;
      }
      def = &m_Defs[m_dwDefs++];
      CopyLeft(def->szName, value.c_str(), sizeof def->szName - 1);
      continue;
    }
    if (!def) continue;
    if (IsKeyword(line, "price")) {
      def->fPrice = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "plonek")) {
      def->fPlonek = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "bush")) {
      def->bBush = 1;
    } else if (IsKeyword(line, "seedling_name")) {
      CopyLeft(def->szSeedlingName, value.c_str(), sizeof def->szSeedlingName - 1);
    } else if (IsKeyword(line, "seedling")) {
      AddName(def->szSeedlings, def->dwSeedlings, value);
    } else if (IsKeyword(line, "small_tree")) {
      AddName(def->szSmall, def->dwSmall, value);
    } else if (IsKeyword(line, "grown_tree")) {
      AddName(def->szGrown, def->dwGrown, value);
    } else if (IsKeyword(line, "fruits") && def->dwGrown) {
      // Fruits go to the grown mesh listed last: after two grown_tree lines g is 1. Before the
      // first one the test above skips the line, since 0 - 1 would wrap to a huge index.
      const uint32_t g = def->dwGrown - 1;
      AddName(def->szFruits[g], def->dwFruits[g], value);
    }
  }
}

void COrchards::SaveBlock(SaveStream* stream) {
  // All sixteen counts are written whatever m_dwDefs is, so the block keeps its size when the
  // script changes.
  for (int32_t count : m_nStock) WriteInt(stream, count);
}

void COrchards::LoadBlock(SaveStream* stream) {
  for (int32_t& count : m_nStock) ReadInt(stream, &count);
}

bool COrchards::CheckBlock(SaveStream* stream) {
  if (!stream) return false;
  // A stock is never below none.
  int32_t stock[kOrchardDefs];
  for (int32_t& count : stock) ReadWithin(stream, &count, 0, INT32_MAX);
  return !stream->ShortRead() && !stream->OutOfRange();
}
