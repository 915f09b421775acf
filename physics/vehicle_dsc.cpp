/*
 * Fills a vehicle definition with its default values, gives access to one attachment slot across
 * the per-slot arrays, and finds a definition by its mesh name. The defaults are written over a
 * record cleared to zero, so a field not named there starts as zero or empty. The lookup searches
 * the table held by the physics layer and returns a pointer into it, not a copy.
 */
#include "physics/vehicle_dsc.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/core/strings.h"
#include "physics/physics.h"

// The record is cleared as bytes and copied whole.
static_assert(std::is_trivially_copyable_v<VehicleDsc>);

namespace {

// The field's size is deduced from the array, so the limit follows when a field is resized. One
// character is kept back for the terminator.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  CopyLeft(field, text, N - 1);
}

}  // namespace

void VehicleDsc::SetDefaults() {
  // Must come first, as it wipes everything, including the initial values RotateParams gives
  // itself: its rate is 0 afterwards, not 1. Clearing by bytes is allowed only while the record
  // stays trivially copyable, which the assertion above enforces.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  std::fill(std::begin(fWheelScale), std::end(fWheelScale), 1.0f);
  SetText(working_sound, "sfx\\vehicles\\tractor_mowing.wav");
  SetText(Driver_Anim_Drive_Left, "drive_left");
  SetText(Driver_Anim_Drive_Right, "drive_right");
  SetText(Driver_Anim_Drive, "drive");
  // Zero is a valid slot, so fields that may name no attachment need an explicit none after the
  // clearing.
  tpath_left = tpath_right = kNoAttachment;
  mnoznik_podniesienia_na_3p_gora = mnoznik_podniesienia_na_3p_dol = 1.0f;
  mnoznik_kata_na_3p_gora = mnoznik_kata_na_3p_dol = 1.0f;
  for (PartMotion* list : {track, move_on_operate, move_on_unload})
    for (uint32_t i = 0; i < kMaxVehicleMotions; ++i) list[i].fSpeed = 1.0f;
  iAnimFxAttachment = iAnimGrainFxAttachment = iAxleAttachment = iDoorAttachment = kNoAttachment;
  wrapper_stretch = kNoAttachment;
  mnoznik_napelniania = 1.0f;
  width = 10.0f;
  SetText(szExhaustFx, "dymek_rura");
  SetText(szThickExhaustFx, "dymek_rura_gruby");
  // Factors have to start at 1, since the zero left by the clearing would cancel whatever they
  // multiply.
  std::fill(std::begin(fWorkingFxValue), std::end(fWorkingFxValue), 1.0f);
  mnoznik_wzrostu_ladunku = mnoznik_skali_ladunku = 1.0f;
  SetText(engine_start_sound, "sfx\\vehicles\\engine_start.wav");
  engine_frequency_base = engine_frequency_base2 = 20000;
  engine_frequency_change = engine_frequency_change2 = 200;
  engine_frequency_add_during_wheel_spin = 4000;
  manual[0] = manual[1] = 4;
  Price = 1000.0f;
  Tank = 100.0f;
  BHP = 100.0f;
  grain_capacity = 480.0;
  Wysokosc_Podniesienia3P = 0.34f;
  std::fill(std::begin(fWheelBase), std::end(fWheelBase), 0.5f);
  // These index arrays use -1 for none; for a parent it means the vehicle itself.
  std::fill(std::begin(iParentAttachment), std::end(iParentAttachment), -1);
  std::fill(std::begin(iSecondIndex), std::end(iSecondIndex), -1);
  std::fill(std::begin(iAttachmentWheelWheel), std::end(iAttachmentWheelWheel), -1);
  std::fill(std::begin(fAttachmentWheelScale), std::end(fAttachmentWheelScale), 1.0f);
  std::fill(std::begin(fAttachmentWheelFifth), std::end(fAttachmentWheelFifth), 1.0f);
  iFront3PAttachment = kNoAttachment;
  // Here none is -1, unlike the neighbouring attachment fields, which use kNoAttachment.
  iTrolleyAttachment = -1;
  for (float* values : {rotate_cmd4_second, rotate_cmd4_fifth, rotate_cmd4_fwd_third, lift_cmd4_second})
    std::fill(values, values + kMaxVehicleSlots, 1.0f);
  korekcja_kierownicy = -0.17f;
  mnoznik_obrotu_kierownicy = skala_kierowcy = 1.0f;
  mnoznik_fizyki_x = mnoznik_fizyki_y = mnoznik_fizyki_z = 1.0f;
  przesuniecie_fizyki_gora = 1.5f;
  Stiffness = 10.0f;
  Mass = 800.0f;
}

// Gathers references, not values, so writing through the result changes this record, and the
// result must not outlive it. The list is matched to the members of AttachmentSlot by position
// alone: many neighbours share a type, so a swapped pair would still compile and quietly bind the
// wrong arrays. A new per-slot field has to be added at the same place in both.
AttachmentSlot VehicleDsc::Attachment(uint32_t slot) {
  const uint32_t i = std::min(slot, kMaxVehicleSlots - 1);
  return {szAttachmentMesh[i],      szAttachmentSocket[i],     iParentAttachment[i],      iSecondIndex[i],
          rotate[i],                bCrane0[i],                bCrane[i],                 hide_if_empty[i],
          visible_when_attached[i], bRakeRotor[i],             fRakeRotorSpeed[i],        szRakeRotorSocket[i],
          frontloader[i],           frontloader_ext[i],        frontloader_base[i],       bAlarmLamp[i],
          bPhysics[i],              wobbly[i],                 bPhysicsFull[i],           bMudguard[i],
          bStable[i],               bZboze[i],                 bAtomizer[i],              bStand[i],
          bBalerFlap[i],            static_rotation[i],        fStandValues[0][i],        fStandValues[1][i],
          _3P_Lift_Angle[0][i],     _3P_Lift_Angle[1][i],      rotate_cmd0_angle[i],      rotate_cmd0_axis[i],
          rotate_cmd1_first[i],     rotate_cmd1_second[i],     rotate_cmd3_first[i],      rotate_cmd3_third[i],
          rotate_cmd3_axis[i],      rotate_cmd4_first[i],      rotate_cmd4_second[i],     rotate_cmd4_fourth[i],
          rotate_cmd4_fifth[i],     rotate_cmd4_axis[i],       rotate_cmd4_fwd_first[i],  rotate_cmd4_fwd_second[i],
          rotate_cmd4_fwd_third[i], rotate_on_fill[i],         lift_cmd4_first[i],        lift_cmd4_second[i],
          lift_cmd4_third[i]};
}

VehicleDsc* GetVehicleDscByName(const char* name) {
  if (!name || !name[0]) return nullptr;
  // The count is capped at the table's size, so the loop stays inside the array whatever the
  // counter holds.
  const uint32_t count = std::min(Physics.m_dwVehicleDscs, EPhysics::kMaxVehicleDscs);
  for (uint32_t i = 0; i < count; ++i)
    if (CompareNoCase(Physics.m_VehicleDscs[i].prefab, name) == 0) return &Physics.m_VehicleDscs[i];
  return nullptr;
}
