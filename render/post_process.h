#pragma once
// Post-processing.

class EPostProcess {
 public:
  void UpdateSunFlare();
};

extern EPostProcess PostProcess;
