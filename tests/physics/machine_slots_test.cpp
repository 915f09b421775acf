// The machine slots: empty tables leave the world untouched; a filled
// attached slot sprays its field whole and a machine hands its results on.
#include <gtest/gtest.h>

#include "audio/sound_mgr.h"
#include "physics/machine_slots.h"
#include "tests/physics/physics_fixture.h"
#include "world/field_mgr.h"

using physics_testing::PhysicsTest;

namespace {

// The slot tables and the field work queue are globals that outlive a test, so the fixture empties
// the queue on both sides of each test and swaps in a fresh slot manager afterwards; a slot filled
// by one test cannot leak into the next.
class Slots : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    FieldMgr.m_dwWorkQueue = 0;
  }
  void TearDown() override {
    // Runs before the assignment below, which overwrites the tables and with them the object
    // handles the slots still hold.
    MachineSlots.OnLeaveWorld();
    MachineSlots = CMachineSlots{};
    FieldMgr.m_dwWorkQueue = 0;
    PhysicsTest::TearDown();
  }
  // A log that does not exist reads as empty, so text first written during a test still shows up
  // as a difference.
  std::string LogText() const { return game.Exists("!ConsoleLog.txt") ? game.Read("!ConsoleLog.txt") : ""; }
};

}  // namespace

TEST_F(Slots, WithEmptyTablesANewDayASaveAndTheFramesLeaveTheWorldUntouched) {
  const std::string log = LogText();
  ClearVehicleSlots();  // the new day's and the save request's call
  MachineSlots.UpdateMachineSlotSounds();
  MachineSlots.DrawMachineSlotBars();
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 0u);
  EXPECT_EQ(SoundMgr.m_pFirstSound, nullptr);
  EXPECT_EQ(LogText(), log);
  for (const MachineSlotResult& r : MachineSlots.m_Results) EXPECT_FALSE(r.bDone);
}

TEST_F(Slots, AnAttachedSlotSpraysItsFieldWholeAlongItsDirectionAndIsFreed) {
  AttachedSlot& slot = MachineSlots.m_Attached[5];
  slot.bUsed = true;
  slot.bField = 3;
  slot.vPosition = {10.0f, 0.0f, 20.0f};
  slot.vDirection = {0.0f, 0.0f, 4.0f};
  slot.hObjects[0] = Mesh("props\\sprayer.x", {10.0f, 0.0f, 20.0f});
  // Copied out so the object can still be checked once the slot is freed.
  HOBJECT object = slot.hObjects[0];
  ClearVehicleSlots();
  ASSERT_EQ(FieldMgr.m_dwWorkQueue, 1u);
  const FieldWorkItem& item = FieldMgr.m_WorkQueue[0];
  EXPECT_EQ(item.kind, 0xA0);
  EXPECT_EQ(item.field, 3u);
  // The slot's direction has length 4, so {0, 0, 4} becomes {0, 0, 1}.
  EXPECT_EQ(item.direction.z, 1.0f) << "normalised";
  EXPECT_EQ(item.crop, 0);
  EXPECT_FALSE(MachineSlots.m_Attached[5].bUsed);
  // Passes if the object is already unused or only marked for deletion.
  EXPECT_FALSE(object->bUsed && !object->bMarkedForDeletion) << "its objects deleted";
}

TEST_F(Slots, AReleasedMachineHandsItsResultsOnAndIndexesOutsideTheTablesAreIgnored) {
  MachineSlot& slot = MachineSlots.m_Machines[2];
  slot.bUsed = true;
  slot.iResults[0] = 7;
  slot.iResults[1] = -3;
  MachineSlots.ReleaseMachineSlot(-1);
  MachineSlots.ReleaseMachineSlot(4);
  MachineSlots.ReleaseAttachedSlot(64);
  // The three calls with outside indexes must not have freed the filled slot.
  EXPECT_TRUE(MachineSlots.m_Machines[2].bUsed);
  MachineSlots.ReleaseMachineSlot(2);
  EXPECT_FALSE(MachineSlots.m_Machines[2].bUsed);
  EXPECT_TRUE(MachineSlots.m_Results[2].bDone);
  EXPECT_EQ(MachineSlots.m_Results[2].iResults[0], 7);
  EXPECT_EQ(MachineSlots.m_Results[2].iResults[1], -3);
}
