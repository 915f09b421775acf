// Villager conversations: until they are built a villager says nothing and
// shows no talk marker.
#include "people/pmgr.h"

void CPMgr::ActorSay(Postac*, const char*) {}
void CPMgr::UpdateTalkMarker(Postac*) {}
void CPMgr::SetActorDialog(const char*, const char*) {}
void CPMgr::AddLiking(const char*, float) {}
void CPMgr::ChangeLiking(float, Postac*) {}
