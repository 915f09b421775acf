#pragma once
// The world file reader: a world's objects from its file.

class EWorldMgr {
 public:
  // Reads the world file into engine objects; false when it cannot be read.
  bool LoadWorld(const char* fileName);
};

extern EWorldMgr WorldMgr;
