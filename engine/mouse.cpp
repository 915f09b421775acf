#include "engine/mouse.h"

EMouse Mouse;

void EMouse::Init() {}
void EMouse::Release() {}
