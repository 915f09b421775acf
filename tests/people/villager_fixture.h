#pragma once
// The people tests' game folder with a skinned villager model, its clips
// (each one second long) and actor scripts read from GameData; villagers
// made from them and frames of the manager run on a fixed frame time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/file_mgr.h"
#include "engine/core/settings.h"
#include "engine/core/text_mgr.h"
#include "people/pmgr.h"
#include "player/player.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"
#include "tests/people/people_fixture.h"
#include "tests/support/x_meshes.h"

namespace people_testing {

class VillagerTest : public PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    game.Write("models/villager.x", testing_support::kSkinnedModelX);
    for (const char* clip : {"idle1", "hallo", "walking", "short"})
      game.Write(std::string("prefabs/models/animations/") + clip + ".x", testing_support::NeckTurnAnimationX(clip));
    SkinMeshMgr.ReadAllAnims();
    game.Write("data/empty.txt", "");
    Player.m_vPosition = {500.0f, 0.0f, 500.0f};  // far from every villager unless a test brings it
    Engine.m_fFrameTime = kFrame;
  }
  void TearDown() override {
    PMgr.DeleteAllNPCs();
    PMgr.FreeCharacterDscs();
    PeopleTest::TearDown();
  }

  // The text as an actor script in GameData, read as the game start reads it.
  void Script(const std::string& text, const char* name = "scripts\\actors\\test.txt") {
    std::string path = name;
    for (char& c : path) c = c == '\\' ? '/' : c;
    game.Write(path, text);
    FileMgr.AddFile("GameData", name, true);
    PMgr.ReadActorScript(name);
  }
  // Texts of the current language from lines ">KEY text".
  void Texts(const std::string& lines) {
    game.Write("scripts/lockit/keys.txt", lines);
    FileMgr.AddFile("GameData", "scripts\\lockit\\keys.txt", true);
    TextMgr.m_Languages[0] = LanguageRecord{};
    std::strcpy(TextMgr.m_Languages[0].file, "scripts\\lockit\\keys.txt");
    std::strcpy(TextMgr.m_Languages[0].container, "GameData");
    TextMgr.m_nLanguages = 1;
    TextMgr.LoadLanguage(0);
  }
  // A skinned object of the villager model, as the world file places them.
  static HOBJECT Placed(const char* name, const math::Float3& at = {}, bool fromWorld = true) {
    HOBJECT o = Engine.CreateObject(OBJ_SKINNED, "models\\villager.x", FLAG_VISIBLE, 0, &at, nullptr, nullptr);
    if (!o) return nullptr;
    if (name) Engine.SetObjectName(o, name);
    o->bFromWorldFile = fromWorld;
    return o;
  }
  // A villager of the actor at the place, made and in its first phase.
  static Postac* Villager(const char* actor, const math::Float3& at = {}) {
    Postac* p = PMgr.CreateActor(actor, at, Orientation{});
    if (p) PMgr.InitPostac(p, nullptr);
    return p;
  }
  // Frames of the manager; the engine's visibility pass would mark every
  // model as drawn.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      for (int s = 0; s < kMaxNPCs && PMgr.NPCs(); ++s)
        if (HOBJECT m = PMgr.NPCs()[s].hModel) m->bDrawn = true;
      PMgr.Update();
    }
  }
  static const char* PhaseOf(const Postac* p) { return p->pPhase ? p->pPhase->szName : ""; }
  static const char* ClipOf(const Postac* p) {
    const strSkinMesh* clip = p->hModel && p->hModel->pSkinMesh ? p->hModel->pSkinMesh->GetCurrentAnimation() : nullptr;
    return clip ? clip->szName : "";
  }

  static constexpr float kFrame = 1.0f / 60.0f;
};

}  // namespace people_testing
