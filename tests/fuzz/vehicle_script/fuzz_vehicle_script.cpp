// Any bytes as one or more vehicle scripts (the first byte says how many
// files, up to four; the rest is cut into that many parts), read as a
// world's pre-load reads them: no more records than the scripts may fill,
// every count within its capacity, every text terminated within its field,
// every record the lookup can find one of the table's. One file can fill
// the table (each "Vehicle" line starts a record); more files add the
// boundaries between them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/file_mgr.h"
#include "physics/physics.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

// Bounds both the name table and the file count taken from the first byte. Raising it needs as
// many names added below, since an entry left out would be a null pointer handed to the container.
constexpr size_t kMaxFiles = 4;
constexpr const char* kNames[kMaxFiles] = {"scripts\\vehicles\\v0.txt", "scripts\\vehicles\\v1.txt",
                                           "scripts\\vehicles\\v2.txt", "scripts\\vehicles\\v3.txt"};

// Traps instead of using assert, so a broken rule stops the run in builds with NDEBUG as well.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The container holds a script of another folder first, which the search
// for vehicle scripts passes over.
const fuzzing::Container& EnterScratchGame() {
  // Built on the first call only and kept for the whole run. The script must be on disk before the
  // container that names it is constructed.
  static const fuzzing::Container container = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "scripts", "scripts\\vehicles"});
    fuzzing::WriteFile("scripts\\ToneMap.txt", "0 1\n");
    return fuzzing::Container("GameData", "scripts\\ToneMap.txt", true);
  }();
  return container;
}

// N is deduced from the array, so a plain pointer does not compile here. The search stops at N
// bytes: N - 1 characters and a zero pass, while N characters without a zero fail and nothing past
// the field is read.
template <size_t N>
void CheckText(const char (&text)[N]) {
  Check(std::memchr(text, 0, N) != nullptr);
}
// Each row decays to a pointer in the loop, so its length comes from M. All N rows are checked,
// including those past the record's count, so unused rows must be terminated too.
template <size_t N, size_t M>
void CheckTexts(const char (&texts)[N][M]) {
  for (const char* text : texts) Check(std::memchr(text, 0, M) != nullptr);
}

void CheckRecord(const VehicleDsc& d) {
  Check(d.dwWheels <= kMaxVehicleWheels && d.dwLights <= kMaxVehicleLights);
  // The loop goes over pointers so that szSound is still an array when it reaches CheckTexts.
  for (const SplashSounds* s :
       {&d.Wheel_Spin_Splash_Sound_Water, &d.Wheel_Spin_Splash_Sound_Mud, &d.Wheel_Splash_Sound_Enter_Water}) {
    Check(s->dwCount <= kMaxSplashSounds);
    CheckTexts(s->szSound);
  }
  Check(d.dwTracks <= kMaxVehicleMotions && d.dwMoveOnOperate <= kMaxVehicleMotions &&
        d.dwMoveOnUnload <= kMaxVehicleMotions);
  Check(d.dwPistons <= kMaxVehiclePistons && d.dwWorkingFx <= kMaxVehicleSlots);
  Check(d.dwFrontLights <= kMaxVehicleSlots && d.dwRearLights <= kMaxVehicleSlots &&
        d.dwReversingLights <= kMaxVehicleSlots);
  Check(d.dwAttachments <= kMaxVehicleSlots && d.dwAttachmentWheels <= kMaxVehicleSlots &&
        d.dwRollers <= kMaxVehicleSlots);
  Check(d.klasa >= 0 && d.klasa <= 3);

  // The list holds pointers to arrays, and its elements must share one type, so only fields of the
  // same length as szName fit in it. A field of another length stops the build and belongs in
  // another list or a call of its own. Dereferencing gives the array back, with its length, to
  // CheckText.
  for (const auto* text : {&d.szName, &d.prefab, &d.working_sound, &d.sound_cmd0_on, &d.sound_cmd0_off,
                           &d.sound_cmd1_on, &d.sound_cmd1_off, &d.sound_cmd2_on, &d.sound_cmd2_off, &d.sound_cmd3_on,
                           &d.sound_cmd3_off, &d.sound_cmd4_on, &d.sound_cmd4_off, &d.Sound_Gear_Up,
                           &d.Sound_Gear_Down, &d.Sound_Speed_Up, &d.Sound_Speed_Down, &d.Sound_Direction_Forward,
                           &d.Sound_Direction_Back, &d.Desc1, &d.Desc2, &d.szHederV2, &d.szHederV3,
                           &d.szThillPrefab, &d.szFileName, &d.engine_start_sound, &d.engine_sound,
                           &d.engine_stop_sound, &d.engine_sound2, &d.lift_hydraulics, &d.panel, &d.szKostkujacaMesh,
                           &d.szManureForkMesh, &d.trolley_hook.szMesh, &d.trolley_gate.szMesh,
                           &d.trolley_piston_gate.szMesh, &d.trolley_piston_hook.szMesh, &d.z3p1, &d.z3p2, &d.z3p3,
                           &d.shaft1, &d.shaft2, &d.shaft1s, &d.shaft2s, &d.piston1, &d.piston2, &d.front_shaft1,
                           &d.front_shaft2, &d.front_shaft1s, &d.front_shaft2s, &d.front_piston1, &d.front_piston2,
                           &d.steering_wheel.szMesh, &d.szZaczepPrefab})
    CheckText(*text);
  for (const auto* text :
       {&d.Driver_Anim_Drive_Left, &d.Driver_Anim_Drive_Right, &d.Driver_Anim_Drive, &d.mirror_left.szFirst,
        &d.mirror_left.szSecond, &d.mirror_right.szFirst, &d.mirror_right.szSecond, &d.mirror_cam.szFirst,
        &d.mirror_cam.szSecond, &d.tag, &d.tag_short, &d.szSecondDoor, &d.szExhaustFx, &d.szThickExhaustFx,
        &d.szSpillGrainFx, &d.szSpillGrainSocket, &d.szThillSocketA, &d.szThillSocketB, &d.PTO,
        &d.trolley_hook.szSocket, &d.trolley_gate.szSocket, &d.trolley_piston_gate.szSocket,
        &d.trolley_piston_hook.szSocket, &d.szTrolleyPistonSocket, &d.szZaczep3PSocket, &d.Zaczep3PGora,
        &d.Zaczep3Pshaft, &d.szZaczepFront3PSocket, &d.zaczep_front3p_pto, &d.zaczep_front3p_gora,
        &d.steering_wheel.szSocket, &d.szZaczepHitchSocket, &d.szZaczepTrailerSocket, &d.szZaczepTractorSocket,
        &d.hak.szSocket, &d.hak_tyl.szSocket, &d.hak_gorny.szSocket, &d.hak_siewnik.szSocket, &d.hak_front.szSocket})
    CheckText(*text);
  CheckText(d.icon);
  CheckTexts(d.szWheelMesh);
  CheckTexts(d.szWheelSocket);
  CheckTexts(d.szLightSocket);
  CheckTexts(d.szPistonMesh);
  CheckTexts(d.szPistonSourceSocket);
  CheckTexts(d.szPistonTargetSocket);
  CheckTexts(d.szWorkingFxName);
  CheckTexts(d.szWorkingFxSocket);
  CheckTexts(d.szWorkingFxText);
  CheckTexts(d.szFrontLightSocket);
  CheckTexts(d.szRearLightSocket);
  CheckTexts(d.szReversingLightSocket);
  CheckTexts(d.szAttachmentMesh);
  CheckTexts(d.szAttachmentSocket);
  CheckTexts(d.szRakeRotorSocket);
  CheckTexts(d.szAttachmentWheelMesh);
  CheckTexts(d.szAttachmentWheelSocket);
  CheckTexts(d.szRollerMesh);
  CheckTexts(d.szRollerSocket);
  CheckTexts(d.szTrolleyPistonMesh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Container& container = EnterScratchGame();
  // A first byte of 6 gives 1 + 6 % 4 = 3 files. An empty input still makes one file, of no bytes.
  const size_t files = size ? 1 + data[0] % kMaxFiles : 1;
  const uint8_t* text = size ? data + 1 : data;
  const size_t length = size ? size - 1 : 0;
  container.Reset();
  for (size_t i = 0; i < files; ++i) {
    const char* name = kNames[i];
    // Each part starts where the one before ended and the last ends at length, so no byte is lost
    // or repeated. Ten bytes in three files are cut as 0-3, 3-6 and 6-10; with fewer bytes than
    // files some parts are empty.
    const size_t from = length * i / files, to = length * (i + 1) / files;
    container.Add(name, text + from, to - from, true);
  }

  Physics.PreLoadWorld();
  // Checked before the loop, which uses the count to index the table.
  Check(Physics.m_dwVehicleDscs <= EPhysics::MAX_VEHICLES);
  // Records past the count are those of earlier inputs, rewritten in place.
  for (uint32_t i = 0; i < Physics.m_dwVehicleDscs; ++i) {
    const VehicleDsc& d = Physics.m_VehicleDscs[i];
    // Comes before the lookup, which is given prefab as a name and needs it terminated.
    CheckRecord(d);
    const VehicleDsc* found = GetVehicleDscByName(d.prefab);
    // Records may share a prefab, so the lookup may return an earlier one: for record 5, a match
    // at record 2 passes and one at record 6 fails. A record with an empty prefab is not held to
    // this.
    Check(!d.prefab[0] || (found >= Physics.m_VehicleDscs && found <= &d));
  }
  // Has to follow the loop, which still reads the records and their count.
  Physics.ClearVehicleDefinitions();
  return 0;
}
