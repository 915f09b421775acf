#include "engine/engine_object.h"

EEngineObject EngineObject;

void EEngineObject::Update() {}
