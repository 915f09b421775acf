#pragma once
// Failure injection: tell the layer to fail its n-th next creation of a kind,
// so the callers' failure paths and log lines can be tested.

namespace os {

enum class Fault { WindowClass, Window, Thread, Mutex, Semaphore, TextFactory, FontWrapper, Count };

// The n-th next creation of this kind fails (1 = the very next one).
void FailNth(Fault kind, int n);
// Forget every pending failure.
void ClearFaults();
// Called by the creators: true when this creation is to fail.
bool ShouldFail(Fault kind);

}  // namespace os
