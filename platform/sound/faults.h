#pragma once
// Failure injection for the sound layer, so that the callers' failure paths
// and log lines can be tested: a creation or set-up step of a kind can be
// told to fail, and the buffers can be lost as when another program takes
// the sound device.

namespace sound {

enum class Fault {
  Device,            // DirectSoundCreate8: DSERR_NODRIVER
  CooperativeLevel,  // SetCooperativeLevel: DSERR_ALLOCATED
  PrimaryBuffer,     // creation of the primary buffer: DSERR_ALLOCATED
  PrimaryFormat,     // SetFormat of the primary buffer: DSERR_BADFORMAT
  Buffer,            // creation of a secondary buffer: DSERR_OUTOFMEMORY
  Restore,           // Restore of a lost buffer: DSERR_BUFFERLOST (the device is still taken)
  Count
};

// From the n-th next call of this kind on (1 = the very next one), `times`
// calls in a row fail.
void FailNth(Fault kind, int n, int times = 1);
// Forget every pending failure.
void ClearFaults();
// Called by the layer: true when this call is to fail.
bool ShouldFail(Fault kind);

// Every secondary buffer of every device is lost: its status shows
// DSBSTATUS_BUFFERLOST, it stops, and Play and Lock fail with
// DSERR_BUFFERLOST until Restore succeeds (which leaves it silent).
void LoseAllBuffers();

}  // namespace sound
