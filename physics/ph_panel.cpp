#include "physics/ph_panel.h"

EPhysicsPanel PhPanel;

void EPhysicsPanel::OnEnterWorld() {}
void EPhysicsPanel::OnLeaveWorld() {}
void EPhysicsPanel::Render() {}
