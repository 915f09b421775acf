#include "platform/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace os {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Upper(x) < Upper(y); });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::string Join(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base.back() == '/') return base + std::string(name);
  return base + "/" + std::string(name);
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Folder listings by host path, with the folder's identity and change time
// when each was read: adding, removing or renaming an entry gives a folder
// a new status-change time (which, unlike the modification time, no tool
// can set back), so a listing whose folder still shows its time is whole.
// A listing is kept only when its folder last changed before the clock tick
// in which it was read: the times go by clock ticks, and a change within the
// tick of the listing would leave the time as it was (see
// LaterChangesShow).
struct FolderListing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed = {};
  std::vector<std::string> names;  // as read, the first of case twins first
  // The positions of `names` in order without regard to case: a lookup
  // that only asks whether a name is there costs a search of a large folder
  // in place of a scan of every entry.
  std::vector<uint32_t> byName;
};
std::mutex g_listingsLock;
// Looked up by a part of a longer path, without a copy of it.
struct PathHash {
  using is_transparent = void;
  size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};
std::unordered_map<std::string, FolderListing, PathHash, std::equal_to<>> g_listings;

bool SameFolderState(const FolderListing& listing, const struct stat& st) {
  return listing.device == st.st_dev && listing.inode == st.st_ino && listing.changed.tv_sec == st.st_ctim.tv_sec &&
         listing.changed.tv_nsec == st.st_ctim.tv_nsec;
}

constexpr int64_t kSecondNs = 1'000'000'000;

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * kSecondNs + t.tv_nsec; }

// Local file systems stamp a change with the kernel's coarse clock (the one
// CLOCK_REALTIME_COARSE reads, a tick of a few milliseconds) or a finer
// reading that is never behind it, cut to the file system's granularity.
// Other file systems (a server's clock) are held to the one-second rule.
bool StampsByThisClock(const char* folder) {
  struct statfs fs;
  if (::statfs(folder, &fs) != 0) return false;
  switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// The largest granularity a stamp allows: a file system's granularity is a
// power of ten, and every stamp it gives is a multiple of it.
int64_t GranularityBound(const timespec& stamp) {
  int64_t grain = 1;
  for (long rest = stamp.tv_nsec; rest != 0 && rest % 10 == 0; rest /= 10) grain *= 10;
  return grain;
}

// Whether every change made after `readAt` (the coarse clock, read after the
// folder's stat and before its listing) gives the folder a change time other
// than `changed`: such a change is stamped no earlier than `readAt` cut to
// the granularity, so that must lie past `changed`. A stamp of whole seconds
// may come from a file system that keeps no more, and so may any stamp of a
// file system that stamps by another clock: those keep the one-second rule.
bool LaterChangesShow(const timespec& changed, const timespec& readAt, bool stampsByThisClock) {
  const int64_t at = Nanoseconds(readAt);
  if (!stampsByThisClock || changed.tv_nsec == 0) return at - Nanoseconds(changed) > kSecondNs;
  return at - at % GranularityBound(changed) > Nanoseconds(changed);
}

bool FindInNames(const std::vector<std::string>& names, std::string_view name, std::string& found) {
  for (const std::string& entry : names)
    if (EqualNoCase(entry, name)) {
      found = entry;
      return true;
    }
  return false;
}

void SortByName(FolderListing& listing) {
  listing.byName.resize(listing.names.size());
  for (uint32_t i = 0; i < listing.byName.size(); ++i) listing.byName[i] = i;
  std::sort(listing.byName.begin(), listing.byName.end(),
            [&names = listing.names](uint32_t a, uint32_t b) { return LessNoCase(names[a], names[b]); });
}

// Whether the listing holds a name equal to `name` without regard to case.
bool Lists(const FolderListing& listing, std::string_view name) {
  const auto at = std::lower_bound(listing.byName.begin(), listing.byName.end(), name,
                                   [&names = listing.names](uint32_t i, std::string_view n) {
                                     return LessNoCase(names[i], n);
                                   });
  return at != listing.byName.end() && EqualNoCase(listing.names[*at], name);
}

// A folder and its state when a remembered listing of it lacked a name.
struct FolderMiss {
  std::string folder;  // host path; "" is the current folder
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed = {};
};

// The entry of folder `dir` whose name equals `name` without regard to case.
// A folder that has not changed since it was last read costs one stat;
// `folderThere` tells whether the folder itself is there. A name missing
// from a listing that is remembered fills `miss`.
bool FindNoCase(const std::string& dir, std::string_view name, std::string& found, bool* folderThere = nullptr,
                std::optional<FolderMiss>* miss = nullptr) {
  const std::string folder = dir.empty() ? "." : dir;
  struct stat st;
  const bool there = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (folderThere) *folderThere = there;
  if (!there) return false;
  auto missing = [&] {
    if (miss) miss->emplace(FolderMiss{dir, st.st_dev, st.st_ino, st.st_ctim});
    return false;
  };
  {
    std::lock_guard lock(g_listingsLock);
    const auto known = g_listings.find(folder);
    if (known != g_listings.end() && SameFolderState(known->second, st))
      return FindInNames(known->second.names, name, found) || missing();
  }
  timespec readAt = {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &readAt);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  FolderListing listing{st.st_dev, st.st_ino, st.st_ctim, {}, {}};
  while (dirent* e = ::readdir(d)) listing.names.emplace_back(e->d_name);
  SortByName(listing);
  ::closedir(d);
  const bool ok = FindInNames(listing.names, name, found);
  const bool whole = LaterChangesShow(st.st_ctim, readAt, StampsByThisClock(folder.c_str()));
  std::lock_guard lock(g_listingsLock);
  if (whole) {
    if (g_listings.size() >= 256) g_listings.clear();
    g_listings[folder] = std::move(listing);
    return ok || missing();
  }
  g_listings.erase(folder);
  return ok;
}

// The end of the component that starts at `from`: the next "/" or the end.
size_t ComponentEnd(std::string_view path, size_t from) {
  const void* slash = std::memchr(path.data() + from, '/', path.size() - from);
  return slash ? static_cast<size_t>(static_cast<const char*>(slash) - path.data()) : path.size();
}

// True when no component of a "/"-separated path is empty, "." or "..".
bool EveryComponentNamed(std::string_view path) {
  for (size_t i = path.starts_with('/') ? 1 : 0;;) {
    const size_t j = ComponentEnd(path, i);
    const std::string_view comp = path.substr(i, j - i);
    if (comp.empty() || comp == "." || comp == "..") return false;
    if (j == path.size()) return true;
    i = j + 1;
  }
}

// The path with its separators as on this host and its empty and "."
// components dropped: what the walk below gives when every component exists
// as spelled. Empty when a ".." is in it. Every lookup builds it, so the
// path is scanned a component at a time by the library: a test of every
// character cost more than the stat that follows.
std::string ExactSpelling(std::string_view path) {
  std::string turned(path);
  char* const end = turned.data() + turned.size();
  for (char* c = turned.data(); (c = static_cast<char*>(std::memchr(c, '\\', end - c))) != nullptr; ++c) *c = '/';
  if (EveryComponentNamed(turned)) return turned;
  std::string exact;
  size_t i = 0;
  if (turned.starts_with('/')) {
    exact.push_back('/');
    i = 1;
  }
  while (i <= turned.size()) {
    const size_t j = ComponentEnd(turned, i);
    const std::string_view comp = std::string_view(turned).substr(i, j - i);
    i = j + 1;
    if (comp == "..") return {};
    if (comp.empty() || comp == ".") continue;
    if (!exact.empty() && exact.back() != '/') exact += '/';
    exact += comp;
  }
  return exact;
}

// The folder of the path that ends at `slash` (npos: the current one), as
// its listing is kept.
std::string_view HostFolder(const std::string& exact, size_t slash) {
  if (slash == std::string::npos) return ".";
  return std::string_view(exact).substr(0, slash == 0 ? 1 : slash);
}

// The folder of a path without "." or ".." components ("" is the current
// folder) and its last component.
std::pair<std::string, std::string_view> SplitLast(const std::string& exact) {
  const size_t slash = exact.rfind('/');
  if (slash == std::string::npos) return {std::string(), exact};
  return {std::string(HostFolder(exact, slash)), std::string_view(exact).substr(slash + 1)};
}

// Drops the listing of the folder if it is still the one of that state.
void ForgetListing(const std::string& hostFolder, const FolderListing& state) {
  std::lock_guard lock(g_listingsLock);
  const auto known = g_listings.find(hostFolder);
  if (known == g_listings.end()) return;
  const FolderListing& kept = known->second;
  if (kept.device == state.device && kept.inode == state.inode && kept.changed.tv_sec == state.changed.tv_sec &&
      kept.changed.tv_nsec == state.changed.tv_nsec)
    g_listings.erase(known);
}

// The miss, when the remembered listing of a folder of the path lacks the
// path's next component and the folder still shows the state of that
// listing: one stat of the folder shows it, where a name never asked for
// before cost a stat of the path, then of its folders up to the one that
// lacks it (inputs of a fuzz run name ever new missing meshes). The folders
// are tried from the path's own upwards, as spelled, past those not
// remembered; one whose listing holds the next component leaves the path
// to the walk. A folder that is there as spelled has every folder above it
// there as spelled, so the walk would come to the same miss.
std::optional<FolderMiss> ListedMissing(const std::string& exact) {
  if (exact.empty() || exact == "/") return std::nullopt;
  size_t slash = std::string::npos;
  FolderListing state;
  {
    std::lock_guard lock(g_listingsLock);
    for (size_t end = exact.size();; end = slash) {
      slash = exact.rfind('/', end - 1);
      const size_t start = slash == std::string::npos ? 0 : slash + 1;
      const auto known = g_listings.find(HostFolder(exact, slash));
      if (known == g_listings.end()) {
        if (start <= 1) return std::nullopt;
        continue;
      }
      if (Lists(known->second, std::string_view(exact).substr(start, end - start))) return std::nullopt;
      state.device = known->second.device;
      state.inode = known->second.inode;
      state.changed = known->second.changed;
      break;
    }
  }
  // The names checked are those of this state: a listing read since is of
  // another.
  const std::string hostFolder(HostFolder(exact, slash));
  struct stat st;
  if (::stat(hostFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && SameFolderState(state, st))
    return FolderMiss{slash == std::string::npos ? std::string() : hostFolder, st.st_dev, st.st_ino, st.st_ctim};
  // Kept, an outdated listing would cost every later lookup in the folder
  // this stat (a file made in it since is found by each of them).
  ForgetListing(hostFolder, state);
  return std::nullopt;
}

// HostPath component by component, each matched without regard to case. A
// component missing from a remembered listing fills `miss`.
std::string WalkNoCase(std::string_view path, std::optional<FolderMiss>* miss = nullptr) {
  // Most misses are a name missing from a folder that exists as spelled:
  // that folder alone is searched, not every folder above it stat'ed.
  if (const std::string exact = ExactSpelling(path); !exact.empty() && exact != "/") {
    const auto [folder, name] = SplitLast(exact);
    std::string found;
    bool folderThere = false;
    if (FindNoCase(folder, name, found, &folderThere, miss)) return Join(folder, found);
    if (folder.empty() || folderThere) return exact;
  }
  std::string base;
  size_t i = 0;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    base = "/";
    i = 1;
  }
  bool missing = false;
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && path[j] != '/' && path[j] != '\\') ++j;
    std::string_view comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    std::string candidate = Join(base, comp);
    if (comp == ".." || missing || Exists(candidate)) {
      base = candidate;
      continue;
    }
    std::string found;
    if (FindNoCase(base, comp, found, nullptr, miss)) {
      base = Join(base, found);
    } else {
      missing = true;
      base = candidate;
    }
  }
  return base.empty() ? "." : base;
}

// Paths found spelled otherwise than asked ("data\gamedata.dat" for
// "data/GameData.dat"), by the spelling asked: the walk searches a folder
// for every such lookup, a path kept here costs one stat that shows it is
// still there. Only what exists is kept, so a new file is never missed.
std::mutex g_spellingsLock;
std::unordered_map<std::string, std::string> g_spellings;

bool KnownSpelling(const std::string& exact, std::string& host, struct stat& st) {
  std::lock_guard lock(g_spellingsLock);
  const auto known = g_spellings.find(exact);
  if (known == g_spellings.end() || ::stat(known->second.c_str(), &st) != 0) return false;
  host = known->second;
  return true;
}

void KeepSpelling(const std::string& exact, const std::string& host) {
  if (exact.empty() || exact == host) return;
  std::lock_guard lock(g_spellingsLock);
  if (g_spellings.size() >= 1024) g_spellings.clear();  // random names, in a fuzz run
  g_spellings[exact] = host;
}

// Paths found missing, by the spelling asked, with the folder whose
// remembered listing lacked the path's next component: while that folder
// keeps its identity and change time nothing was added to it, so the path
// is still missing, which costs one stat in place of a stat of the path and
// a walk of its folders (each input of a fuzz run names the same missing
// meshes again). Only a folder reached through the path's own spelling is
// kept: one reached by another spelling would miss a twin made later in the
// spelling asked. That folder is the start of the path, so a slot keeps the
// path and the folder's length. The table is fixed, a slot per hash (a new
// miss takes the slot over): a remembered miss allocates nothing, so a run
// whose inputs name ever new missing files keeps its allocations balanced.
struct KeptMiss {
  bool used = false;
  uint16_t pathLength = 0;
  uint16_t folderLength = 0;  // 0 is the current folder
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed = {};
  char path[512];
};
constexpr size_t kKeptMisses = 1024;
std::mutex g_missesLock;
KeptMiss g_misses[kKeptMisses];

KeptMiss& MissSlot(const std::string& exact) { return g_misses[std::hash<std::string>{}(exact) % kKeptMisses]; }

bool IsKept(const KeptMiss& slot, const std::string& exact) {
  return slot.used && slot.pathLength == exact.size() && std::memcmp(slot.path, exact.data(), exact.size()) == 0;
}

bool KnownMissing(const std::string& exact) {
  if (exact.empty()) return false;
  std::lock_guard lock(g_missesLock);
  KeptMiss& slot = MissSlot(exact);
  if (!IsKept(slot, exact)) return false;
  char folder[sizeof slot.path + 1];
  std::memcpy(folder, slot.path, slot.folderLength);
  folder[slot.folderLength] = '\0';
  struct stat st;
  if (::stat(slot.folderLength == 0 ? "." : folder, &st) == 0 && st.st_dev == slot.device &&
      st.st_ino == slot.inode && st.st_ctim.tv_sec == slot.changed.tv_sec &&
      st.st_ctim.tv_nsec == slot.changed.tv_nsec)
    return true;
  slot.used = false;
  return false;
}

// True when the miss is one to keep (see g_misses).
bool KeepMiss(const std::string& exact, const FolderMiss& miss) {
  if (exact.empty() || exact.size() >= sizeof KeptMiss::path) return false;
  const std::string& folder = miss.folder;
  // The miss was met in the folder as the path spells it.
  bool spelledSo = false;
  if (folder.empty())
    spelledSo = exact[0] != '/';
  else if (folder == "/")
    spelledSo = exact.size() > 1 && exact[0] == '/';
  else
    spelledSo = exact.size() > folder.size() + 1 && exact.compare(0, folder.size(), folder) == 0 &&
                exact[folder.size()] == '/';
  if (!spelledSo) return false;
  std::lock_guard lock(g_missesLock);
  KeptMiss& slot = MissSlot(exact);
  slot.used = true;
  slot.pathLength = static_cast<uint16_t>(exact.size());
  slot.folderLength = static_cast<uint16_t>(folder.size());
  slot.device = miss.device;
  slot.inode = miss.inode;
  slot.changed = miss.changed;
  std::memcpy(slot.path, exact.data(), exact.size());
  return true;
}

// The host path and what stat says of it; false when nothing is there. A
// path that exists as spelled costs one system call, and so does one known
// to be missing; `provenMissing` tells that a remembered listing showed it
// is not there (a plain ENOENT).
bool Stat(std::string_view path, std::string& host, struct stat& st, bool* provenMissing = nullptr) {
  const std::string exact = ExactSpelling(path);
  host = exact;
  if (provenMissing) *provenMissing = false;
  if (KnownMissing(exact)) {
    if (provenMissing) *provenMissing = true;
    return false;
  }
  if (const std::optional<FolderMiss> miss = ListedMissing(exact)) {
    if (KeepMiss(exact, *miss) && provenMissing) *provenMissing = true;
    return false;
  }
  if (!host.empty() && (::stat(host.c_str(), &st) == 0 || KnownSpelling(exact, host, st))) return true;
  std::optional<FolderMiss> miss;
  host = WalkNoCase(path, &miss);
  // The walk gives the spelling asked when no other is there: that one was
  // just stat'ed and is missing.
  if ((!exact.empty() && host == exact) || ::stat(host.c_str(), &st) != 0) {
    if (miss && KeepMiss(exact, *miss) && provenMissing) *provenMissing = true;
    return false;
  }
  KeepSpelling(exact, host);
  return true;
}

bool Stat(std::string_view path, struct stat& st) {
  std::string host;
  return Stat(path, host, st);
}

}  // namespace

std::string HostPath(std::string_view path) {
  // Most paths name what exists as spelled: one lstat in place of one for
  // every component.
  const std::string exact = ExactSpelling(path);
  struct stat st;
  std::string host;
  if (KnownMissing(exact)) return exact;
  if (!exact.empty() && (Exists(exact) || KnownSpelling(exact, host, st))) return host.empty() ? exact : host;
  std::optional<FolderMiss> miss;
  host = WalkNoCase(path, &miss);
  if (miss && host == exact)
    KeepMiss(exact, *miss);
  else if (host != exact && Exists(host))
    KeepSpelling(exact, host);
  return host;
}

namespace {

std::mutex g_fullDisksLock;
std::set<std::string> g_fullDisks;  // host paths

bool OnFullDisk(const std::string& host) {
  std::lock_guard lock(g_fullDisksLock);
  return g_fullDisks.count(host) != 0;
}

}  // namespace

void SimulateFullDisk(std::string_view path) {
  std::lock_guard lock(g_fullDisksLock);
  g_fullDisks.insert(HostPath(path));
}

void ClearFullDisks() {
  std::lock_guard lock(g_fullDisksLock);
  g_fullDisks.clear();
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
  std::string m;
  for (const char* c = mode; *c; ++c)
    if (*c != 't') m += *c;
  std::string host;
  struct stat st;
  bool provenMissing = false;
  // A folder opens on this host but not on Windows, which refuses it.
  if (Stat(path, host, st, &provenMissing) && S_ISDIR(st.st_mode)) {
    errno = EACCES;
    return nullptr;
  }
  // A read of what was just shown missing fails as fopen would fail.
  if (provenMissing && m.find_first_of("wa+") == std::string::npos) {
    errno = ENOENT;
    return nullptr;
  }
  std::FILE* file = std::fopen(host.c_str(), m.c_str());
  if (file && m.find_first_of("wa+") != std::string::npos && OnFullDisk(host)) {
    std::fclose(file);
    file = std::fopen("/dev/full", m.c_str());
  }
  return file;
}

bool FileExists(std::string_view path) {
  struct stat st;
  return Stat(path, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  return Stat(path, st) && S_ISDIR(st.st_mode);
}

bool GetFileSize(std::string_view path, uint64_t& size) {
  struct stat st;
  if (!Stat(path, st) || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool DeleteFile(std::string_view path) {
  // A file spelled as it exists goes at once; only a miss searches its folder.
  const std::string exact = ExactSpelling(path);
  if (!exact.empty() && ::unlink(exact.c_str()) == 0) return true;
  return ::unlink(HostPath(path).c_str()) == 0;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  if (failIfExists && Exists(HostPath(to))) return false;
  std::FILE* in = OpenFile(from, "rb");
  if (!in) return false;
  std::FILE* out = OpenFile(to, "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
    if (std::fwrite(buf, 1, n, out) != n) {
      ok = false;
      break;
    }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

bool MoveFile(std::string_view from, std::string_view to) {
  std::string target = HostPath(to);
  if (Exists(target)) return false;
  return std::rename(HostPath(from).c_str(), target.c_str()) == 0;
}

namespace {

bool SyncPath(const std::string& host, int flags) {
  const int fd = ::open(host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

bool FlushFile(std::string_view path) { return SyncPath(HostPath(path), O_RDONLY); }

bool ReplaceFile(std::string_view from, std::string_view to) {
  const std::string target = HostPath(to);
  if (std::rename(HostPath(from).c_str(), target.c_str()) != 0) return false;
  // Without this a power loss can undo the rename after it was reported.
  const size_t slash = target.find_last_of('/');
  return SyncPath(slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash),
                  O_RDONLY | O_DIRECTORY);
}

DirResult CreateDirectory(std::string_view path) {
  std::string host = HostPath(path);
  if (::mkdir(host.c_str(), 0755) == 0) return DirResult::Created;
  return errno == EEXIST ? DirResult::AlreadyExists : DirResult::Failed;
}

bool GetLastWriteTime(std::string_view path, SystemTime& utc) {
  struct stat st;
  if (!Stat(path, st)) return false;
  utc = ToSystemTime(st.st_mtim.tv_sec, static_cast<int>(st.st_mtim.tv_nsec / 1'000'000), false);
  return true;
}

namespace {

StreamStatus ToStatus(const struct stat& st) {
  const auto nanoseconds = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  StreamStatus status;
  status.regular = S_ISREG(st.st_mode);
  status.size = static_cast<uint64_t>(st.st_size);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.writtenNs = nanoseconds(st.st_mtim);
  status.changedNs = nanoseconds(st.st_ctim);
  return status;
}

}  // namespace

bool GetStreamStatus(std::FILE* stream, StreamStatus& status) {
  struct stat st;
  if (!stream || ::fstat(fileno(stream), &st) != 0) return false;
  status = ToStatus(st);
  return true;
}

bool GetFileStatus(std::string_view path, StreamStatus& status) {
  struct stat st;
  if (!Stat(path, st)) return false;
  status = ToStatus(st);
  return true;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") pattern = "*";
  // Iterative match with backtracking to the last '*'.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<FindEntry> FindFiles(std::string_view pattern) {
  size_t cut = pattern.find_last_of("/\\");
  std::string_view folder = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut);
  std::string_view mask = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  std::string dir = folder.empty() ? (cut == 0 ? "/" : ".") : HostPath(folder);

  std::vector<FindEntry> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || !MatchesWildcard(name, mask)) continue;
    struct stat st;
    if (::stat(Join(dir, name).c_str(), &st) != 0) continue;
    out.push_back({std::string(name), S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size)});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const FindEntry& a, const FindEntry& b) { return LessNoCase(a.name, b.name); });
  return out;
}

std::string GetCurrentDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool SetCurrentDirectory(std::string_view path) { return ::chdir(HostPath(path).c_str()) == 0; }

}  // namespace os
