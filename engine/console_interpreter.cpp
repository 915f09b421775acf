// The command file, the replay of the variables and the console line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "player/player.h"
#include "render/skin_mesh.h"

namespace {

// Turns text into commands, from a script file, from the stored variables or from the typed
// console line. All three end in ProcessCommand, which passes a name and a value text to the
// command table once one is attached. Interpret first handles the commands the console runs
// itself, and also keeps the history and clears the input. The fromCommandFile flag travels along
// because a command may act differently on it: "runworld" then only stores the world's name.
constexpr size_t kScriptLine = 256;

// "Anim <object> [<animation>]": lists the loaded animations, or plays one
// on the skinned object, looping, and echoes the line.
void AnimCommand(const std::string& objectName, const std::string& animation, const std::string& line) {
  // The order of the checks matters: pSkinMesh must be known to exist before the last branch asks
  // it for the animation. The list without an animation name covers every loaded animation, not
  // just those of this object.
  HOBJECT object = Engine.FindObject(objectName.c_str());
  if (!object) {
    Console.Print("Object not found");
  } else if (!object->pSkinMesh) {
    Console.Print("Object corrupted!");
  } else if (object->type != OBJ_SKINNED) {
    Console.Print("NOT a skinmesh");
  } else if (animation.empty()) {
    Console.Print("Anim list:");
    for (const strSkinMesh& record : SkinMeshMgr.Records())
      if (record.bAnimation && record.szName[0]) Console.Printf("  %s", record.szName);
  } else if (object->pSkinMesh->HasAnimation(animation.c_str())) {
    Engine.SetAnimation(object, animation.c_str(), true, 0.0f, 1.0f);
    Console.Print(line.c_str());
  } else {
    Console.Print("No such anim in model");
  }
}

}  // namespace

void EConsole::RunScript(const char* file) {
  if (!file) return;
  FilePtr stream(os::OpenFile(file, "rt"));
  if (!stream) return;
  // Only this exact name, in any case, counts as the command file; the same file given with a
  // folder in front does not.
  bool commandFile = CompareNoCase(file, "ar.cfg") == 0;
  char line[kScriptLine + 1];
  do {
    ReadFileLineWithKeys(stream.get(), line, kScriptLine);
    TrimRight(line);
    // The value has to be taken before the next line cuts the text at its first blank, which
    // leaves only the command's name in the buffer.
    std::string value = GetLineValue(line);
    line[std::strcspn(line, " \t")] = 0;
    ProcessCommand(line, value.c_str(), commandFile);
  } while (!std::feof(stream.get()) && !std::ferror(stream.get()));
}

void EConsole::ProcessCommand(const char* name, const char* value, bool fromCommandFile) {
  if (m_pCommandTable) m_pCommandTable->process(name, value, fromCommandFile);
}

// Without a command table no name counts as acting.
bool EConsole::IsActingCommand(const char* name) const {
  return m_pCommandTable && m_pCommandTable->isActing(name);
}

void EConsole::Exec(const char* file) {
  if (file && *file) RunScript(file);
}

void EConsole::ReprocessAllVariables() {
  // The commands may add variables; replay what there was when it began.
  std::vector<std::pair<std::string, float>> variables;
  {
    // The lock covers only the copying. It is released before the replay because the commands set
    // variables themselves.
    std::lock_guard lock(m_lock);
    for (const ConsoleVar* v = m_pVariables; v; v = v->next) variables.emplace_back(v->name, v->value);
  }
  for (const auto& [name, value] : variables)
    if (!IsActingCommand(name.c_str())) ProcessCommand(name.c_str(), FormatFixed2(value).c_str(), false);
}

namespace {

// "Color <r> <g> <b>": the paint of the player's vehicle, each channel
// clamped to 0..1, and of the vehicles coupled to it.
void ColorCommand(const std::string& line) {
  HOBJECT vehicle = Player.DrivenVehicle();
  if (!vehicle) return;
  // Text that is no number reads as 0, and 2 becomes 1.
  auto channel = [&](int word) { return std::clamp(std::strtof(GetWord(line.c_str(), word).c_str(), nullptr), 0.0f, 1.0f); };
  vehicle->paintColour = {channel(1), channel(2), channel(3)};
  CopyTruckAppearanceToParts(vehicle, true);
  if (!vehicle->hTruck) return;
  // Only the direct partners at the rear and front are painted; anything coupled behind those
  // keeps its colour.
  for (HOBJECT coupled : {vehicle->hTruck->hRearPartner, vehicle->hTruck->hFrontPartner}) {
    if (!coupled) continue;
    coupled->paintColour = vehicle->paintColour;
    CopyTruckAppearanceToParts(coupled, true);
  }
}

}  // namespace

// Works on a copy of the line, as the input buffer is cleared before the command runs. "Color" is
// handled ahead of the chain, so with an argument it is also echoed and passed to ProcessCommand.
// Only the first word after the name goes there as the value.
void EConsole::Interpret() {
  std::string line = m_szInput;
  std::string name = GetWord(line.c_str(), 0);
  std::string argument = GetWord(line.c_str(), 1);
  if (CompareNoCase(name.c_str(), "Color") == 0) ColorCommand(line);
  if (!line.empty()) {
    // Moves every entry from slot 1 up by one, dropping the oldest, and frees slot 1 for this
    // line. Slot 0 is left out, as it is the index's resting place. Empty lines are not stored.
    std::memmove(m_History[2], m_History[1], sizeof(m_History) - 2 * sizeof(m_History[0]));
    CopyLeft(m_History[1], line.c_str(), kInputLength - 1);
  }
  m_nHistoryIndex = 0;
  m_szInput[0] = 0;
  m_nCursor = 0;

  const char* n = name.c_str();
  if (CompareNoCase(n, "Anim") == 0) {
    AnimCommand(argument, GetWord(line.c_str(), 2), line);
  } else if (CompareNoCase(n, "quit") == 0) {
    Engine.QuitWithMessage(nullptr);
  } else if (CompareNoCase(n, "VersionFor") == 0) {
    Print(" ");
    Print("Early access");
  } else if (CompareNoCase(n, "exec") == 0) {
    Exec(argument.c_str());
  } else if (CompareNoCase(n, "close") == 0) {
    Close();
  } else if (CompareNoCase(n, "DebugWarzones") == 0) {
    // Taken by the console; nothing to do.
  } else if (!argument.empty()) {
    Print(line.c_str());
    ProcessCommand(n, argument.c_str(), false);
  } else if (ConsoleVar* v = FindVariable(n)) {
    Printf("%s == %f", v->name, static_cast<double>(v->value));
  } else {
    Print(line.c_str());
  }
}
