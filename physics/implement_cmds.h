#pragma once
// Implement commands and balers. Commands 0 to 4 (declared with the other
// vehicle hooks in physics/physics.h) flip the command bytes of the vehicle
// or of what it carries by their kinds, switch the implement's work sound
// and play the definition's one-shot command sounds; every command wakes the
// vehicle. A vehicle without a record ignores every call here.
#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"

// Command 1, combines that are not `staly`: swings the unloading pipe out,
// or in (which also ends unloading).
void ToggleTruckCmd1(HOBJECT vehicle);
// `bCmd0` of a combine or potato harvester; `bCmd1` of a combine; `bCmd2`
// of a combine or potato harvester. Nothing for other kinds.
void SetTruckWorking(HOBJECT vehicle, bool on);
void SetTruckCmd1(HOBJECT vehicle, bool on);
void SetTruckCmd2(HOBJECT vehicle, bool on);
// Replaces the vehicle's looping command sound by the file looping at the
// object (distance 60); nothing is kept for a file that cannot play.
void PlayTruckCommandLoop(HOBJECT vehicle, const char* sound);

// A round baler with its output free starts a bale: the fill goes to 0 and
// the bale (made once) forms in the output. The output runs -1 (none),
// 0 forming, 1 leaving, 2 released, -1.
void StartRoundBale(HOBJECT baler);
// A bale pressed from grass shows the texture on its first subset, one from
// hay its mesh's own; the grass-hay mark follows.
void SetBaleHayTexture(HOBJECT bale, bool grass, const char* texture);
// The round baler's bale, made once below the world; null when its mesh
// cannot be made.
HOBJECT GetRoundBaleObject(HOBJECT baler);
// A square baler that is not `samozbierajaca` drops a square bale at the
// point less the orientation's forward axis, pushed out and down.
void DropSquareBale(HOBJECT baler, const math::Float3& point, const Orientation& orientation);
