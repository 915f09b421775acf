#pragma once
// Cargo slots of a `bale` trailer: bales in its bale slots "b01".."b32" (on
// the trolley of a bale carrier) and carried items in its item slots
// "x1".."x127". Cargo in a slot has no body; it is placed at its slot every
// frame and gets a body again when released. `ReadTruckBaleSockets`,
// `ReleaseTruckBales`, `DeleteTruckItems` and `EPhysics::AttachBaleSockets`
// are declared with the physics layer.
#include "engine/object.h"

// Each bale in a slot at its slot socket; a bale whose socket is missing
// stays where it is.
void UpdateTruckBales(HOBJECT trailer);
// Each loaded item at its item slot, turned as the trailer.
void UpdateTruckItems(HOBJECT trailer);
// -1 not a usable bale trailer (or no item), 0 can load, 1 full, 2 refused
// (a bale sits in a slot, or the item is of another kind than the load).
int GetTruckCargoState(HOBJECT trailer, HOBJECT item);
// The item into the next item slot (the first reads the slots and sets the
// trailer's item kind); its body goes. False when no slot is free.
bool LoadItemOnTruck(HOBJECT trailer, HOBJECT item);
// A bale trailer with at least one item.
bool TruckHasItems(HOBJECT trailer);
// The last item becomes the player's carried object; the last one taken
// off forgets the slots and the kind.
void UnloadItemFromTruck(HOBJECT trailer);
// On the object's deletion: no slot keeps it.
void ForgetTruckCargo(HOBJECT object);
