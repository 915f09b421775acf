#pragma once
// The per-truck updates of three-point linkages, reversible ploughs and
// fertiliser spreaders, called by the per-truck update; and the plough's
// lift and turn, called by couplings and commands.
#include "engine/core/orientation.h"
#include "engine/object.h"

// The rear linkage: lift motion, rest height, tilt, swing, deviation and
// sinking move the three-point joint; the visible bars, pistons and shafts
// follow. For a tractor with a rear three-point hitch.
void UpdateRear3P(HOBJECT tractor);
// The upper link's angle by bisection (at most 32 rounds) so that it meets
// the lower bar.
void Solve3PUpperLink(HOBJECT tractor);
// The front lift state and the fixed front joint window, with the front
// pistons and shaft.
void UpdateFront3P(HOBJECT tractor);

// Plough rotation state: its sign is the working side; 1 working, 2
// lifting, 3 lowering, 4 carried, 5 turning.
void UpdatePlough(HOBJECT plough);
// The chassis friction by state: 5.0 without a tractor, 0.4 working, else 0.
void UpdatePloughFriction(HOBJECT plough);
// Lift: state +2 or -2 by side; no lift: +3 or -3.
void SetPloughLift(HOBJECT plough, bool lift);
// A carried plough starts its turn once its furrow animation has finished.
void StartPloughTurn(HOBJECT plough);
// While command 3 is on: spends the supply and queues spreading work on
// the field behind it every 0.1 s.
void UpdateFertiliserSpreader(HOBJECT spreader);
