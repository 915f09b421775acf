#pragma once
// Orchards.

class COrchards {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
};

extern COrchards Trees;
