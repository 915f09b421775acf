#pragma once
// The console command table, which calls into every subsystem.

// Gives the console the table, so that command files, the console line and
// the replay after a world entry run its commands. Once, at the top of
// WinMain (and by tests that run commands).
void InstallConsoleCommands();
