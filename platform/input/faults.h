#pragma once
// Failure injection for the input layer: tell it to fail its n-th next
// creation, set-up step, acquisition or read of a kind, so the callers'
// failure paths (no DirectInput, a keyboard that is re-created, a mouse that
// is re-acquired, a controller that is skipped) can be tested.

namespace input {

enum class Fault {
  DirectInput,  // DirectInput8Create
  KeyboardCreate,
  KeyboardSetDataFormat,
  KeyboardSetCooperativeLevel,
  KeyboardAcquire,
  KeyboardRead,  // the state read loses the device (DIERR_INPUTLOST)
  MouseCreate,
  MouseSetDataFormat,
  MouseSetCooperativeLevel,
  MouseSetBufferSize,
  MouseAcquire,
  MouseRead,  // the buffered read loses the device (DIERR_INPUTLOST)
  ControllerCreate,
  ControllerSetDataFormat,
  ControllerSetCooperativeLevel,
  ControllerSetRange,
  ControllerAcquire,
  ControllerPoll,  // the poll loses the device (DIERR_INPUTLOST)
  ControllerRead,  // the state read loses the device (DIERR_INPUTLOST)
  DeviceQuery,     // the system's device-id query (WMI)
  Count
};

// The n-th next operation of this kind fails (1 = the very next one).
void FailNth(Fault kind, int n);
// Forget every pending failure.
void ClearFaults();
// Called by the layer: true when this operation is to fail.
bool ShouldFail(Fault kind);

}  // namespace input
