#include "people/animals.h"

CAnimals Animals;

void CAnimals::Save(SaveStream*) {}
void CAnimals::Load(SaveStream*) {}
