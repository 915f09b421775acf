// The actor scripts: descriptions, their phase blocks and the keywords.
#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "tests/people/villager_fixture.h"

namespace people_testing {
namespace {

class ActorScripts : public VillagerTest {};

// The floor of 10 is also the value of an actor without the line: 4 is raised to 10, 12.5 is kept,
// and "none" has 10 too. The angle is kept in radians, so 90 comes back as about 1.5708.
TEST_F(ActorScripts, ContactDistanceIsAtLeastTenAndTheAngleIsReadInDegrees) {
  Script(
      "actor near\ncontact_distance 4\ncontact_angle 90\n"
      "actor far\ncontact_distance 12.5\n"
      "actor none\n");
  const CharacterDsc* near = PMgr.FindCharacterDsc("near");
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->contact_distance, 10.0f);
  EXPECT_NEAR(near->contact_angle, std::numbers::pi_v<float> / 2.0f, 1e-6f);
  EXPECT_EQ(PMgr.FindCharacterDsc("far")->contact_distance, 12.5f);
  EXPECT_EQ(PMgr.FindCharacterDsc("NONE")->contact_distance, 10.0f) << "the actor line's own value, found without case";
}

TEST_F(ActorScripts, PhaseNamesLongerThanSixtyThreeCharactersAreCutAndLogged) {
  // The two names lie on either side of the limit: 63 characters are kept whole, the 64th is
  // dropped. They use different letters so that the cut name cannot be found as the whole one.
  const std::string whole(63, 'a'), tooLong = std::string(63, 'b') + "c";
  Script("actor man\nphase " + whole + "\nphase " + tooLong + "\n");
  const CharacterDsc* d = PMgr.FindCharacterDsc("man");
  ASSERT_NE(d, nullptr);
  EXPECT_NE(CPMgr::FindPhaseBlock(d, whole.c_str()), nullptr);
  EXPECT_FALSE(Logged(whole + " - too long phase name!"));
  const ActorPhase* cut = CPMgr::FindPhaseBlock(d, std::string(63, 'b').c_str());
  ASSERT_NE(cut, nullptr) << "the 64-character name is kept as its first 63";
  EXPECT_TRUE(Logged(tooLong + " - too long phase name!"));
  std::ifstream errors("!error.txt");
  std::stringstream text;
  text << errors.rdbuf();
  // The error file has two spaces before the dash where the log has one, so each text needs its
  // own match.
  EXPECT_NE(text.str().find(tooLong + "  - too long phase name!"), std::string::npos);
}

// The bot block exists without any phase line, so naming it adds nothing and the count stays 1.
// Voice -1 and scale 1 are what an actor has when no line sets them.
TEST_F(ActorScripts, ADescriptionWithoutPhaseLinesHasOnlyTheBotBlock) {
  Script("actor man\nmodel models\\villager.x\nphase bot\n");
  const CharacterDsc* d = PMgr.FindCharacterDsc("man");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nPhases, 1u) << "a phase line naming bot finds the built-in block";
  const ActorPhase* bot = CPMgr::FindPhaseBlock(d, "BOT");
  ASSERT_NE(bot, nullptr);
  EXPECT_EQ(bot, d->pPhases);
  EXPECT_TRUE(bot->bot);
  EXPECT_EQ(bot->pNext, nullptr);
  EXPECT_EQ(d->voice, -1);
  EXPECT_EQ(d->Scale_Y, 1.0f);
}

TEST_F(ActorScripts, LinesAfterARepeatedPhaseNameGoToTheFoundBlock) {
  Script("actor man\nphase wave\nanimation hallo\nphase walk\nloop\nphase wave\nanimation idle1\n");
  const CharacterDsc* d = PMgr.FindCharacterDsc("man");
  const ActorPhase* wave = CPMgr::FindPhaseBlock(d, "wave");
  const ActorPhase* walk = CPMgr::FindPhaseBlock(d, "walk");
  ASSERT_TRUE(wave && walk);
  // Wave, walk and the built-in bot block make three; a second block for the repeated wave would
  // make four.
  EXPECT_EQ(d->nPhases, 3u);
  // hallo took index 0 before walk was opened, and idle1 still lands at index 1 of the same block.
  ASSERT_EQ(wave->nAnimations, 2u);
  EXPECT_STREQ(wave->szAnimations[1], "idle1");
  EXPECT_EQ(walk->nAnimations, 0u);
  EXPECT_TRUE(walk->loop);
  EXPECT_EQ(d->pPhases, walk) << "the newest block heads the list";
  EXPECT_EQ(walk->pPrev, nullptr);
  // The list is linked both ways, so putting a new block at the head must also set the old head's
  // pPrev.
  EXPECT_EQ(walk->pNext->pPrev, walk);
}

TEST_F(ActorScripts, KeywordsFillTheirFields) {
  // A line belongs to the last actor or phase named above it, so the order of this text matters:
  // the keywords before "phase p" fill the description, those after it fill p until "phase q"
  // takes over.
  Script(
      "model before\n"  // before any actor: ignored
      "actor woman1\nwoman\nsalesman\nlikes_player 3\nignore_physics\nScale_Y 1.25\nvoice 4\n"
      "random_hair hair1.x head\nworld_name w1\ndefault_phase idle\n"
      "phase p\nsay DL1\nsetfaza0 wave other actor\nsound sfx\\hum.wav 1\nforce_speed 2\n"
      "on_player_closer_than 3.5 greet\nbezier_once lane\non_end a\non_end b\nFX smoke hand 1\n"
      "phase q\nsay_s DL2\nsound sfx\\hum.wav 40\nobrot_do_gracza\nestimate_dokladnie_do_mesha well\n");
  const CharacterDsc* d = PMgr.FindCharacterDsc("woman1");
  ASSERT_NE(d, nullptr);
  // No line names bNotBlocker, so it is set along with one of the other keywords here.
  EXPECT_TRUE(d->woman && d->salesman && d->ignore_physics && d->bNotBlocker);
  EXPECT_EQ(d->nModels, 0u);
  // The script says 3 and the field holds 1, so the number is not stored as written.
  EXPECT_EQ(d->likes_player, 1.0f);
  EXPECT_EQ(d->Scale_Y, 1.25f);
  EXPECT_EQ(d->voice, 4);
  EXPECT_EQ(d->random_hair.nCount, 1u);
  EXPECT_STREQ(d->random_hair.szSocket[0], "head");
  EXPECT_STREQ(d->world_name, "w1");
  const ActorPhase* p = CPMgr::FindPhaseBlock(d, "p");
  const ActorPhase* q = CPMgr::FindPhaseBlock(d, "q");
  ASSERT_TRUE(p && q);
  EXPECT_TRUE(p->bSay && q->bSay) << "say and say_s are one keyword";
  EXPECT_STREQ(q->szSay, "DL2");
  EXPECT_STREQ(p->setfaza0_phase, "wave");
  EXPECT_STREQ(p->setfaza0_actor, "other actor");
  EXPECT_EQ(p->fSoundDistance, 120.0f) << "below 2 the distance is 120";
  EXPECT_EQ(q->fSoundDistance, 40.0f);
  EXPECT_EQ(p->force_speed, 2.0f);
  EXPECT_EQ(p->on_player_closer_than, 3.5f);
  EXPECT_STREQ(p->on_player_closer_phase, "greet");
  EXPECT_STREQ(p->szBezier, "lane");
  EXPECT_TRUE(p->bezier_once);
  // A repeated on_end adds an entry where other keywords would replace a value, so a and b both
  // count.
  EXPECT_EQ(p->nOnEnd, 2u);
  EXPECT_STREQ(p->szFXSocket, "hand");
  EXPECT_TRUE(p->bFXOnItem);
  EXPECT_EQ(p->mod_obrotu, 1.0f);
  EXPECT_TRUE(q->rotate_to_player && q->bExactEstimate);
  EXPECT_STREQ(q->estimate_do_mesha, "well");
}

TEST_F(ActorScripts, AllScriptsUnderTheFolderAreReadAndAMissingOneIsLogged) {
  game.Write("scripts/actors/a.txt", "actor first\n");
  game.Write("scripts/actors/b.txt", "actor second\n");
  FileMgr.AddFile("GameData", "scripts\\actors\\a.txt", true);
  FileMgr.AddFile("GameData", "scripts\\actors\\b.txt", true);
  PMgr.ReadActorScripts();
  EXPECT_NE(PMgr.FindCharacterDsc("first"), nullptr);
  EXPECT_NE(PMgr.FindCharacterDsc("second"), nullptr);
  // Reading a script that does not exist ends in a log line and leaves the test running.
  PMgr.ReadActorScript("scripts\\actors\\nosuch.txt");
  EXPECT_TRUE(Logged("Cannot read actor script scripts\\actors\\nosuch.txt"));
}

TEST_F(ActorScripts, WithoutScriptsTheSearchIsLogged) {
  PMgr.ReadActorScripts();
  EXPECT_TRUE(Logged("FAILED to start search for actors"));
}

TEST_F(ActorScripts, ActorsPastTheTableAreIgnoredWithTheirLines) {
  std::string text;
  // The loop runs to MAX_CHARACTER_DSCS inclusive, which writes one actor more than the table
  // takes.
  for (uint32_t i = 0; i <= MAX_CHARACTER_DSCS; ++i) text += "actor a" + std::to_string(i) + "\nwoman\n";
  Script(text);
  // The names a127 and a128 are spelled out for a table of 128 and must change together with
  // MAX_CHARACTER_DSCS.
  EXPECT_NE(PMgr.FindCharacterDsc("a127"), nullptr);
  EXPECT_EQ(PMgr.FindCharacterDsc("a128"), nullptr);
  PMgr.FreeCharacterDscs();
  EXPECT_EQ(PMgr.FindCharacterDsc("a0"), nullptr);
}

}  // namespace
}  // namespace people_testing
