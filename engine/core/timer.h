#pragma once
// The high-resolution timer. Command 4 is the time in seconds; 0 (reset) and
// 1 (start) record the counter as the timer's base and return 0; any other
// command returns -1.
double HighResTimer(int command);
