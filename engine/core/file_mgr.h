#pragma once
// The data containers "data\%s.dat" ("GameData", "GameText", "GameTerrain",
// "GameFX", "GameRenderer") and their packing from loose folders.
//
// A container is a flat run of entries, read front to back for every lookup:
//   u8 name length n (1..255; 0 ends the container), n name bytes (the packed
//   path, no terminator), u8 kind (0 text, 1 binary), u32 little-endian data
//   length d, d data bytes.
// A text entry holds the source's lines, tabs turned into blanks, each ended
// by one 0 byte; a source ending with a line feed ends with an empty line.
//
// Every field passes through ScrambleBytes on its own, its position counting
// from 0 at the field's first byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/text_reader.h"
#include "platform/os/files.h"

// The scramble: byte ^= kScrambleTable[position % 256], with
//   kScrambleTable[p] = (kScrambleSeed + p * kScrambleStep) % 256.
// XOR makes it its own inverse; the odd step gives each of the 256 positions
// of a cycle a different key. Packer, reader, tools and tests all go through
// these, so a container is always read with the routine that wrote it.
constexpr uint8_t kScrambleSeed = 0xA7;
constexpr uint8_t kScrambleStep = 0x3D;
void ScrambleBytes(void* data, size_t n, size_t firstPosition = 0);

// A closed-on-destruction stdio stream.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One container file opened for reading and walked entry by entry. The walk
// never trusts a length: an entry whose header or data would run past the end
// of the file, or whose kind is neither 0 nor 1, ends it with a log line.
class ContainerFile {
 public:
  struct Entry {
    char name[256] = {};
    uint8_t kind = 0;
    uint32_t length = 0;
  };

  // None when the container cannot be opened.
  static std::unique_ptr<ContainerFile> Open(const char* container);
  // The same for the container file at a path found so on the disk.
  static std::unique_ptr<ContainerFile> Open(std::string path, const os::StreamStatus& onDisk);
  // The stream is kept open for the next reader of the file as it stands.
  ~ContainerFile();

  // Reads the next entry's header; the stream then stands at its data.
  // False at the end of the container or at damage.
  bool NextEntry(Entry& entry);
  // The first entry of that name (compared without regard to case), the
  // stream at its data, as a walk from the start finds it (and logs the
  // damage it meets); the entries are indexed once per container file and
  // kept while its size and change time stay.
  bool FindEntry(const char* name, uint32_t& length);
  // Whether the index kept for the file at the path, as it stands on the
  // disk, shows no entry of that name (logging the damage a walk would
  // meet); false when no index of that file as it stands is kept.
  static bool KeptIndexLacks(const std::string& path, const os::StreamStatus& onDisk, const char* name);
  // Forgets every container's index and what the kept streams hold (the
  // packer changes containers in place).
  static void ForgetIndexes();
  // The same, and closes the kept streams (the packer deletes a container).
  static void ForgetFiles();
  // Reads the next n bytes of the entry's data; false when fewer are left.
  bool ReadData(void* destination, size_t n);
  // Moves past the rest of the entry's data.
  void SkipData();
  std::FILE* Stream() const { return m_File.get(); }
  const std::string& Path() const { return m_Path; }

 private:
  enum class Header { Read, End, Damaged };
  // Seeks the stream to m_Position unless it stands there: a kept stream is
  // handed out where its last reader left it, and each seek costs a system
  // call even inside the block the stream holds.
  bool PlaceStream();
  // NextEntry without the damage log line; `start` is where the header began.
  Header ReadHeader(Entry& entry, uint64_t& start);
  ContainerFile(FilePtr file, const os::StreamStatus& status, std::string path, uint64_t generation);

  FilePtr m_File;
  os::StreamStatus m_Status;  // of the file as opened
  uint64_t m_Size;
  uint64_t m_Position = 0;  // of the next unread header byte, or of the data
  bool m_bPlaced = true;    // the stream stands at m_Position
  uint32_t m_DataLength = 0;
  uint32_t m_DataRead = 0;
  std::string m_Path;
  uint64_t m_nStreamGeneration;  // of the kept streams when the stream was opened
};

// The file manager. The one text reader is part of it, so script loaders
// call FileMgr.OpenTextFile(...), FileMgr.ReadTextLineWithKeys(...).
class EFileMgr : public TextReader {
 public:
  static std::string ContainerPath(const char* container);  // "" for null

  // The stream stands at the first data byte of the first entry of that name
  // (compared without regard to case); none when either is missing.
  static std::unique_ptr<ContainerFile> OpenFile(const char* container, const char* name, uint32_t& length);
  // Reads length - skip bytes of the entry, from data byte `skip` on, into
  // the buffer; an entry shorter than `length` is logged and read whole.
  // False (logged) when the entry is missing.
  static bool ReadFile(const char* container, const char* name, void* buffer, uint32_t length, uint32_t skip = 0);
  static bool GetRendererFileLength(const char* name, uint32_t& length);
  static bool RendererContainerExists();

  // The prefix search, one at a time: each success leaves the entry's name
  // in FoundName().
  bool StartSearch(const char* container, const char* prefix);
  bool NextSearch();
  void EndSearch();
  const char* FoundName() const { return m_FoundName.c_str(); }

  // --- packing ---
  static void DeleteContainer(const char* container);
  // Appends one entry named `file` (as passed) holding that file: its lines
  // as a text entry, or its bytes as they are.
  static void AddFile(const char* container, const char* file, bool asText);
  // The same for an entry whose bytes the caller opened as a stream (read
  // from where it stands to its end).
  static void AddStream(const char* container, const char* name, std::FILE* source, bool asText);
  // Adds every file below `folder` (recursively, in listing order) whose
  // name ends with `ending` (any case; no ending adds all). Names that begin
  // with "." are skipped.
  static void PackDirectory(const char* container, const char* folder, const char* ending, bool asText);

  // --- scrambled fields; each starts at position `firstPosition` ---
  static bool ReadBytes(std::FILE* stream, void* destination, size_t n, size_t firstPosition = 0);
  static bool ReadU8(std::FILE* stream, uint8_t& value);
  static bool ReadU32(std::FILE* stream, uint32_t& value);
  static bool WriteBytes(std::FILE* stream, const void* data, size_t n);
  static bool WriteU8(std::FILE* stream, uint8_t value);
  static bool WriteU32(std::FILE* stream, uint32_t value);

 private:
  // Walks the open search container to the next entry matching the prefix.
  bool FindNextMatch();
  // Every entry added drops the kept indexes and streams first; false
  // (logged) for a name no entry can hold.
  static bool BeginEntry(const char* name);
  static void AppendEntry(const char* container, const char* name, std::FILE* source, bool asText);

  std::unique_ptr<ContainerFile> m_pSearchFile;
  std::string m_SearchContainer;
  std::string m_SearchPath;
  std::string m_FoundName;
};

extern EFileMgr FileMgr;
