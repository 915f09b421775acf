#pragma once
// Every file of a save slot is written through this one helper, so that a
// run killed at any moment, or a disk that fills, leaves the slot whole:
// each of its files the old version or the new, never one cut short, and
// never the new slot file with the old files of another save.
//
// A file is written to a temporary twin beside it (its path and ".tmp", in
// the same folder) and flushed to the disk. Outside a slot write the twin
// then goes over the file at once: renamed, the folder flushed. While a
// `SlotWrite` is open the twins wait for its `Commit`, which renames the
// slot file's twin first (the commit point), then every side file's. The
// slot file's twin is the first file the write makes, so a twin of it found
// later means that save never reached its commit; side twins without it
// were committed with the slot file (see `FinishSlotWrite`).
//
// The side files of a slot share its file's name up to the extension
// ("save3.sav", "save3.trn", "save3.fld", ...). Main thread only.
#include <functional>
#include <string>
#include <vector>

class SaveStream;

using SaveFileWriter = std::function<void(SaveStream*)>;

// Writes `path` through its twin (see above). False when it cannot be
// opened or written whole; the twin is then removed and the file keeps its
// old content, and an open slot write fails with it.
bool WriteSaveFile(const std::string& path, const SaveFileWriter& write);

// Finishes what a save of this slot left when it was killed: with the slot
// file's twin there, the save never committed, and every twin of the slot
// is removed (the slot file's last, so that a run killed while removing
// them leaves the mark); without it, each side twin goes over its file.
void FinishSlotWrite(const std::string& slotFile);

// One save of a slot, in the order that keeps it whole: the constructor
// finishes an earlier save's leftovers and writes the slot file's twin,
// then the owners write their side files with `WriteSaveFile`, then
// `Commit`. Without a commit, every twin written is removed again.
class SlotWrite {
 public:
  SlotWrite(std::string slotFile, const SaveFileWriter& write);
  ~SlotWrite();
  SlotWrite(const SlotWrite&) = delete;
  SlotWrite& operator=(const SlotWrite&) = delete;

  // The first file of this write that could not be written or put in
  // place; empty while none failed.
  const std::string& Failed() const { return m_szFailed; }
  // That file could not even be opened (no folder, no permission).
  bool FailedToOpen() const { return m_bNotOpened; }
  // Puts every file in place, the slot file first; false (with `Failed`)
  // when a file failed before, and then nothing is put in place, or when a
  // rename fails, and then the twins left go in place at the next save or
  // load.
  bool Commit();

 private:
  friend bool WriteSaveFile(const std::string& path, const SaveFileWriter& write);
  void Abandon();

  std::string m_szSlotFile;
  std::vector<std::string> m_Written;  // the files whose twins wait, the slot file first
  std::string m_szFailed;
  bool m_bNotOpened = false;
  bool m_bDone = false;
};
