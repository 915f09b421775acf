// Cargo slots: bales in the bale slots and items in the item slots of
// vehicles.
#include "physics/physics.h"

// Built with the cargo slots.
void ReadTruckBaleSockets(HOBJECT) {}
void ReleaseTruckBales(HOBJECT) {}
void DeleteTruckItems(HOBJECT) {}
