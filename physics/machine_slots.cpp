#include "physics/machine_slots.h"

CMachineSlots MachineSlots;

void CMachineSlots::OnLeaveWorld() {}
void CMachineSlots::Update() {}
void CMachineSlots::Render() {}
