#pragma once
// The environment probe.

class EEnvProbe {
 public:
  void Init();
  void Release();
  void Update();
};

extern EEnvProbe EnvProbe;
