#include "people/game_ai.h"

#include <set>
#include <string>

#include "engine/core/strings.h"

CGameAI GameAI;

namespace {

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareNoCase(a.c_str(), b.c_str()) < 0; }
};

std::set<std::string, NoCaseLess> g_Variables;

}  // namespace

void CGameAI::OnEnterWorld() {}

void ReadAIScripts() {}
void SelectAILevel() {}
bool CurrentLevelHasNoClip() { return false; }  // the level records come with the level scripts
void UpdateAIFrameValues() {}
void ResetAIVariables() { g_Variables.clear(); }

void SetAIVariable(const char* name) {
  if (name && name[0]) g_Variables.insert(name);
}

void UnsetAIVariable(const char* name) {
  if (name) g_Variables.erase(name);
}

bool IsAIVariableSet(const char* name) { return name && name[0] && g_Variables.count(name); }
