#include "tests/fuzz/fuzz_scratch.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>

#include "engine/core/file_mgr.h"
#include "platform/os/env.h"
#include "platform/os/files.h"

namespace fuzzing {
namespace {

std::string g_Folder;

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_Folder, ignored);
}

// Writes the bytes over the file from its start, cut to their size only
// when it was longer: a cut to the same size still costs the file system an
// update of the file's times.
void WriteOver(int fd, size_t oldSize, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  if (oldSize > size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
}

}  // namespace

const std::string& EnterScratchFolder(Scratch where) {
  if (!g_Folder.empty()) return g_Folder;
  const std::filesystem::path parent = where == Scratch::OnDisk ? TILLHOLM_FUZZ_DISK_SCRATCH : TILLHOLM_FUZZ_SCRATCH;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  std::string folder = (parent / (std::string(program_invocation_short_name) + "-XXXXXX")).string();
  if (!::mkdtemp(folder.data())) std::abort();
  g_Folder = folder;
  std::atexit(RemoveFolder);
  os::SetProgramFolder(g_Folder);
  if (!os::SetCurrentDirectory(g_Folder)) std::abort();
  // The log files the code under test appends to are the null device: each
  // line is still opened, checked and flushed as in the program, but no
  // file grows and no line costs the file system a time and size update.
  for (const char* log : {"!ConsoleLog.txt", "!error.txt"})
    if (::symlink("/dev/null", log) != 0) std::abort();
  return g_Folder;
}

void CreateFolders(std::initializer_list<const char*> gamePaths) {
  for (const char* path : gamePaths)
    if (os::CreateDirectory(path) == os::DirResult::Failed) std::abort();
}

void WriteFile(std::string_view gamePath, const void* data, size_t size) {
  const int fd = ::open(os::HostPath(gamePath).c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) std::abort();
  struct stat st;
  if (::fstat(fd, &st) != 0) std::abort();
  WriteOver(fd, static_cast<size_t>(st.st_size), data, size);
  if (::close(fd) != 0) std::abort();
}

KeptFile::KeptFile(std::string_view gamePath)
    : m_nDescriptor(::open(os::HostPath(gamePath).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)) {
  struct stat st;
  if (m_nDescriptor < 0 || ::fstat(m_nDescriptor, &st) != 0) std::abort();
  m_nSize = static_cast<size_t>(st.st_size);
}

void KeptFile::Write(const void* data, size_t size) {
  WriteOver(m_nDescriptor, m_nSize, data, size);
  m_nSize = size;
}

void ForgetFile(std::string_view gamePath) { ::unlink(os::HostPath(gamePath).c_str()); }

void MoveFile(std::string_view fromGamePath, std::string_view toGamePath) {
  const std::string from = os::HostPath(fromGamePath);
  std::ifstream in(from, std::ios::binary);
  if (!in) std::abort();
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  WriteFile(toGamePath, bytes);
  ForgetFile(fromGamePath);
}

Container::Container(const char* name, const char* fixedFile, bool asText) {
  EFileMgr::DeleteContainer(name);
  EFileMgr::AddFile(name, fixedFile, asText);
  m_Name = name;
  m_HostPath = os::HostPath(EFileMgr::ContainerPath(name));
  struct stat st;
  if (::stat(m_HostPath.c_str(), &st) != 0 || st.st_size == 0) std::abort();
  m_FixedBytes = st.st_size;
  std::ifstream in(m_HostPath, std::ios::binary);
  m_FixedEntry.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (m_FixedEntry.size() != static_cast<size_t>(m_FixedBytes)) std::abort();
}

void Container::Reset() const {
  if (m_bEmptied) {
    WriteFile(EFileMgr::ContainerPath(m_Name.c_str()), m_FixedEntry);
    m_bEmptied = false;
  } else if (::truncate(m_HostPath.c_str(), m_FixedBytes) != 0) {
    std::abort();
  }
}

void Container::Empty() const {
  if (::truncate(m_HostPath.c_str(), 0) != 0) std::abort();
  m_bEmptied = true;
}

void Container::Add(const char* gamePath, const void* data, size_t size, bool asText) const {
  static char none;  // a stream of no bytes still needs a buffer
  std::FILE* bytes = ::fmemopen(size ? const_cast<void*>(data) : &none, size, "rb");
  // A buffer of ours: the stream's own is a heap block at every input.
  static char buffer[BUFSIZ];
  if (!bytes || std::setvbuf(bytes, buffer, _IOFBF, sizeof buffer) != 0) std::abort();
  EFileMgr::AddStream(m_Name.c_str(), gamePath, bytes, asText);
  std::fclose(bytes);
}

}  // namespace fuzzing
