#include "player/action.h"

CAction Action;

void CAction::Update() {}
