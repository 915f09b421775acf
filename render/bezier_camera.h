#pragma once
// The camera flown along a bezier path.

// "camera-path target-path": starts the camera on the first path, looking
// at the second.
void StartBezierCamera(const char* line);
