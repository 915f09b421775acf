#pragma once
// The environment probe.

class EEnvProbe {
 public:
  void Update();
};

extern EEnvProbe EnvProbe;
