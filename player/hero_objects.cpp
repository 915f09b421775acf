#include "player/hero_objects.h"

CHeroObjects HeroObjects;

void CHeroObjects::Update() {}
void CHeroObjects::CreateObjects() {}
void CHeroObjects::DeleteObjects() {}
void CHeroObjects::AttachToCharacter(HOBJECT, int32_t) {}  // the attachments come with the hand tools
