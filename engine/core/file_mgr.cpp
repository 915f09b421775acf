#include "engine/core/file_mgr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "platform/os/files.h"

EFileMgr FileMgr;

namespace {

// The scramble cycle of 256 bytes, with its first 7 again behind it, so that
// 8 bytes from any place of the cycle lie in one run.
constexpr std::array<uint8_t, 256 + 7> kScrambleTable = [] {
  std::array<uint8_t, 256 + 7> table{};
  for (unsigned p = 0; p < table.size(); ++p) table[p] = static_cast<uint8_t>(kScrambleSeed + (p & 0xFF) * kScrambleStep);
  return table;
}();

constexpr size_t kMaxEntryName = 255;
// Entry data up to this size is read past rather than sought over. The
// stream keeps the C library's own buffer: a larger one of ours cost more
// to allocate per open than it saved.
constexpr size_t kReadPastLimit = 64 * 1024;
constexpr size_t kMaxTextLine = 4095;
constexpr uint8_t kTextEntry = 0;
constexpr uint8_t kBinaryEntry = 1;

void LogDamage(const std::string& path, uint64_t offset) {
  Console.Printf("FileMgr damaged container %s at byte %llu, the rest is not read", path.c_str(),
                 static_cast<unsigned long long>(offset));
}

// The room an entry's header takes before its data: the name's length, the
// name, the kind and the data length.
size_t HeaderBytes(size_t nameLength) { return 1 + nameLength + 1 + 4; }

// The file's lines appended as a text entry's data: each line (tabs to
// blanks, text keys replaced where known) and its 0 byte.
void AppendTextData(std::FILE* source, std::vector<uint8_t>& entry) {
  char line[kMaxTextLine + 1];
  do {
    ReadFileLineWithKeys(source, line, kMaxTextLine);
    size_t n = std::strlen(line);
    entry.insert(entry.end(), line, line + n);
    entry.push_back(0);
  } while (!std::feof(source) && !std::ferror(source));
}

void AppendBinaryData(std::FILE* source, std::vector<uint8_t>& entry) {
  uint8_t block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, source)) > 0;) entry.insert(entry.end(), block, block + n);
}

// Fills the header's room before the data and scrambles every field on its
// own, as the container holds them.
void PackHeader(std::vector<uint8_t>& entry, const char* name, size_t nameLength, uint8_t kind) {
  const size_t header = HeaderBytes(nameLength);
  const auto dataLength = static_cast<uint32_t>(entry.size() - header);
  uint8_t* field = entry.data();
  field[0] = static_cast<uint8_t>(nameLength);
  std::memcpy(field + 1, name, nameLength);
  field[1 + nameLength] = kind;
  for (int i = 0; i < 4; ++i) field[2 + nameLength + i] = static_cast<uint8_t>(dataLength >> (8 * i));
  ScrambleBytes(field, 1);
  ScrambleBytes(field + 1, nameLength);
  ScrambleBytes(field + 1 + nameLength, 1);
  ScrambleBytes(field + 2 + nameLength, 4);
  ScrambleBytes(field + header, dataLength);
}

// The path of the container asked for last on this thread, built once: it
// is longer than a string holds without an allocation, and every lookup of
// a script asks for it.
const std::string& KeptContainerPath(const char* container) {
  thread_local std::string name, path;
  if (!container) {
    static const std::string none;
    return none;
  }
  if (path.empty() || name != container) {
    name = container;
    path = EFileMgr::ContainerPath(container);
  }
  return path;
}

bool EndsWithNoCase(const std::string& path, const char* ending) {
  size_t n = std::strlen(ending);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (ToUpperChar(path[path.size() - n + i]) != ToUpperChar(ending[i])) return false;
  return true;
}

}  // namespace

// Out of line: inlined into the four-byte field reads, GCC 12 takes the
// byte loop's last step for a write past the field.
[[gnu::noinline]] void ScrambleBytes(void* data, size_t n, size_t firstPosition) {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t i = 0;
  // Eight bytes at a time: a byte at a time cost as much as reading them.
  for (; n - i >= 8; i += 8) {
    uint64_t word, key;
    std::memcpy(&word, bytes + i, 8);
    std::memcpy(&key, &kScrambleTable[(firstPosition + i) & 0xFF], 8);
    word ^= key;
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < n; ++i) bytes[i] ^= kScrambleTable[(firstPosition + i) & 0xFF];
}

// --- ContainerFile ---

namespace {

// A new stream knows not where it stands until it is first sought: till
// then every seek, even back into the block it holds, seeks the file and
// reads that block again (each lookup of an entry would read the
// container's first block twice).
bool PlaceAtStart(std::FILE* file) { return std::fseek(file, 0, SEEK_SET) == 0; }

bool SameFile(const os::StreamStatus& a, const os::StreamStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool SameFileAsItStands(const os::StreamStatus& a, const os::StreamStatus& b) {
  return SameFile(a, b) && a.size == b.size && a.writtenNs == b.writtenNs && a.changedNs == b.changedNs;
}

// Container streams their last reader let go, kept open for the next reader
// of the same file: a script load opens one container a dozen times, and
// each open and close cost four system calls past the stat that tells the
// file is unchanged. A stream reads the file it was opened on, whatever was
// written to it since; only the block its buffer holds can be of before. So
// a stream is handed out with its buffer while the file stands as when the
// stream was kept, and with the buffer dropped once the file has another
// size or time, or once the packer has written (its writes may fall in the
// tick of the last change, and leave size and times as they were seen).
// A file renamed or written over by another is another file, opened afresh.
class KeptStreams {
 public:
  // A kept stream of the file with that status, standing anywhere; none
  // when no stream of that file is kept.
  FilePtr Take(const os::StreamStatus& status) {
    std::lock_guard lock(m_Lock);
    for (Kept& kept : m_Kept)
      if (kept.file && kept.current && SameFileAsItStands(kept.status, status)) return std::move(kept.file);
    for (Kept& kept : m_Kept) {
      if (!kept.file || !SameFile(kept.status, status)) continue;
      FilePtr file = std::move(kept.file);
      if (DropBuffer(file.get())) return file;
    }
    return nullptr;
  }
  // Keeps a stream opened (or taken) in the generation given; one of an
  // earlier generation may hold bytes of before the packer's last write.
  void Give(FilePtr file, const os::StreamStatus& status, uint64_t generation) {
    if (!file || std::ferror(file.get())) return;
    std::lock_guard lock(m_Lock);
    Kept& kept = m_Kept[m_nNext++ % m_Kept.size()];
    kept.file = std::move(file);
    kept.status = status;
    kept.current = generation == m_nGeneration;
  }
  uint64_t Generation() {
    std::lock_guard lock(m_Lock);
    return m_nGeneration;
  }
  // No buffer of a stream kept or open now is trusted again.
  void Outdate() {
    std::lock_guard lock(m_Lock);
    ++m_nGeneration;
    for (Kept& kept : m_Kept) kept.current = false;
  }
  // Closes every kept stream: the files may be deleted, and an open stream
  // would keep a deleted file on the disk.
  void Close() {
    Outdate();
    std::lock_guard lock(m_Lock);
    for (Kept& kept : m_Kept) kept.file.reset();
  }

 private:
  struct Kept {
    FilePtr file;
    os::StreamStatus status;
    bool current = false;  // its buffer holds bytes of the file as it stands with that status
  };
  // Flushing a stream read from empties its buffer and leaves its place
  // unknown, so the next seek reads the file as it stands.
  static bool DropBuffer(std::FILE* file) { return std::fflush(file) == 0; }

  std::mutex m_Lock;  // containers are read on the workers too
  std::array<Kept, 4> m_Kept;
  size_t m_nNext = 0;
  uint64_t m_nGeneration = 0;
};

KeptStreams& ContainerStreams() {
  static auto& streams = *new KeptStreams;  // readers let go at exit still find it
  return streams;
}

}  // namespace

ContainerFile::ContainerFile(FilePtr file, const os::StreamStatus& status, std::string path, uint64_t generation)
    : m_File(std::move(file)),
      m_Status(status),
      m_Size(status.size),
      m_Path(std::move(path)),
      m_nStreamGeneration(generation) {}

ContainerFile::~ContainerFile() { ContainerStreams().Give(std::move(m_File), m_Status, m_nStreamGeneration); }

std::unique_ptr<ContainerFile> ContainerFile::Open(const char* container) {
  const std::string& path = KeptContainerPath(container);
  os::StreamStatus onDisk;
  if (path.empty() || !os::GetFileStatus(path, onDisk) || !onDisk.regular) return nullptr;
  return Open(path, onDisk);
}

std::unique_ptr<ContainerFile> ContainerFile::Open(std::string path, const os::StreamStatus& onDisk) {
  const uint64_t generation = ContainerStreams().Generation();
  FilePtr file = ContainerStreams().Take(onDisk);
  os::StreamStatus status = onDisk;
  const bool placed = !file;
  if (!file) {
    // The size and times come from the open file: it may have changed since
    // the path was looked at.
    file.reset(os::OpenFile(path, "rbe"));  // not inherited by the programs a run starts
    if (!file || !os::GetStreamStatus(file.get(), status) || !status.regular || !PlaceAtStart(file.get()))
      return nullptr;
  }
  auto opened = std::unique_ptr<ContainerFile>(new ContainerFile(std::move(file), status, std::move(path), generation));
  opened->m_bPlaced = placed;
  return opened;
}

bool ContainerFile::NextEntry(Entry& entry) {
  uint64_t start = 0;
  const Header header = ReadHeader(entry, start);
  if (header == Header::Damaged) LogDamage(m_Path, start);
  return header == Header::Read;
}

ContainerFile::Header ContainerFile::ReadHeader(Entry& entry, uint64_t& start) {
  entry = Entry{};
  uint8_t nameLength = 0;
  start = m_Position;
  if (m_Position >= m_Size || !PlaceStream() || !EFileMgr::ReadU8(Stream(), nameLength) || nameLength == 0)
    return Header::End;
  uint64_t dataStart = start + 1 + nameLength + 1 + 4;
  if (dataStart > m_Size || !EFileMgr::ReadBytes(Stream(), entry.name, nameLength) ||
      !EFileMgr::ReadU8(Stream(), entry.kind) || !EFileMgr::ReadU32(Stream(), entry.length) ||
      (entry.kind != kTextEntry && entry.kind != kBinaryEntry) || entry.length > m_Size - dataStart) {
    m_Position = m_Size;
    return Header::Damaged;
  }
  m_Position = dataStart;
  m_DataLength = entry.length;
  m_DataRead = 0;
  return Header::Read;
}

namespace {

// A container's entries by their names without regard to case (the first
// of a name wins), with where a walk met damage, for the file of that size and times.
struct ContainerIndex {
  bool built = false;
  uint64_t size = 0;
  int64_t writtenNs = 0;
  int64_t changedNs = 0;
  struct Place {
    uint64_t data;
    uint32_t length;
  };
  std::unordered_map<std::string, Place, NoCaseHash, NoCaseEqual> entries;  // looked up by any view
  bool damaged = false;
  uint64_t damageAt = 0;
};

// Lookups run on the workers too.
std::mutex g_IndexMutex;
// By the container file's identity on the disk, so a path relative to
// another current folder, or another spelling, finds the same file's index.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  bool operator==(const FileIdentity&) const = default;
};
struct FileIdentityHash {
  size_t operator()(const FileIdentity& id) const { return std::hash<uint64_t>{}(id.inode * 31 + id.device); }
};
std::unordered_map<FileIdentity, ContainerIndex, FileIdentityHash> g_Indexes;

}  // namespace

void ContainerFile::ForgetIndexes() {
  ContainerStreams().Outdate();
  std::lock_guard lock(g_IndexMutex);
  g_Indexes.clear();
}

void ContainerFile::ForgetFiles() {
  ContainerStreams().Close();
  ForgetIndexes();
}

namespace {

bool IndexMatches(const ContainerIndex& index, const os::StreamStatus& status) {
  return index.built && index.size == status.size && index.writtenNs == status.writtenNs &&
         index.changedNs == status.changedNs;
}

}  // namespace

bool ContainerFile::KeptIndexLacks(const std::string& path, const os::StreamStatus& onDisk, const char* name) {
  std::lock_guard lock(g_IndexMutex);
  const auto kept = g_Indexes.find({onDisk.device, onDisk.inode});
  if (kept == g_Indexes.end() || !IndexMatches(kept->second, onDisk)) return false;
  const ContainerIndex& index = kept->second;
  if (index.entries.contains(std::string_view(name))) return false;
  if (index.damaged) LogDamage(path, index.damageAt);
  return true;
}

bool ContainerFile::FindEntry(const char* name, uint32_t& length) {
  length = 0;
  std::lock_guard lock(g_IndexMutex);
  ContainerIndex& index = g_Indexes[{m_Status.device, m_Status.inode}];
  if (!IndexMatches(index, m_Status)) {
    index = ContainerIndex{};
    index.built = true;
    index.size = m_Size;
    index.writtenNs = m_Status.writtenNs;
    index.changedNs = m_Status.changedNs;
    Entry entry;
    for (uint64_t start = 0;; SkipData()) {
      const Header header = ReadHeader(entry, start);
      if (header == Header::Damaged) {
        index.damaged = true;
        index.damageAt = start;
      }
      if (header != Header::Read) break;
      index.entries.try_emplace(entry.name, ContainerIndex::Place{m_Position, entry.length});
    }
  }
  const auto found = index.entries.find(std::string_view(name ? name : ""));
  if (found == index.entries.end()) {
    // A walk for a name the container lacks runs into the damage.
    if (index.damaged) LogDamage(m_Path, index.damageAt);
    return false;
  }
  m_Position = found->second.data;
  m_DataLength = length = found->second.length;
  m_DataRead = 0;
  m_bPlaced = false;
  return PlaceStream();
}

bool ContainerFile::PlaceStream() {
  if (!m_bPlaced) m_bPlaced = std::fseek(Stream(), static_cast<long>(m_Position), SEEK_SET) == 0;
  return m_bPlaced;
}

bool ContainerFile::ReadData(void* destination, size_t n) {
  if (n > m_DataLength - m_DataRead) return false;
  bool ok = EFileMgr::ReadBytes(Stream(), destination, n, m_DataRead);
  m_DataRead += static_cast<uint32_t>(n);
  return ok;
}

void ContainerFile::SkipData() {
  size_t left = m_DataLength - m_DataRead;
  m_Position += m_DataLength;
  m_DataLength = m_DataRead = 0;
  // Short data is read past inside the stream's buffer; a seek would drop
  // the buffer and cost two system calls for every entry of a walk.
  char scratch[4096];
  while (left > 0 && left <= kReadPastLimit) {
    size_t n = std::fread(scratch, 1, left < sizeof scratch ? left : sizeof scratch, Stream());
    if (n == 0) return;
    left -= n;
  }
  if (left > 0) std::fseek(Stream(), static_cast<long>(m_Position), SEEK_SET);
}

// --- lookups ---

std::string EFileMgr::ContainerPath(const char* container) {
  return container ? std::string("data\\") + container + ".dat" : std::string();
}


std::unique_ptr<ContainerFile> EFileMgr::OpenFile(const char* container, const char* name, uint32_t& length) {
  length = 0;
  const std::string& path = KeptContainerPath(container);
  os::StreamStatus onDisk;
  if (!name || path.empty() || !os::GetFileStatus(path, onDisk) || !onDisk.regular) return nullptr;
  // A name the kept index of the file at the path lacks costs that stat
  // alone: scripts ask for many names a game does not ship.
  if (ContainerFile::KeptIndexLacks(path, onDisk, name)) return nullptr;
  auto file = ContainerFile::Open(path, onDisk);
  if (!file || !file->FindEntry(name, length)) return nullptr;
  return file;
}

bool EFileMgr::ReadFile(const char* container, const char* name, void* buffer, uint32_t length, uint32_t skip) {
  uint32_t has = 0;
  auto file = OpenFile(container, name, has);
  if (!file) {
    Console.PrintStr4("FAILED to find file ", name, " in container ", container);
    return false;
  }
  if (has < length) {
    Console.PrintStr2("Invalid file length: ", name);
    Console.PrintStrUint("  Wants to read: ", length);
    Console.PrintStrUint("  Actually has: ", has);
    length = has;
  }
  if (skip >= length) return true;
  std::fseek(file->Stream(), skip, SEEK_CUR);
  ReadBytes(file->Stream(), buffer, length - skip, skip);
  return true;
}

bool EFileMgr::GetRendererFileLength(const char* name, uint32_t& length) {
  return OpenFile("GameRenderer", name, length) != nullptr;
}

bool EFileMgr::RendererContainerExists() { return ContainerFile::Open("GameRenderer") != nullptr; }

// --- prefix search ---

bool EFileMgr::StartSearch(const char* container, const char* prefix) {
  if (!container || !prefix) {
    EndSearch();
    return false;
  }
  if (m_pSearchFile) {
    Console.PrintStr2("FileMgr Warning: Search file already opened for ", m_SearchContainer.c_str());
    EndSearch();
  }
  m_pSearchFile = ContainerFile::Open(container);
  if (!m_pSearchFile) {
    Console.PrintStr2("FileMgr FAILED to search container ", ContainerPath(container).c_str());
    return false;
  }
  m_SearchContainer = container;
  m_SearchPath = prefix;
  return FindNextMatch();
}

bool EFileMgr::NextSearch() {
  if (!m_pSearchFile) {
    Console.Print("EFileMgr::NextSearch(): !m_pSearchFile");
    return false;
  }
  return FindNextMatch();
}

bool EFileMgr::FindNextMatch() {
  for (ContainerFile::Entry entry; m_pSearchFile->NextEntry(entry);) {
    m_pSearchFile->SkipData();
    if (MatchesPrefix(entry.name, m_SearchPath.c_str())) {
      m_FoundName = entry.name;
      return true;
    }
  }
  EndSearch();
  return false;
}

void EFileMgr::EndSearch() {
  m_pSearchFile.reset();
  m_SearchContainer.clear();
  m_SearchPath.clear();
  m_FoundName.clear();
}

// --- packing ---

void EFileMgr::DeleteContainer(const char* container) {
  os::DeleteFile(ContainerPath(container));
  ContainerFile::ForgetFiles();
}

bool EFileMgr::BeginEntry(const char* name) {
  ContainerFile::ForgetIndexes();
  const size_t nameLength = std::strlen(name);
  if (nameLength > 0 && nameLength <= kMaxEntryName) return true;
  Console.Print((std::string("FAILED to pack ") + name + ": an entry name holds 1 to 255 characters!").c_str());
  return false;
}

void EFileMgr::AddFile(const char* container, const char* file, bool asText) {
  if (!container || !file || !BeginEntry(file)) return;
  FilePtr source(os::OpenFile(file, "rb"));
  if (!source) {
    Console.PrintStr3("FAILED to read from ", file, "!");
    return;
  }
  AppendEntry(container, file, source.get(), asText);
}

void EFileMgr::AddStream(const char* container, const char* name, std::FILE* source, bool asText) {
  if (!container || !name || !source || !BeginEntry(name)) return;
  AppendEntry(container, name, source, asText);
}

void EFileMgr::AppendEntry(const char* container, const char* name, std::FILE* source, bool asText) {
  const size_t nameLength = std::strlen(name);
  // The header's room and a script's worth of data at once: growing from
  // nothing cost an allocation for every doubling.
  std::vector<uint8_t> entry(HeaderBytes(nameLength));
  try {
    entry.reserve(entry.size() + kMaxTextLine + 1);
    asText ? AppendTextData(source, entry) : AppendBinaryData(source, entry);
  } catch (const std::bad_alloc&) {
    Console.Print("FAILED to allocate pTable! Crash in 3... 2... 1...");
    return;
  }
  PackHeader(entry, name, nameLength, asText ? kTextEntry : kBinaryEntry);
  const std::string& path = KeptContainerPath(container);
  FilePtr out(os::OpenFile(path, "ab"));
  // The whole entry in one write, through no buffer of the stream's own:
  // the buffer's allocation and the status asked for its size cost more
  // than the write.
  bool written = out && std::setvbuf(out.get(), nullptr, _IONBF, 0) == 0 &&
                 std::fwrite(entry.data(), 1, entry.size(), out.get()) == entry.size();
  if (out && std::fclose(out.release()) != 0) written = false;
  if (!written) Console.PrintStr3("FAILED to write to ", path.c_str(), "!");
}

void EFileMgr::PackDirectory(const char* container, const char* folder, const char* ending, bool asText) {
  if (!folder) return;
  auto entries = os::FindFiles(std::string(folder) + "\\*.*");
  for (const os::FindEntry& e : entries) {
    if (e.name[0] == '.') continue;
    std::string path = std::string(folder) + "\\" + e.name;
    if (e.directory)
      PackDirectory(container, path.c_str(), ending, asText);
    else if (!ending || !*ending || EndsWithNoCase(path, ending))
      AddFile(container, path.c_str(), asText);
  }
  // The listing of a folder ends with the error "no more entries"; it is
  // reported when nothing but dot-names came last (an empty folder).
  if (entries.empty() || entries.back().name[0] == '.') Console.Print("  ENOENT");
}

// --- scrambled fields ---

bool EFileMgr::ReadBytes(std::FILE* stream, void* destination, size_t n, size_t firstPosition) {
  if (!stream || !destination) return false;
  // fread never gives more than asked; saying so keeps GCC from seeing an
  // eight-byte step into a four-byte field.
  const size_t got = std::min(std::fread(destination, 1, n, stream), n);
  ScrambleBytes(destination, got, firstPosition);
  return got == n;
}

bool EFileMgr::ReadU8(std::FILE* stream, uint8_t& value) { return ReadBytes(stream, &value, 1); }

bool EFileMgr::ReadU32(std::FILE* stream, uint32_t& value) {
  uint8_t b[4] = {};
  bool ok = ReadBytes(stream, b, 4);
  value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return ok;
}

bool EFileMgr::WriteBytes(std::FILE* stream, const void* data, size_t n) {
  if (!stream) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint8_t block[256];
  for (size_t at = 0; at < n; at += sizeof block) {
    size_t count = n - at < sizeof block ? n - at : sizeof block;
    std::memcpy(block, bytes + at, count);
    ScrambleBytes(block, count);
    if (std::fwrite(block, 1, count, stream) != count) return false;
  }
  return true;
}

bool EFileMgr::WriteU8(std::FILE* stream, uint8_t value) { return WriteBytes(stream, &value, 1); }

bool EFileMgr::WriteU32(std::FILE* stream, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteBytes(stream, b, 4);
}
