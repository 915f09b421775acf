/*
 * Keeps a process-wide list of font files with their loaded faces and a count of how often each
 * was added. Files are matched by host path, so adding and removing must map to the same one.
 * RegisteredFaces flattens the list in order of first registration, which settles ties between
 * equally good faces.
 */
#include "platform/font/font_resource.h"

#include <algorithm>
#include <string>

#include "platform/font/collection.h"
#include "platform/os/files.h"

namespace font {
namespace {

struct Registration {
  std::string hostPath;  // the file, as the disk spells it
  int count = 0;         // how often it was added
  std::vector<std::shared_ptr<Face>> faces;
};

std::vector<Registration>& Registrations() {
  static std::vector<Registration> registrations;
  return registrations;
}

std::vector<Registration>::iterator Find(const std::string& hostPath) {
  auto& all = Registrations();
  return std::find_if(all.begin(), all.end(), [&](const Registration& r) { return r.hostPath == hostPath; });
}

}  // namespace

int AddFontResource(std::string_view path) {
  std::string hostPath = os::HostPath(path);
  auto found = Find(hostPath);
  if (found != Registrations().end()) {
    ++found->count;
    return static_cast<int>(found->faces.size());
  }
  std::vector<std::shared_ptr<Face>> faces = Face::Load(ReadFontFile(path));
  // A file without faces leaves no entry, so removing it later reports false.
  if (faces.empty()) return 0;
  Registrations().push_back({hostPath, 1, std::move(faces)});
  return static_cast<int>(Registrations().back().faces.size());
}

bool RemoveFontResource(std::string_view path) {
  auto found = Find(os::HostPath(path));
  if (found == Registrations().end()) return false;
  // Erasing drops only the list's references; a face held elsewhere lives on through its shared
  // pointer.
  if (--found->count == 0) Registrations().erase(found);
  return true;
}

std::vector<std::shared_ptr<Face>> RegisteredFaces() {
  std::vector<std::shared_ptr<Face>> faces;
  for (const Registration& r : Registrations()) faces.insert(faces.end(), r.faces.begin(), r.faces.end());
  return faces;
}

}  // namespace font
