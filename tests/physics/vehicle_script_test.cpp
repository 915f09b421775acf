// The vehicle scripts: defaults, the conversions of the keyword rules, the
// counted lists and attachment slots, the reader's messages, records across
// files and the table limit, and the lookup by prefab.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/physics/vehicle_script_fixture.h"

namespace {

// Ends each copy with a newline, so the result can be joined straight to further script lines. The
// list tests use it to write one line more than a list can hold, such as 17 wheel lines for 16
// places.
std::string Lines(int n, const std::string& line) {
  std::string text;
  for (int i = 0; i < n; ++i) text += line + "\n";
  return text;
}

}  // namespace

using VehicleScripts = VehicleScriptTest;

// The script names just the record and its prefab, so the other values checked here come from the
// defaults the reader sets when it opens a record. Changing a default changes the meaning of every
// script that omits that keyword.
TEST_F(VehicleScripts, ARecordStartsFromTheDefaults) {
  const VehicleDsc& d = Read("Vehicle Plain Tractor 2\nprefab vehicles\\plain.x\n");
  ASSERT_EQ(Physics.m_dwVehicleDscs, 1u);
  // The name is the rest of the line, inner spaces and the digit included, and not just the first
  // word.
  EXPECT_STREQ(d.szName, "Plain Tractor 2");
  EXPECT_STREQ(d.szFileName, "test.txt");
  // These texts are the MC01 and MC02 entries that SetUp writes and loads as language 0. The text
  // manager must therefore be filled before the scripts are read, or the default descriptions
  // could not match.
  EXPECT_STREQ(d.Desc1, "Reliable and simple.");
  EXPECT_STREQ(d.Desc2, "Made in the valley.");
  // The default is in stored units, after the division by five: a script would have to say Mass
  // 4000 to get the same 800.
  EXPECT_EQ(d.Mass, 800.0f);
  EXPECT_EQ(d.Tank, 100.0f);
  EXPECT_EQ(d.grain_capacity, 480.0);
  EXPECT_EQ(d.Price, 1000.0f);
  EXPECT_EQ(d.BHP, 100.0f);
  EXPECT_EQ(d.przesuniecie_fizyki_gora, 1.5f);
  EXPECT_EQ(d.mnoznik_fizyki_y, 1.0f);
  // Attachment slots run from 0 to 31, so 32 points at no slot. Not every slot index follows this:
  // the trolley starts at -1, and wrapper_lift starts at 0, which is also the number of a real
  // slot.
  EXPECT_EQ(d.tpath_left, 32);
  EXPECT_EQ(d.tpath_right, 32);
  EXPECT_EQ(d.wrapper_stretch, 32);
  EXPECT_EQ(d.wrapper_lift, 0);
  EXPECT_EQ(d.iTrolleyAttachment, -1);
  EXPECT_EQ(d.iFront3PAttachment, 32);
  for (int32_t parent : d.iParentAttachment) EXPECT_EQ(parent, -1);
  for (int32_t wheel : d.iAttachmentWheelWheel) EXPECT_EQ(wheel, -1);
  EXPECT_STREQ(d.working_sound, "sfx\\vehicles\\tractor_mowing.wav");
  EXPECT_STREQ(d.engine_start_sound, "sfx\\vehicles\\engine_start.wav");
  EXPECT_STREQ(d.szExhaustFx, "dymek_rura");
  EXPECT_STREQ(d.szThickExhaustFx, "dymek_rura_gruby");
  EXPECT_STREQ(d.Driver_Anim_Drive, "drive");
  EXPECT_EQ(d.korekcja_kierownicy, -0.17f);
  EXPECT_EQ(d.Wysokosc_Podniesienia3P, 0.34f);
  EXPECT_EQ(d.engine_frequency_base, 20000);
  EXPECT_EQ(d.manual[0], 4);
  EXPECT_EQ(d.track[7].fSpeed, 1.0f);
  EXPECT_EQ(d.fWheelScale[15], 1.0f);
  EXPECT_EQ(d.fWheelBase[0], 0.5f);
  EXPECT_EQ(d.rotate_cmd4_second[31], 1.0f);
  EXPECT_EQ(d.lift_cmd4_second[0], 1.0f);
  EXPECT_EQ(d.lift_cmd4_third[0], 0.0f);
  EXPECT_EQ(d.rotate[0].rate, 0.0f) << "a record read from a script starts with its rules cleared";
  // A count cannot be negative, so a sum of 0 shows that all three lists start empty.
  EXPECT_EQ(d.dwWheels + d.dwAttachments + d.dwPistons, 0u);
  EXPECT_EQ(d.traktor + d.przyczepa + d.suitable_for[0], 0);
}

// Lines, and what they store.
struct ConversionCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* lines;
  // Receives the finished record, so each case can look at whichever fields its lines touch,
  // including ones that must have stayed unset.
  std::function<void(const VehicleDsc&)> check;
};

// Joins the fixture's script folder and reader to a parameter, so each case runs as a separate
// test with its own temporary folder and a newly read record.
class VehicleConversions : public VehicleScriptTest, public testing::WithParamInterface<ConversionCase> {};

// The record line is put in front here because lines before the first Vehicle line belong to no
// record. A case therefore lists just the keywords it is about.
TEST_P(VehicleConversions, StoreWhatTheRuleSays) {
  const ConversionCase& c = GetParam();
  c.check(Read(std::string("Vehicle V\n") + c.lines));
}

// The order of lines inside one entry matters where a rule looks at what has been read so far, as
// the two siewnik cases show.
const ConversionCase kConversions[] = {
    {"MassIsAFifth", "Mass 4000\n", [](const VehicleDsc& d) { EXPECT_EQ(d.Mass, 800.0f); }},
    {"SuitableForTakesKindsZeroToNine", "suitable_for 3 12 1\n",
     [](const VehicleDsc& d) {
       // The 12 lies outside 0 to 9 and is dropped without ending the list, so the 1 after it
       // still counts. Kinds 3 and 1 end up set and the other eight stay clear.
       for (int kind = 0; kind < 10; ++kind) EXPECT_EQ(d.suitable_for[kind], kind == 3 || kind == 1) << kind;
     }},
    {"KlasaAboveThreeIsThree", "klasa 7\n", [](const VehicleDsc& d) { EXPECT_EQ(d.klasa, 3); }},
    {"KlasaBelowZeroIsZero", "klasa -2\n", [](const VehicleDsc& d) { EXPECT_EQ(d.klasa, 0); }},
    {"ColourIsClampedAndMarked", "Color 0.5 2 -1\n",
     [](const VehicleDsc& d) {
       // Each channel is held to the range 0 to 1 separately: 0.5 passes, 2 becomes 1 and -1
       // becomes 0. The mark beside them tells a colour given in the script from one left alone.
       EXPECT_EQ(d.Color[0], 0.5f);
       EXPECT_EQ(d.Color[1], 1.0f);
       EXPECT_EQ(d.Color[2], 0.0f);
       EXPECT_EQ(d.bColorGiven, 1);
     }},
    {"CargoMultipliersStayWithinATenthAndTen",
     "mnoznik_skali_ladunku 20\nmnoznik_wzrostu_ladunku 0.01\nmnoznik_skali_ladunku_x 2.5\n",
     [](const VehicleDsc& d) {
       // The limits themselves are stored when a value falls outside: 20 comes down to 10 and 0.01
       // goes up to 0.1, while 2.5 lies between them and is kept.
       EXPECT_EQ(d.mnoznik_skali_ladunku, 10.0f);
       EXPECT_EQ(d.mnoznik_wzrostu_ladunku, 0.1f);
       EXPECT_EQ(d.mnoznik_skali_ladunku_x, 2.5f);
     }},
    {"GrainCapacityKeepsDoublePrecision", "grain_capacity 1234.5678901\n",
     [](const VehicleDsc& d) { EXPECT_EQ(d.grain_capacity, 1234.5678901); }},
    {"NumbersAreReadByTheirPrefix", "width 3.5m\nBHP abc\nmax_vel -2e1x\nkombajn_id 12.9\n",
     [](const VehicleDsc& d) {
       // Reading stops at the first character that cannot continue the number. So 3.5m gives 3.5,
       // -2e1x gives -20 with its exponent applied, and the integer field takes 12 from 12.9
       // without rounding. A word with no number at all gives 0, which replaces the default BHP of
       // 100.
       EXPECT_EQ(d.width, 3.5f);
       EXPECT_EQ(d.BHP, 0.0f);
       EXPECT_EQ(d.max_vel, -20.0f);
       EXPECT_EQ(d.kombajn_id, 12);
     }},
    {"KeywordsIgnoreCaseAndTabs", "mASS\t\t1000\n  TRAKTOR\n",
     [](const VehicleDsc& d) {
       // Several tabs count as one gap and leading spaces are skipped. The mass also passes
       // through its usual rule: 1000 / 5 = 200.
       EXPECT_EQ(d.Mass, 200.0f);
       EXPECT_EQ(d.traktor, 1);
     }},
    {"ANeedleWithoutScaleHasScaleOne", "wskazowka_obrotow 10 20 30 0.005\nwskazowka_predkosc 1 2 3 -0.5\n",
     [](const VehicleDsc& d) {
       EXPECT_EQ(d.wskazowka_obrotow[2], 30.0f);
       // The scale 0.005 is too close to zero to be used and is taken as missing, which gives 1.
       // The -0.5 below is kept, so the rule must go by size and not treat negative scales as too
       // small.
       EXPECT_EQ(d.wskazowka_obrotow[3], 1.0f);
       EXPECT_EQ(d.wskazowka_predkosc[3], -0.5f);
     }},
    {"DashboardPointsAreTwoFloats", "napis_czas 100 -5\ngraf_pole 7 8\n",
     [](const VehicleDsc& d) {
       EXPECT_EQ(d.napis_czas[0], 100.0f);
       EXPECT_EQ(d.napis_czas[1], -5.0f);
       EXPECT_EQ(d.graf_pole[1], 8.0f);
     }},
    {"CvtKeepsWhetherItsValueIsNonZero", "CVT 0\n",
     [](const VehicleDsc& d) {
       // The keyword alone sets the first flag, even with the value 0. Whether the value is
       // non-zero is kept apart in the second one, so the two must not be merged.
       EXPECT_EQ(d.CVT, 1);
       EXPECT_EQ(d.bCVTValue, 0);
     }},
    {"CvtWithAValue", "CVT 2\n", [](const VehicleDsc& d) { EXPECT_EQ(d.bCVTValue, 1); }},
    {"TextsTakeTheirWordOrTheRest", "tag  Big red  tractor \nicon shop\\red.dds extra\nprefab a.x b.x\n",
     [](const VehicleDsc& d) {
       // A tag takes the rest of the line: the spaces around it are trimmed but the double space
       // inside stays. The icon and the prefab stop at the first gap, so the words extra and b.x
       // are lost.
       EXPECT_STREQ(d.tag, "Big red  tractor");
       EXPECT_STREQ(d.icon, "shop\\red.dds");
       EXPECT_STREQ(d.prefab, "a.x");
     }},
    {"FlagsWithAWordKeepIt", "kostkujaca bales\\extra.x\nheder_V2 wide\nfrontloader_manure fork.x\n",
     [](const VehicleDsc& d) {
       // The flag and the word go to separate fields, so the flag can be tested without looking at
       // the text.
       EXPECT_EQ(d.kostkujaca, 1);
       EXPECT_STREQ(d.szKostkujacaMesh, "bales\\extra.x");
       EXPECT_EQ(d.heder_V2, 1);
       EXPECT_STREQ(d.szHederV2, "wide");
       EXPECT_STREQ(d.szManureForkMesh, "fork.x");
     }},
    {"SiewnikAfterALowCapacityGivesAThousand", "grain_capacity 0.5\nsiewnik\n",
     [](const VehicleDsc& d) {
       // The siewnik line looks at the capacity as it stands at that moment. Here 0.5 has already
       // been read, so it is raised to 1000; in the next case the capacity line comes later and
       // its 0.5 simply overwrites.
       EXPECT_EQ(d.siewnik, 1);
       EXPECT_EQ(d.grain_capacity, 1000.0);
     }},
    {"SiewnikBeforeTheCapacityKeepsIt", "siewnik\ngrain_capacity 0.5\n",
     [](const VehicleDsc& d) { EXPECT_EQ(d.grain_capacity, 0.5); }},
    {"MirrorsKeepTwoWords", "mirror_cam cam1 cam1target\n",
     [](const VehicleDsc& d) {
       EXPECT_EQ(d.mirror_cam.bGiven, 1);
       EXPECT_STREQ(d.mirror_cam.szFirst, "cam1");
       EXPECT_STREQ(d.mirror_cam.szSecond, "cam1target");
       // Each mirror has its own mark, so one mirror line must not make another mirror look
       // defined.
       EXPECT_EQ(d.mirror_left.bGiven, 0);
     }},
    {"HooksTakeTheirSocket", "hak_gorny upper\nzaczep3p hitch\n",
     [](const VehicleDsc& d) {
       EXPECT_EQ(d.hak_gorny.bGiven, 1);
       EXPECT_STREQ(d.hak_gorny.szSocket, "upper");
       // This keyword keeps its flag and its socket in two plain fields, where hak_gorny holds
       // both in one structure.
       EXPECT_EQ(d.zaczep3p, 1);
       EXPECT_STREQ(d.szZaczep3PSocket, "hitch");
     }},
    {"TrolleyPartsTakeMeshAndSocket", "trolley_gate gate.x g1\ntrolley_piston1 p1.x ps\ntrolley_piston4 p4.x\n",
     [](const VehicleDsc& d) {
       EXPECT_STREQ(d.trolley_gate.szMesh, "gate.x");
       EXPECT_STREQ(d.trolley_gate.szSocket, "g1");
       // The keyword's number counts from 1 and the array from 0, so trolley_piston1 fills element
       // 0 and trolley_piston4 element 3.
       EXPECT_STREQ(d.szTrolleyPistonMesh[0], "p1.x");
       // The pistons share a single socket field. The trolley_piston4 line names no socket, and
       // the one given by trolley_piston1 stays in place.
       EXPECT_STREQ(d.szTrolleyPistonSocket, "ps");
       EXPECT_STREQ(d.szTrolleyPistonMesh[3], "p4.x");
     }},
    {"ManualGearsAreTwoIntegers", "manual 6 2\n",
     [](const VehicleDsc& d) {
       EXPECT_EQ(d.manual[0], 6);
       EXPECT_EQ(d.manual[1], 2);
     }},
};

// The lambda names each test after its case, so a failure shows which rule broke instead of a bare
// index. GoogleTest rejects duplicate names and names with spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Lines, VehicleConversions, testing::ValuesIn(kConversions),
                         [](const testing::TestParamInfo<ConversionCase>& p) { return std::string(p.param.name); });

// Every list gets exactly one line more than it can hold. The extra line must be dropped without
// raising the count, since storing it would write past the end of the arrays.
TEST_F(VehicleScripts, CountedListsStopAtTheirCapacity) {
  const VehicleDsc& d = Read("Vehicle V\n" + Lines(17, "wheel w.x s 1") + Lines(9, "vehicle_light l 1 2 255 0 51") +
                             Lines(32, "piston p.x 1 a 2 b up") + Lines(8, "Wheel_Spin_Splash_Sound_Mud m.wav 0.5") +
                             Lines(9, "track 1 2 3") + Lines(33, "working_FX fx s 0 1 mesh 0.001") +
                             Lines(33, "swiatlo_przod front 1 7") + Lines(33, "roller r.x 4 rs") +
                             Lines(33, "attachment_wheel aw.x s"));
  EXPECT_EQ(d.dwWheels, 16u);
  EXPECT_EQ(d.dwLights, 8u);
  // Index 7 is the last light that fits. Colours are written as 0 to 255 and stored as fractions:
  // 255 / 255 = 1 and 51 / 255 = 0.2.
  EXPECT_EQ(d.fLightColor[7][0], 1.0f);
  EXPECT_FLOAT_EQ(d.fLightColor[7][2], 0.2f);
  EXPECT_EQ(d.dwPistons, 31u) << "the 32nd piston line is ignored";
  EXPECT_EQ(d.Wheel_Spin_Splash_Sound_Mud.dwCount, 7u);
  // The seventh and last entry that fits, which shows that the full list is usable and the limit
  // does not cut in one early.
  EXPECT_EQ(d.Wheel_Spin_Splash_Sound_Mud.fPause[6], 0.5f);
  EXPECT_EQ(d.dwTracks, 8u);
  EXPECT_EQ(d.dwWorkingFx, 32u);
  EXPECT_EQ(d.fWorkingFxValue[31], 1.0f) << "below 0.01 becomes 1.0";
  EXPECT_EQ(d.dwFrontLights, 32u);
  EXPECT_EQ(d.dwRollers, 32u);
  EXPECT_STREQ(d.szRollerSocket[31], "rs");
  EXPECT_EQ(d.dwAttachmentWheels, 32u);
}

// The four wheel keywords append to one shared list in script order, so a wheel's index is the
// position of its line. What kind it is shows just in the marker arrays.
TEST_F(VehicleScripts, WheelLinesMarkTheirWheel) {
  const VehicleDsc& d = Read(
      "Vehicle V\nfront_wheel f.x wheel_fl 0.8\nrear_wheel r.x wheel_rl 0.005\nwheel_invisible i.x hidden\n"
      "wheel plain.x axle 2\n");
  ASSERT_EQ(d.dwWheels, 4u);
  EXPECT_STREQ(d.szWheelMesh[0], "f.x");
  EXPECT_STREQ(d.szWheelSocket[0], "wheel_fl");
  EXPECT_EQ(d.fWheelScale[0], 0.8f);
  EXPECT_EQ(d.fWheelScale[1], 1.0f) << "below 0.01 becomes 1.0";
  EXPECT_EQ(d.fWheelScale[2], 1.0f) << "no scale given";
  EXPECT_EQ(d.fWheelScale[3], 2.0f);
  // One row per marker, one column per line of the script: column 0 is the front wheel, 1 the
  // rear, 2 the invisible one and 3 the plain wheel, which carries no mark at all.
  const uint8_t front[] = {1, 0, 0, 0}, rear[] = {0, 1, 0, 0}, invisible[] = {0, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.bWheelFront[i], front[i]) << i;
    EXPECT_EQ(d.bWheelRear[i], rear[i]) << i;
    EXPECT_EQ(d.bWheelInvisible[i], invisible[i]) << i;
  }
}

TEST_F(VehicleScripts, PartsAndEffectsReadEveryWord) {
  const VehicleDsc& d = Read(
      "Vehicle V\npiston p.x 2 from 3 to up\npiston q.x 0 a 0 b right\npiston r.x 0 a 0 b Up\n"
      "track 0 5 0.005\nmove_on_unload 2 1 -3\nworking_FX dust s 3 7 soil.x 0.5\nworking_FX smoke s 0 0\n"
      "attachment_wheel aw.x s 2 0.0005 0.005\nattachment_wheel aw.x s 0 1.5 -2\nattachment_wheel aw.x s\n"
      "swiatlo_przod lamp 0 9\nswiatlo_tyl rear 4\nWheel_Splash_Sound_Enter_Water splash.wav 1.5\n"
      "spill_grain_fx spill pipe 3\n");
  EXPECT_STREQ(d.szPistonMesh[0], "p.x");
  EXPECT_EQ(d.iPistonSource[0], 2);
  EXPECT_STREQ(d.szPistonSourceSocket[0], "from");
  EXPECT_EQ(d.iPistonTarget[0], 3);
  EXPECT_STREQ(d.szPistonTargetSocket[0], "to");
  // The direction word is reduced to a number by its first letter: up gives 3 and right gives 1.
  // These are not the numbers of the rotate line, where up is 2, so the two conversions cannot be
  // shared.
  EXPECT_EQ(d.iPistonAxis[0], 3);
  EXPECT_EQ(d.iPistonAxis[1], 1);
  EXPECT_EQ(d.iPistonAxis[2], 0) << "only a lower-case first letter names an axis";
  EXPECT_EQ(d.track[0].iAttachment, 0);
  EXPECT_EQ(d.track[0].iParamSlot, 5);
  // The speed 0.005 is below 0.01 and so becomes 1. The -3 of the unload line is kept, because a
  // negative speed is a valid value there.
  EXPECT_EQ(d.track[0].fSpeed, 1.0f);
  EXPECT_EQ(d.move_on_unload[0].fSpeed, -3.0f);
  EXPECT_EQ(d.dwMoveOnUnload, 1u);
  EXPECT_EQ(d.iWorkingFxNumber[0], 3);
  // The flag is stored as 1 for any non-zero word, here 7, and does not keep the number.
  EXPECT_EQ(d.bWorkingFxFlag[0], 1);
  EXPECT_STREQ(d.szWorkingFxText[0], "soil.x");
  EXPECT_EQ(d.fWorkingFxValue[0], 0.5f);
  EXPECT_EQ(d.bWorkingFxFlag[1], 0);
  // The smoke line ends after its flag, so its value is missing and falls back to 1 in the same
  // way as one that is too small.
  EXPECT_EQ(d.fWorkingFxValue[1], 1.0f);
  EXPECT_EQ(d.iAttachmentWheelWheel[0], 1) << "the script counts wheels from 1";
  // Both numbers of this line, 0.0005 and 0.005, are too small and become 1. The second line's 1.5
  // and -2 are stored as written.
  EXPECT_EQ(d.fAttachmentWheelScale[0], 1.0f);
  EXPECT_EQ(d.fAttachmentWheelFifth[0], 1.0f);
  // The script's 0 becomes -1 when 1 is taken off, which is the value that already stands for no
  // wheel.
  EXPECT_EQ(d.iAttachmentWheelWheel[1], -1);
  EXPECT_EQ(d.fAttachmentWheelScale[1], 1.5f);
  EXPECT_EQ(d.fAttachmentWheelFifth[1], -2.0f);
  EXPECT_EQ(d.iAttachmentWheelWheel[2], -1) << "no third word";
  // A front light line has a flag between its socket and its value. A rear light line has none, so
  // its second word, 4, is the value itself.
  EXPECT_EQ(d.bFrontLightFlag[0], 0);
  EXPECT_EQ(d.iFrontLightValue[0], 9);
  EXPECT_STREQ(d.szRearLightSocket[0], "rear");
  EXPECT_EQ(d.iRearLightValue[0], 4);
  EXPECT_STREQ(d.Wheel_Splash_Sound_Enter_Water.szSound[0], "splash.wav");
  EXPECT_EQ(d.Wheel_Splash_Sound_Enter_Water.fPause[0], 1.5f);
  EXPECT_STREQ(d.szSpillGrainSocket, "pipe");
  // This attachment number is stored as written, like the piston's 2 and 3 above, whereas the
  // attachment wheel's number loses 1. Each keyword's way of counting has to be kept.
  EXPECT_EQ(d.iSpillGrainAttachment, 3);
}

// A modifier line writes to the slot whose number equals the attachments read so far, and an
// attachment line then fills that slot and raises the count. So wobbly marks slot 0 before a.x is
// read, and the next group marks slot 1, which b.x takes. Moving a modifier below its attachment
// line would mark the following part instead.
TEST_F(VehicleScripts, ModifiersFillTheSlotOfTheNextAttachmentLine) {
  const VehicleDsc& d = Read(
      "Vehicle V\nwobbly\nrotate_cmd0 45 y\nattachment a.x s0\n"
      "visible_when_attached\nrake_rotor 2.5 grass\nwrapper_lift\ntpath_right\n3P_Lift_Angle 0.1 0.2\n"
      "attachment_physics b.x s1 1\n"
      "attachment_stopka c.x s2 0.25 0.75\nvisible_when_attached\n");
  ASSERT_EQ(d.dwAttachments, 3u);
  EXPECT_STREQ(d.szAttachmentMesh[0], "a.x");
  EXPECT_STREQ(d.szAttachmentSocket[0], "s0");
  EXPECT_EQ(d.wobbly[0], 1);
  EXPECT_EQ(d.rotate_cmd0_angle[0], 45.0f);
  EXPECT_EQ(d.rotate_cmd0_axis[0], 1);
  EXPECT_EQ(d.iParentAttachment[0], -1);
  EXPECT_EQ(d.visible_when_attached[1], 1);
  EXPECT_EQ(d.bRakeRotor[1], 1);
  EXPECT_EQ(d.fRakeRotorSpeed[1], 2.5f);
  EXPECT_STREQ(d.szRakeRotorSocket[1], "grass");
  // Here the field holds the slot number itself and not a flag. One attachment has been read at
  // that point, so 1 is stored, the place b.x is about to take.
  EXPECT_EQ(d.wrapper_lift, 1);
  EXPECT_EQ(d.tpath_right, 1);
  EXPECT_EQ(d.bTrailerPathGiven, 1);
  EXPECT_EQ(d._3P_Lift_Angle[1][1], 0.2f);
  EXPECT_EQ(d.bPhysics[1], 1);
  // The 1 on the b.x line becomes 0, which makes a.x the parent. An attachment line with no such
  // word, like a.x itself, keeps -1.
  EXPECT_EQ(d.iParentAttachment[1], 0) << "the script counts attachments from 1";
  EXPECT_EQ(d.bStand[2], 1);
  // The value comes first and the slot second in this array: [0][2] and [1][2] are the two numbers
  // of the attachment in slot 2.
  EXPECT_EQ(d.fStandValues[0][2], 0.25f);
  EXPECT_EQ(d.fStandValues[1][2], 0.75f);
  EXPECT_EQ(d.visible_when_attached[2], 0);
  EXPECT_EQ(d.visible_when_attached[3], 1) << "a modifier after the last attachment marks the next, empty slot";
}

// Three rotate lines each go to the slot of the attachment line after them. The first is correct,
// the second has a wrong axis and the third a wrong condition, which shows how far the reader gets
// in each case.
TEST_F(VehicleScripts, TheRotateLineFillsItsSlotsRule) {
  const VehicleDsc& d = Read(
      "Vehicle Rotor\nrotate up speed 90\nattachment a.x s\n"
      "rotate sideways SPEED 180 add_rot_up 90 bogus 10 add_rot_forward -45\nattachment b.x s\n"
      "rotate right stall 10 add_rot_right\nattachment c.x s\n");
  const RotateParams& first = d.rotate[0];
  EXPECT_EQ(first.axis, 2);
  EXPECT_EQ(first.condition, 2);
  EXPECT_EQ(first.bEnabled, 1);
  // Speeds and added angles are written in degrees and stored in radians: 90 gives about 1.5708
  // and -45 about -0.7854.
  EXPECT_NEAR(first.rate, 1.5708f, 1e-4f);
  const RotateParams& second = d.rotate[1];
  // The wrong word does not end the line: SPEED is still read, in capitals, and so are the added
  // rotations after it.
  EXPECT_EQ(second.axis, 0) << "a wrong axis word leaves the axis";
  EXPECT_EQ(second.condition, 2);
  EXPECT_EQ(second.bEnabled, 1);
  EXPECT_NEAR(second.add_rot_up, 1.5708f, 1e-4f);
  EXPECT_NEAR(second.add_rot_forward, -0.7854f, 1e-4f) << "an unknown add word is skipped with its value";
  const RotateParams& third = d.rotate[2];
  EXPECT_EQ(third.axis, 1);
  // A wrong condition leaves the rule switched off although its axis was already stored, so code
  // that uses a rule must look at this mark and not at the axis.
  EXPECT_EQ(third.bEnabled, 0);
  EXPECT_EQ(third.add_rot_right, 0.0f);
  // The messages count slots from 0, so attachment 1 is the second rotate line. The unknown word
  // bogus adds no message.
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "Rotor - rotate attachment param with WRONG axle for attachment 1",
                          "Rotor - rotate attachment param with WRONG condition for attachment 2",
                      }));
}

TEST_F(VehicleScripts, CommandRotationsNameTheirAxisByLetterOrNumber) {
  const VehicleDsc& d = Read(
      "Vehicle V\nrotate_cmd4 1 2 X 0 0\nrotate_cmd0 1 X\nrotate_cmd3 1 z 3\nattachment a.x s\n"
      "rotate_cmd4 1 0 5 4 0.5\nrotate_cmd4_fwd 7 0 2\nlift_cmd4 1 2 3\nrotate_cmd1 4 5\nrotate_on_fill 6\n"
      "attachment b.x s\n");
  // An X stores 2 on a rotate_cmd4 line but 0 on the rotate_cmd0 line after it. The letter's
  // result depends on the keyword, so one conversion cannot stand in for the other.
  EXPECT_EQ(d.rotate_cmd4_axis[0], 2);
  EXPECT_EQ(d.rotate_cmd4_second[0], 2.0f);
  EXPECT_EQ(d.rotate_cmd4_fourth[0], 0.0f);
  EXPECT_EQ(d.rotate_cmd4_fifth[0], 1.0f) << "zero values leave the defaults";
  EXPECT_EQ(d.rotate_cmd0_axis[0], 0);
  EXPECT_EQ(d.rotate_cmd3_axis[0], 2);
  EXPECT_EQ(d.rotate_cmd3_third[0], 3.0f);
  // A number is taken as the axis unchanged, even 5, and is not limited to the values the letters
  // give.
  EXPECT_EQ(d.rotate_cmd4_axis[1], 5);
  // The zero in the second place is stored and replaces its default of 1. Just above, a zero in
  // the fifth place left the default standing, so the two words follow different rules.
  EXPECT_EQ(d.rotate_cmd4_second[1], 0.0f);
  EXPECT_EQ(d.rotate_cmd4_fourth[1], 4.0f);
  EXPECT_EQ(d.rotate_cmd4_fifth[1], 0.5f);
  EXPECT_EQ(d.rotate_cmd4_fwd_first[1], 7.0f);
  EXPECT_EQ(d.rotate_cmd4_fwd_second[1], 0.0f);
  EXPECT_EQ(d.rotate_cmd4_fwd_third[1], 2.0f);
  EXPECT_EQ(d.lift_cmd4_first[1], 1.0f);
  EXPECT_EQ(d.lift_cmd4_second[1], 2.0f);
  EXPECT_EQ(d.lift_cmd4_third[1], 3.0f);
  EXPECT_EQ(d.rotate_cmd1_second[1], 5.0f);
  EXPECT_EQ(d.rotate_on_fill[1], 6.0f);
  // One mark for the whole record, while the angles and axes beside it are kept per slot.
  EXPECT_EQ(d.bRotateCmd4Given, 1);
}

// Each line takes the next slot, and the special kinds also note that slot's number in one field
// of the record. The numbers expected below are therefore the positions of the lines, starting
// from 0.
TEST_F(VehicleScripts, AttachmentKindsSetTheirSlotAndTheRecordsIndex) {
  const VehicleDsc& d = Read(
      "Vehicle Crane\nattachment_zboze z.x s 1\nattachment_physics_full p.x s 1\nattachment_trolley t.x s\n"
      "attachment_axle x.x s\nattachment_front3p f.x s\nattachment_anim_fx fx.x s 2 0.005 3 -0.001\n"
      "attachment_crane0 c0.x s\nattachment_crane c.x s 7\nattachment_door d.x s door2 90\n");
  ASSERT_EQ(d.dwAttachments, 9u);
  EXPECT_EQ(d.bZboze[0], 1);
  EXPECT_EQ(d.iParentAttachment[0], 0);
  // The sum is 2 just when both marks are set: a full physics attachment counts as a physics one
  // too.
  EXPECT_EQ(d.bPhysics[1] + d.bPhysicsFull[1], 2);
  EXPECT_EQ(d.iParentAttachment[1], -1) << "a full physics attachment takes no parent";
  EXPECT_EQ(d.iTrolleyAttachment, 2);
  EXPECT_EQ(d.iAxleAttachment, 3);
  EXPECT_EQ(d.iFront3PAttachment, 4);
  EXPECT_EQ(d.iAnimFxAttachment, 5);
  // Of the three numbers after the parent, 0.005 and -0.001 are too close to zero and become 1,
  // and 3 is kept.
  EXPECT_EQ(d.fAnimFxValues[0], 1.0f);
  EXPECT_EQ(d.fAnimFxValues[1], 3.0f);
  EXPECT_EQ(d.fAnimFxValues[2], 1.0f);
  EXPECT_EQ(d.iParentAttachment[5], 1);
  EXPECT_EQ(d.bCrane0[6], 1);
  EXPECT_EQ(d.bCrane[7], 1);
  EXPECT_EQ(d.iCraneAttachment, 7);
  // The script's 7 becomes slot 6, the attachment_crane0 line just before, so the crane hangs on
  // that part.
  EXPECT_EQ(d.iParentAttachment[7], 6);
  EXPECT_EQ(d.iDoorAttachment, 8);
  EXPECT_STREQ(d.szSecondDoor, "door2");
  EXPECT_NEAR(d.fDoorRotation, 1.5708f, 1e-4f);
  // Every line has the words it needs, so the reader must stay silent. A message here would mean
  // that a correct script is reported as wrong.
  EXPECT_TRUE(Logged().empty());
}

// The 33rd attachment is dropped and the count stays at 32. A modifier would then use 32 as its
// slot, one element past the last, so the reader has to ignore both lines that follow.
TEST_F(VehicleScripts, ThirtyTwoAttachmentsFillTheSlotsAndModifiersStop) {
  const VehicleDsc& d = Read("Vehicle V\n" + Lines(33, "attachment a.x s") + "wobbly\nwrapper_lift\n");
  EXPECT_EQ(d.dwAttachments, 32u);
  // Had the line been obeyed, the field would hold 32 instead of its default 0.
  EXPECT_EQ(d.wrapper_lift, 0) << "no slot is left to index";
}

TEST_F(VehicleScripts, MissingWordsAreLoggedWhereTheRulesSaySo) {
  Read("Vehicle Hauler\nzaczep\nzaczep3p\nzaczep_front3p\nhak\nhak_tyl\nhak_front\nhak_gorny\nhak_siewnik\n"
       "steering_wheel\nattachment_trolley a.x s\nattachment_trolley b.x s\nattachment_door d.x s\n");
  // The record the call above returned: the text is read as the only script, so it is always the
  // first in the table.
  const VehicleDsc& d = Physics.m_VehicleDscs[0];
  EXPECT_EQ(d.zaczep3p + d.zaczep_front3p + d.hak.bGiven + d.hak_siewnik.bGiven, 0) << "an empty socket clears";
  // The warning does not stop the line. Both trolleys get slots, 0 and 1, and the index moves on
  // to the second.
  EXPECT_EQ(d.iTrolleyAttachment, 1) << "the later trolley line is taken";
  // The comparison covers the wording and the order, which is that of the script lines. One line
  // can give two messages, as the steering wheel and the door do. Some messages end in the
  // record's name and the door's in the file's name.
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "No hitch prefab defined!",
                          "No hitch socket defined!",
                          "No trailer socket in thill!",
                          "No tractor socket in thill!",
                          "no hitch 3P socket!",
                          "No hook socket!",
                          "No rear hook socket!",
                          "No front hook socket!",
                          "No upper hook socket!",
                          "No seeder hook socket!",
                          "ERROR: Unidentified steering wheel Hauler",
                          "ERROR: Unidentified steering wheel socket Hauler",
                          "ERROR - attachment trolley defined more than once for Hauler",
                          "NO 2nd door attachment for test.txt",
                          "Zero door rotation for test.txt",
                      }));
}

TEST_F(VehicleScripts, LongWordsAreCutToTheirFields) {
  const std::string longName(300, 'n'), longSocket(100, 's');
  const VehicleDsc& d = Read("Vehicle V\nprefab " + longName + "\nhak " + longSocket + "\nrake_rotor 1 " + longSocket +
                             "\nattachment a.x s\n");
  // Each limit leaves one byte for the terminating zero: 255 characters in a field of 256, 63 in
  // one of 64 and 31 in one of 32. The rest of the word is discarded and reading goes on with the
  // next line.
  EXPECT_EQ(std::string(d.prefab), longName.substr(0, 255));
  EXPECT_EQ(std::string(d.hak.szSocket), longSocket.substr(0, 63));
  EXPECT_EQ(std::string(d.szRakeRotorSocket[0]), longSocket.substr(0, 31));
}

TEST_F(VehicleScripts, OneFileMayHoldSeveralRecordsAndLinesBeforeTheFirstBelongToNone) {
  Script("a.txt", "Vehicle First\nwidth 3\nVehicle Second\nwidth 4\n");
  // The first two lines stand before any Vehicle line. They must not fall to the record left open
  // by a.txt, nor wait for Third.
  Script("b.txt", "width 7\ntraktor\nVehicle Third\n");
  Load();
  ASSERT_EQ(Physics.m_dwVehicleDscs, 3u);
  EXPECT_STREQ(Physics.m_VehicleDscs[0].szName, "First");
  EXPECT_EQ(Physics.m_VehicleDscs[0].width, 3.0f);
  EXPECT_EQ(Physics.m_VehicleDscs[1].width, 4.0f);
  EXPECT_EQ(Physics.m_VehicleDscs[1].traktor, 0) << "the next file's stray lines do not reach it";
  EXPECT_STREQ(Physics.m_VehicleDscs[2].szFileName, "b.txt");
  // The default width, which shows that the stray 7 at the top of the file was not carried into
  // the record opened after it.
  EXPECT_EQ(Physics.m_VehicleDscs[2].width, 10.0f);
}

// The table takes 63 records. The test writes one script more and then looks closely at the last
// one accepted, since a limit checked in the wrong place could cut that record short.
TEST_F(VehicleScripts, The63rdRecordIsReadInFullAndTheNextIsRefused) {
  for (int i = 1; i <= 64; ++i) {
    char name[32];
    // The zero padding makes name order equal number order. Without it v10 would come before v2,
    // and Machine 63 would not be the record at the limit.
    std::snprintf(name, sizeof name, "v%02d.txt", i);
    // The lines cover a text, a converted number, a flag, a counted list and a socket, so a record
    // that was opened but only partly filled would be noticed.
    Script(name, "Vehicle Machine " + std::to_string(i) + "\nprefab m" + std::to_string(i) +
                     ".x\nMass 2000\ntraktor\nfront_wheel w.x wheel_fl 1\nzaczep3p hitch\n");
  }
  Load();
  EXPECT_EQ(Physics.m_dwVehicleDscs, 63u);
  EXPECT_EQ(Logged(), std::vector<std::string>{"MAX_VEHICLES exceeded!"});
  const VehicleDsc& last = Physics.m_VehicleDscs[62];
  EXPECT_STREQ(last.szName, "Machine 63");
  EXPECT_STREQ(last.prefab, "m63.x");
  // The mass rule applies to the last record as to any other: 2000 / 5 = 400.
  EXPECT_EQ(last.Mass, 400.0f);
  EXPECT_EQ(last.traktor, 1);
  EXPECT_EQ(last.dwWheels, 1u);
  EXPECT_STREQ(last.szZaczep3PSocket, "hitch");
  // The refused script leaves nothing behind that a lookup could find.
  EXPECT_EQ(GetVehicleDscByName("m64.x"), nullptr);
  EXPECT_EQ(Physics.m_VehicleDscs[63].szName[0], 0) << "the table's last record is never used";
}

// Code that holds a pointer to a definition keeps it across a reread, so the table must not move
// and a.x must land in the same record again. That holds here because a.txt is still read first.
TEST_F(VehicleScripts, ARereadRewritesTheRecordsInPlace) {
  Script("a.txt", "Vehicle A\nprefab a.x\nwidth 3\n");
  Script("b.txt", "Vehicle B\nprefab b.x\n");
  Load();
  const VehicleDsc* a = GetVehicleDscByName("a.x");
  ASSERT_EQ(a, &Physics.m_VehicleDscs[0]);
  // The file is replaced in the same folder and the next Load packs it again, so the held pointer
  // must then show width 5.
  Script("a.txt", "Vehicle A\nprefab a.x\nwidth 5\n");
  game.Write("scripts/vehicles/b.txt", "");  // no record any more
  Load();
  EXPECT_EQ(Physics.m_dwVehicleDscs, 1u);
  EXPECT_EQ(GetVehicleDscByName("a.x"), a) << "vehicles keep their pointers";
  EXPECT_EQ(a->width, 5.0f);
  // The lookup stops at the record count. The entry for b.x still lies in memory, as the next
  // check shows, but it can no longer be found.
  EXPECT_EQ(GetVehicleDscByName("b.x"), nullptr);
  EXPECT_STREQ(Physics.m_VehicleDscs[1].szName, "B") << "a record beyond the count keeps its contents";
  // Leaving the world resets the count, and that alone is enough to make every lookup fail.
  Physics.OnLeaveWorld();
  EXPECT_EQ(Physics.m_dwVehicleDscs, 0u);
  EXPECT_EQ(GetVehicleDscByName("a.x"), nullptr);
}

// Both records have the same prefab apart from case, so the search by prefab has two possible
// answers and must settle on the earlier one.
TEST_F(VehicleScripts, DefinitionsAreFoundByPrefabInAnyCase) {
  Script("a.txt", "Vehicle Tractor\nprefab Vehicles\\Tractor.x\nVehicle Copy\nprefab vehicles\\tractor.x\n");
  Load();
  EXPECT_EQ(GetVehicleDscByName("VEHICLES\\TRACTOR.X"), &Physics.m_VehicleDscs[0]) << "the first read wins";
  // The word is also part of the prefab's path, so this shows as well that a partial match does
  // not count.
  EXPECT_EQ(GetVehicleDscByName("Tractor"), nullptr) << "the record's own name plays no part";
  // An empty name and a null pointer are both answered with null, so a caller without a prefab
  // needs no check before asking.
  EXPECT_EQ(GetVehicleDscByName(""), nullptr);
  EXPECT_EQ(GetVehicleDscByName(nullptr), nullptr);
}

// A keyword is known in any case; a word that only starts like one, or has
// a letter past the ASCII range folded, is none.
TEST_F(VehicleScripts, KeywordsMatchInAnyCaseAndOnlyWhole) {
  // A later line overwrites an earlier one, so the width would end as 9 or 8 if either near miss
  // were accepted. The space after \xC9 ends the escape, which makes that byte the last letter of
  // the word.
  const VehicleDsc& d = Read("VEHICLE Loud\nPREFAB vehicles\\loud.x\nWiDtH 6\nwidths 9\nwidth\xC9 8\n");
  ASSERT_EQ(Physics.m_dwVehicleDscs, 1u);
  EXPECT_STREQ(d.szName, "Loud");
  EXPECT_STREQ(d.prefab, "vehicles\\loud.x");
  EXPECT_EQ(d.width, 6.0f);
}

// No script is written, so the packed container has no vehicles folder to search. That must give
// one message and an empty table, not a failure.
TEST_F(VehicleScripts, WithoutScriptsNothingIsRead) {
  Load();
  EXPECT_EQ(Physics.m_dwVehicleDscs, 0u);
  EXPECT_EQ(Logged(), std::vector<std::string>{"FAILED to start search for vehicles"});
  // A null path and a missing file must both return without opening a record. The log was compared
  // before these two calls, so it says nothing about what they print.
  Physics.ReadVehicleScript(nullptr);
  Physics.ReadVehicleScript("scripts\\vehicles\\missing.txt");
  EXPECT_EQ(Physics.m_dwVehicleDscs, 0u);
}

// The script's keyword list, in its comparison order.
const char* const kScriptKeywords[] = {
    "Vehicle", "prefab", "tag", "tag_short", "Desc1", "Desc2", "Color", "working_width", "engine_start_sound",
    "engine_stop_sound", "engine_sound", "engine_frequency_base", "engine_frequency_change",
    "engine_frequency_add_during_wheel_spin", "engine_sound2", "engine_frequency_base2", "engine_frequency_change2",
    "mirror_left", "mirror_right", "mirror_cam", "icon", "width", "max_vel", "BHP", "Tank", "Price", "Used",
    "dont_destroy_crops", "suitable_for", "Auto_Unfold_On_Work", "soften_suspension", "soften_suspension1",
    "heavy_wheels", "automatic", "car", "HDS", "CVT", "old_tractor", "old_tractors_can_attach", "invisible",
    "no_camera_1", "heder_V2", "heder_V3", "PTO", "1st_season", "manual", "trolley_classic", "trolley_side",
    "trolley_other_side", "frontloader_limited", "movable_ext", "frontloader_manure", "working_FX",
    "move_on_operate", "move_on_unload", "track", "lift_hydraulics", "vehicle_light", "trolley_hook",
    "trolley_gate", "trolley_piston_hook", "trolley_piston_gate", "trolley_piston1", "trolley_piston2",
    "trolley_piston3", "trolley_piston4", "piston", "klasa", "rake", "kombajn", "kombajn_id", "traktor",
    "bush_harvester", "tree_platform", "dromader", "attachment_wheels_work_on_cmd3", "heder", "corn",
    "standard_heder", "special1", "przyczepa", "prasa", "samozbierajaca", "kostkujaca", "plug", "bale_wrapper",
    "side_bale_wrapper", "kultywator", "sadzarka", "siewnik", "cultivate_as_well", "siewnik_duzy", "front_weight",
    "kosiarka", "tree_cutter", "grain", "bale", "header_trolley", "staly", "nawoz", "dung", "plynny",
    "potatoes_harvester", "potatoes_only", "beets_only", "traffic", "old_car", "no_back_beep", "no_door_sound",
    "sprayer", "bez_spryskiwaczy", "plant_on_unfold", "reverse_fold", "reverse_fold_panel_info", "do_not_rotate",
    "rotate_plough_on_lift", "deviate_plough", "deviate_other_side", "grain_capacity", "orchard", "sadzi_drzewka",
    "invert_groove", "flat_groove", "truck_only", "force_WOM", "loose_3p", "mnoznik_napelniania",
    "additional_lift_3p_when_up", "additional_lift_3p_when_Down", "mnoznik_podniesienia_na_3p_gora",
    "mnoznik_podniesienia_na_3p_dol", "mnoznik_kata_na_3p_gora", "mnoznik_kata_na_3p_dol", "panel",
    "wskazowka_obrotow", "wskazowka_predkosc", "wskazowka_temp", "wskazowka_paliwo", "napis_obroty",
    "napis_predkosc", "napis_bieg0", "napis_bieg1", "napis_czas", "napis_przebieg0", "napis_przebieg1",
    "napis_roboczogodziny", "ikona_heder_wlaczony", "ikona_swiatla", "ikona_heder_podniesiony", "ikona_max_temp",
    "ikona_3P", "ikona_WOM", "graf_wypelnienie", "graf_pole", "mnoznik_wzrostu_ladunku", "mnoznik_skali_ladunku",
    "mnoznik_skali_ladunku_x", "UK", "FR", "DE", "US", "swiatlo_przod", "swiatlo_tyl", "swiatlo_cofania",
    "skala_kierowcy", "korekcja_kierownicy", "mnoznik_obrotu_kierownicy", "Mass", "Stiffness", "player_can_drive",
    "reverse_wheels", "mnoznik_fizyki_x", "mnoznik_fizyki_y", "mnoznik_fizyki_z", "przesuniecie_fizyki_gora",
    "przesuniecie_fizyki_prawo", "przesuniecie_fizyki_przod", "steering_wheel", "rotate", "furrows_attachment",
    "hide_if_empty", "rake_rotor", "wrapper_lift", "wrapper_backlift", "wrapper_elevator", "wrapper_wrapper",
    "wrapper_stretch", "wobbly", "3P_Lift_Angle", "reverse", "always_rotate", "rotate_on_work",
    "rotate_on_3p_down", "additional_rotation_f", "spill_grain_fx", "Rotate_Y", "frontloader", "frontloader_base",
    "frontloader_ext", "static_rotation", "attachment_wheel", "attachment", "attachment_physics",
    "attachment_physics_full", "attachment_stabilny", "attachment_zboze", "attachment_mudguard",
    "attachment_trolley", "attachment_atomizer", "attachment_stopka", "attachment_alarm_lamp",
    "attachment_baler_flap", "attachment_door", "attachment_front3p", "attachment_anim_fx",
    "attachment_anim_grain_fx", "attachment_axle", "attachment_crane0", "attachment_crane", "roller",
    "visible_when_attached", "rotate_on_fill", "add_when_loose", "tpath_left", "tpath_right", "rotate_cmd0",
    "rotate_cmd1", "rotate_cmd3", "rotate_cmd4_fwd", "lift_cmd4", "rotate_cmd4", "high_3P", "front_wheel",
    "rear_wheel", "wheel_invisible", "wheel", "limited_wheel_turn", "tight_wheel_turn", "slow_vehicle",
    "Wheel_Spin_Splash_Sound_Water", "Wheel_Spin_Splash_Sound_Mud", "Wheel_Splash_Sound_Enter_Water",
    "working_sound", "sound_cmd0_on", "sound_cmd0_off", "sound_cmd1_on", "sound_cmd1_off", "sound_cmd2_on",
    "sound_cmd2_off", "sound_cmd3_on", "sound_cmd3_off", "sound_cmd4_on", "sound_cmd4_off", "Sound_Gear_Up",
    "Sound_Gear_Down", "Sound_Speed_Up", "Sound_Speed_Down", "Sound_Direction_Forward", "Sound_Direction_Back",
    "Driver_Anim_Drive_Left", "Driver_Anim_Drive_Right", "Driver_Anim_Drive", "thill", "zaczep", "zaczep3p",
    "front3p", "zaczep_front3p", "zaczep_front3p_gora", "zaczep_front3p_pto", "z3p1", "z3p2", "z3p3", "shaft1",
    "shaft2", "shaft1s", "shaft2s", "piston1", "piston2", "front_shaft1", "front_shaft2", "front_shaft1s",
    "front_shaft2s", "front_piston1", "front_piston2", "Wysokosc_Podniesienia3P", "Zaczep3PGora", "Zaczep3Pshaft",
    "Zaczep_do_hak_gorny", "hak", "hak_tyl", "hak_front", "hak_gorny", "hak_siewnik"};

// Each keyword, given the value 2 in every word after one attachment line,
// must leave its mark on the record; a keyword the reader does not know
// leaves none.
TEST_F(VehicleScripts, EveryKeywordOfTheListFillsItsRecord) {
  // Guards the list itself: an entry lost in an edit would otherwise go unnoticed, because the
  // loops below simply run over whatever is there.
  ASSERT_EQ(std::size(kScriptKeywords), 293u);
  // The attachment line matters. With one slot filled, a keyword that stores its slot number
  // stores 1; without it wrapper_lift would store 0, its default, and look unknown.
  const std::string head = "Vehicle 1\nattachment m s\n";
  game.Write("scripts/vehicles/base.txt", head);
  // Each file is the common head plus one keyword line, so any difference from the base record
  // comes from that line. The ten values give words enough for long rules, and 2 differs from the
  // defaults of 0 and 1.
  for (size_t i = 0; i < std::size(kScriptKeywords); ++i)
    game.Write("scripts/vehicles/k" + std::to_string(i) + ".txt",
               head + kScriptKeywords[i] + " 2 2 2 2 2 2 2 2 2 2\n");
  // Packed by hand and not through Load, which would read all the scripts at once and run into the
  // limit of 63 records. Here they are read one by one.
  FileMgr.DeleteContainer("GameData");
  FileMgr.PackDirectory("GameData", "scripts", "txt", true);
  Physics.ReadVehicleScript("scripts\\vehicles\\base.txt");
  ASSERT_EQ(Physics.m_dwVehicleDscs, 1u);
  // A copy, not a reference, because the loop reuses the first record of the table for every
  // keyword.
  VehicleDsc base = Physics.m_VehicleDscs[0];
  // The two file names always differ, which would let every keyword pass. The whole field is
  // cleared, not just its first character, since memcmp looks at all its bytes.
  std::memset(base.szFileName, 0, sizeof base.szFileName);
  for (size_t i = 0; i < std::size(kScriptKeywords); ++i) {
    // Puts the count back to zero, so the next script fills the first record again instead of
    // adding another one.
    Physics.ClearVehicleDefinitions();
    Physics.ReadVehicleScript(("scripts\\vehicles\\k" + std::to_string(i) + ".txt").c_str());
    VehicleDsc& d = Physics.m_VehicleDscs[i == 0 ? 1 : 0];  // "Vehicle 2 ..." opens a second record
    std::memset(d.szFileName, 0, sizeof d.szFileName);
    // Comparing the whole record needs no table of which keyword fills which field. It proves that
    // something changed, not that the right field did; the conversion tests above check that.
    EXPECT_NE(std::memcmp(&d, &base, sizeof base), 0) << kScriptKeywords[i] << " changed nothing";
  }
}
