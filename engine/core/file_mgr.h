#pragma once
// The data containers "data\%s.dat" and their packing from loose folders.

class EFileMgr {
 public:
  void DeleteContainer(const char* container);
  // Packs every file under `folder` whose name ends with `extension`.
  void PackDirectory(const char* container, const char* folder, const char* extension, bool asText);
  void AddFile(const char* container, const char* file, bool asText);
};

extern EFileMgr FileMgr;
