#pragma once
// The main loop: window messages first, then a frame whenever the frame gate
// lets one run.

// One frame: the input poll, the engine side, the game side, the frame
// render (while the world or the menu is shown) and the queued world. The
// loop and the tests run frames through it.
void RunFrame();
// Runs the message and frame loop until the quit message or the quit flag.
void RunMainLoop();
