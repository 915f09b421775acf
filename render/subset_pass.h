#pragma once
// What the renderer's subset passes share: an event per pass (the device's
// record counts each pass's draws under its name), bindings to several
// stages at once, the texture and subset rules and the world matrix of the
// object drawn.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/gpu/context.h"
#include "render/d3dmain.h"
#include "render/renderer.h"

struct strMesh;

inline constexpr uint32_t kMaterialViews = 3;  // colour, normal, metal
inline constexpr std::initializer_list<gpu::Stage> kPixel{gpu::Stage::Pixel};
inline constexpr std::initializer_list<gpu::Stage> kVertexPixel{gpu::Stage::Vertex, gpu::Stage::Pixel};

// Opens an event of the pass's name for as long as it lives.
class PassEvent {
 public:
  PassEvent(gpu::DeviceContext* context, const char* name);
  ~PassEvent();
  PassEvent(const PassEvent&) = delete;
  PassEvent& operator=(const PassEvent&) = delete;

 private:
  gpu::DeviceContext* m_context;
};

void BindCB(gpu::DeviceContext* context, std::initializer_list<gpu::Stage> stages, uint32_t slot,
            gpu::Buffer* buffer);
// The light parameters to the light stages and the camera matrices to the
// matrix stages: the shared constant buffers a world draw outside the
// renderer reads.
void BindSceneConstants(gpu::DeviceContext* context, std::initializer_list<gpu::Stage> matrixStages,
                        std::initializer_list<gpu::Stage> lightStages);
// The renderer's movement values of this frame (slot 3), which geometry
// that sways in the wind reads.
void BindMovementParams(gpu::DeviceContext* context, std::initializer_list<gpu::Stage> stages);
void BindSamplers(gpu::DeviceContext* context, std::initializer_list<gpu::Stage> stages,
                  std::initializer_list<std::pair<uint32_t, Sampler>> samplers);
// Textures that only the transparent, translucent and effect passes draw.
bool SeeThrough(const strTexture& t);
// Whether the `DrawSubset` switch leaves this subset index out.
bool SubsetExcluded(int subset);
// The mesh and subset index drawn at a detail level; false when the level
// has no mesh or the subset no counterpart in it.
bool MapSubset(strMesh* base, int level, int subset, strMesh** mesh, int* index);
// The object's world matrix to vertex slot 4 and the stages the rules add.
void BindObjectWorld(gpu::DeviceContext* context, StrObject* object, const SubsetDrawRules& rules);
