#pragma once
// Reference-counted objects of the graphics layers. Every object starts
// with one reference held by its creator; Release drops one and destroys the
// object at 0, as COM objects do. Each object has an id for the record.
#include <atomic>
#include <cstdint>

namespace gpu {

enum class ObjectKind : uint32_t {
  Factory, Adapter, Output, Device, SwapChain,
  Buffer, Texture1D, Texture2D, Texture3D,
  ShaderResourceView, RenderTargetView, DepthStencilView,
  SamplerState, RasterizerState, BlendState, DepthStencilState, InputLayout,
  VertexShader, PixelShader, HullShader, DomainShader, GeometryShader,
  Blob,
  Count
};
const char* KindName(ObjectKind kind);

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual uint32_t AddRef();
  virtual uint32_t Release();  // the references left
  uint32_t Id() const { return id_; }
  ObjectKind Kind() const { return kind_; }

 protected:
  explicit Object(ObjectKind kind);
  virtual ~Object();

 private:
  std::atomic<uint32_t> refs_{1};
  uint32_t id_;
  ObjectKind kind_;
};

// Releases and nulls a held pointer.
template <typename T>
void ReleaseAndNull(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace gpu
