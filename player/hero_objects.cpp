#include "player/hero_objects.h"

CHeroObjects HeroObjects;

void CHeroObjects::Update() {}
void CHeroObjects::CreateObjects() {}
void CHeroObjects::DeleteObjects() {}
