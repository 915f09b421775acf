#pragma once
// The handle by which an object of the layer owns its Vulkan side in
// execute mode (empty in record-only mode). Releasing it hands the Vulkan
// objects back to the executor, which destroys them once no frame in
// flight uses them.
#include <memory>

namespace gpu::exec {

class Executor;
struct Backing;
struct BackingDelete {
  void operator()(Backing* backing) const;
};
using BackingPtr = std::unique_ptr<Backing, BackingDelete>;

}  // namespace gpu::exec
