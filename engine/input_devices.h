#pragma once
// Input devices: the DirectInput-style object, pads and the per-frame poll.

void CreateInputDevices();
void ReleaseInputDevices();
// Once per frame: the game pads.
void PollInput();
