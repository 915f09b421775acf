#include "engine/input_devices.h"

void CreateInputDevices() {}
void ReleaseInputDevices() {}
void PollInput() {}
