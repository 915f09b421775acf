#pragma once
// The scratch game folder of one fuzz run, and writing the inputs into it.
//
// The folder lies under "<build>/fuzz-scratch" ("<target>-XXXXXX"; a link
// to a folder in memory where the system has one) or "<build>/fuzz-disk-
// scratch", is the current and the program folder, so every file the code
// under test writes lands there, and goes with everything in it when the
// run ends. Its log files are the null device.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fuzzing {

// Where a run's folder lies. A target that writes a large file for every
// input takes the disk: a memory file system charges every page of a file
// written anew to the system's memory accounting, where the disk's page
// cache takes it as it comes (a 256 KB save an input: 1.25x the speed).
enum class Scratch { InMemory, OnDisk };

// Makes and enters the folder once; later calls return the same host path.
const std::string& EnterScratchFolder(Scratch where = Scratch::InMemory);

// Makes each folder of a game path below the current one.
void CreateFolders(std::initializer_list<const char*> gamePaths);

// Writes the bytes as the file at a game path. An existing file is written
// over in place and cut to the new size: on ext4 both a file cut to nothing
// and rewritten and a file made anew after a delete cost a disk write or a
// search of the inode table, for every input.
void WriteFile(std::string_view gamePath, const void* data, size_t size);
inline void WriteFile(std::string_view gamePath, std::string_view text) {
  WriteFile(gamePath, text.data(), text.size());
}

// A file at a game path, made empty if there is none, kept open from input
// to input and written as WriteFile writes one: finding, opening and
// closing it again for every input cost more than the write. Nothing else
// is to cut it or put another file at its path.
class KeptFile {
 public:
  explicit KeptFile(std::string_view gamePath);
  void Write(const void* data, size_t size);

 private:
  int m_nDescriptor;
  size_t m_nSize = 0;
};

// Deletes the file at a game path, if there is one, before the code under
// test writes it anew ("wb"): ext4 writes a file cut to nothing out to the
// disk when it is closed, one made anew it keeps in memory.
void ForgetFile(std::string_view gamePath);

// Writes the file's bytes over another in place (see WriteFile) and forgets
// it: os::ReplaceFile would flush the folder to the disk.
void MoveFile(std::string_view fromGamePath, std::string_view toGamePath);

// A data container of the scratch folder that the program's packer
// (EFileMgr::AddFile) fills anew for each input: a fixed first entry, then
// the input's files. It is cut back to the fixed entry rather than deleted,
// so no input costs a new file (see WriteFile).
class Container {
 public:
  // Packs the fixed file (a game path that exists) as the first entry.
  Container(const char* name, const char* fixedFile, bool asText);
  // Back to the fixed entry alone.
  void Reset() const;
  // No entries at all, the fixed one packed again at the next Reset.
  void Empty() const;
  // Packs the bytes as an entry of that game path, as the packer packs a
  // file of them: for an input the program reads only from the container,
  // no copy of it on the disk to write and read back.
  void Add(const char* gamePath, const void* data, size_t size, bool asText) const;

 private:
  std::string m_Name;
  std::string m_HostPath;
  long m_FixedBytes = 0;
  std::string m_FixedEntry;  // its bytes as packed
  mutable bool m_bEmptied = false;
};

}  // namespace fuzzing
