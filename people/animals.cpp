#include "people/animals.h"

CAnimals Animals;
CWildAnimals WildAnimals;

void CAnimals::OnEnterWorld() {}
void CAnimals::OnLeaveWorld() {}
void CAnimals::Update() {}
void CAnimals::MorningUpdate() {}  // filled in by the animals' own work
void CAnimals::MonthlyAging() {}   // filled in by the animals' own work
void CWildAnimals::OnEnterWorld() {}
void CWildAnimals::OnLeaveWorld() {}
void CWildAnimals::Update() {}

void CAnimals::Save(SaveStream*) {}
void CAnimals::Load(SaveStream*) {}
