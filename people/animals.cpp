#include "people/animals.h"

CAnimals Animals;
CWildAnimals WildAnimals;

void CAnimals::OnEnterWorld() {}
void CAnimals::OnLeaveWorld() {}
void CAnimals::Update() {}
void CWildAnimals::OnEnterWorld() {}
void CWildAnimals::OnLeaveWorld() {}
void CWildAnimals::Update() {}

void CAnimals::Save(SaveStream*) {}
void CAnimals::Load(SaveStream*) {}
