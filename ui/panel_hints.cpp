// The HUD pass's calls into the key hints, the world labels, the name tags
// and the waypoints. They come with the HUD's world drawing; until then the
// lists stay empty and nothing is drawn at their places in the pass.
#include "ui/panel.h"

void ClearPanelHints() {}
void ClearPanelLabels() {}
void ResetPanelLabelOffset() {}
void BuildPanelHints() {}
void RenderPanelHints() {}
void RenderPanelLabels() {}
void UpdateNameTags() {}
void RenderNameTags() {}
void RenderWaypoint(bool) {}
