#include "render/fx.h"

CFX FX;

void CFX::DeleteInstance(strFXInstance*) {}
void CFX::DeleteAllInstances() {}
