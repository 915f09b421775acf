#include "people/animals.h"

CAnimals Animals;
CWildAnimals WildAnimals;

void CAnimals::OnEnterWorld() {}
void CAnimals::OnLeaveWorld() {}
void CAnimals::Update() {}
void CAnimals::MorningUpdate() {}  // filled in by the animals' own work
void CAnimals::MonthlyAging() {}   // filled in by the animals' own work
// Made before the path worker first runs, which reads the slots from then on.
void CWildAnimals::OnEnterWorld() {
  if (!m_pAnimals) m_pAnimals = std::make_unique<WildAnimal[]>(kMaxWildAnimals);
}
void CWildAnimals::OnLeaveWorld() {}
void CWildAnimals::Update() {}

void CAnimals::Save(SaveStream*) {}
void CAnimals::Load(SaveStream*) {}
