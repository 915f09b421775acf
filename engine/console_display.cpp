#include "engine/console_display.h"

#include "engine/core/console.h"

bool g_bLoadingScreenDrawn = false;
bool g_bLoadingScreenSuppressed = false;

void EConsole::Open() {}

void EConsole::Close() { m_bOpen = false; }

void EConsole::OnKey(uint32_t) {}

void EConsole::Update() {}

void EConsole::Init() {}

void EConsole::StartLoadingScreen(const char*, const char*) {}

void EConsole::RenderLoadingScreen(bool) {}
