/*
 * Checks how the device context validates and records draws. The fixture creates a small quad with
 * its shaders and buffers and binds enough for a valid draw; a test then changes part of that
 * state, draws, and reads the newest entry of the frame in gpu::GetRecord(). An entry says whether
 * the draw was carried out, the reason if it was refused, and what was bound at the time. Other
 * tests cover shader and layout creation, the references that bindings hold, and calls from a
 * second thread. The bytecode comes from fixtures compiled by entry point and profile.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/gpu/faults.h"
#include "tests/platform_gpu/gpu_fixture.h"

namespace {

using gpu::Format;
using gpu::Stage;
using gpu::Usage;
using gpu_testing::CompileFixture;

// A textured quad: the fixture's VS and PS, a 32-byte vertex (position,
// texture coordinate, normal), four vertices, six 16-bit indices, a render
// target, a viewport, and every slot the effect reads bound.
class Draws : public gpu_testing::DeviceTest {
 protected:
  // The base fixture runs first because it supplies device_ and context_. The vertex shader
  // bytecode must exist before the layout, which is checked against it. A failed ASSERT here
  // leaves SetUp early, and GoogleTest then skips the test body, so tests can use the members
  // without null checks.
  void SetUp() override {
    DeviceTest::SetUp();
    // These bytes are kept in a member because later tests build further layouts and shaders from
    // them. The pixel shader bytes are needed for one call and stay local.
    vsBytes_ = CompileFixture("basic.hlsl", "VS", "vs_5_0");
    ASSERT_EQ(device_->CreateVertexShader(vsBytes_.data(), vsBytes_.size(), nullptr, &vs_), S_OK);
    const auto ps = CompileFixture("basic.hlsl", "PS", "ps_5_0");
    ASSERT_EQ(device_->CreatePixelShader(ps.data(), ps.size(), nullptr, &ps_), S_OK);
    Keep(vs_);
    Keep(ps_);
    layout_ = MakeLayout(kElements, 3, vsBytes_);
    // Four vertices of eight floats make 128 bytes. The values can all be zero because the tests
    // look at the record and not at pixels.
    const float vertices[4 * 8] = {};
    vb_ = MakeBuffer(sizeof vertices, Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, vertices);
    // Two triangles share the edge between vertices 1 and 2. The highest index is 3, whose vertex
    // ends at byte 128, exactly the end of the vertex buffer, so a draw shifted by one index or
    // one vertex runs past an end. The refusal cases rely on this tight fit.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ib_ = MakeBuffer(sizeof indices, Usage::Immutable, gpu::BIND_INDEX_BUFFER, 0, indices);
    // The size matches the 64 bytes that the vertex shader declares for CBMatrices. A dynamic
    // buffer needs CPU write access.
    cb_ = MakeBuffer(64, Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER, gpu::CPU_ACCESS_WRITE);
    // One texture carries both a render target view and a shader resource view, so its description
    // has to allow both uses. The two views are created here but not bound; a test that needs them
    // binds them itself.
    gpu::Texture2D* target = MakeTexture(RenderTargetDesc(64, 64, Format::R8G8B8A8_UNORM));
    ASSERT_EQ(device_->CreateRenderTargetView(target, nullptr, &rtv_), S_OK);
    ASSERT_EQ(device_->CreateShaderResourceView(target, nullptr, &srv_), S_OK);
    Keep(rtv_);
    Keep(srv_);
    gpu::SamplerDesc linear;
    ASSERT_EQ(device_->CreateSamplerState(&linear, &sampler_), S_OK);
    Keep(sampler_);

    context_->VSSetShader(vs_);
    context_->PSSetShader(ps_);
    context_->IASetInputLayout(layout_);
    context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
    // The stride is the sum of the three elements: 12 bytes of position, 8 of texture coordinate
    // and 12 of normal.
    const uint32_t stride = 32, offset = 0;
    context_->IASetVertexBuffers(0, 1, &vb_, &stride, &offset);
    context_->IASetIndexBuffer(ib_, Format::R16_UINT, 0);
    context_->SetConstantBuffers(Stage::Vertex, 0, 1, &cb_);
    context_->SetSamplers(Stage::Pixel, 0, 1, &sampler_);
    const gpu::Viewport viewport{0, 0, 64, 64, 0, 1};
    context_->RSSetViewports(1, &viewport);
  }

  // Bound objects are referenced by the context, so the bindings are dropped before the base
  // fixture tears down. Otherwise the context would still hold objects from this test at that
  // point.
  void TearDown() override {
    context_->ClearState();
    DeviceTest::TearDown();
  }

  // Creates a layout checked against the given vertex shader bytecode and passes it to Keep, so
  // callers do not release it. It uses EXPECT because GoogleTest's ASSERT macros cannot be used in
  // a function that returns a value.
  gpu::InputLayout* MakeLayout(const gpu::InputElementDesc* elements, uint32_t count, const std::vector<uint8_t>& vs) {
    gpu::InputLayout* layout = nullptr;
    EXPECT_EQ(device_->CreateInputLayout(elements, count, vs.data(), vs.size(), &layout), S_OK);
    return Keep(layout);
  }

  // Refused draws are recorded too, so this is the latest attempt, whether drawn or not. The
  // current frame must hold at least one draw, and Present starts an empty frame. Call it again
  // after another draw instead of keeping the reference.
  const gpu::DrawCall& LastDraw() const { return gpu::GetRecord().frame.draws.back(); }

  // The byte offsets follow from the sizes: 0, then 12 after three floats, then 20 after two more,
  // and the last element ends at 32, the stride.
  static constexpr gpu::InputElementDesc kElements[3] = {
      {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
      {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, 12},
      {"NORMAL", 0, Format::R32G32B32_FLOAT, 0, 20},
  };

  // The pointers below start as null and are filled by SetUp. Tests may bind or read them but must
  // not release them, since the objects have been handed to the fixture.
  std::vector<uint8_t> vsBytes_;
  gpu::VertexShader* vs_ = nullptr;
  gpu::PixelShader* ps_ = nullptr;
  gpu::InputLayout* layout_ = nullptr;
  gpu::Buffer* vb_ = nullptr;
  gpu::Buffer* ib_ = nullptr;
  gpu::Buffer* cb_ = nullptr;
  gpu::RenderTargetView* rtv_ = nullptr;
  gpu::ShaderResourceView* srv_ = nullptr;
  gpu::SamplerState* sampler_ = nullptr;
};

TEST_F(Draws, AValidDrawIsRecordedWithShadersStatesSlotsAndCounts) {
  context_->OMSetRenderTargets(1, &rtv_, nullptr);
  context_->BeginEvent("scene");
  context_->SetMarker("mesh");
  // A separate texture gives a view with an id of its own, and slot 3 leaves the slots below it
  // empty. The check further down therefore proves that both the id and the slot number are
  // recorded.
  gpu::Texture2D* picture = MakeTexture(RenderTargetDesc(8, 8, Format::R8G8B8A8_UNORM));
  gpu::ShaderResourceView* pictureView = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(picture, nullptr, &pictureView), S_OK);
  Keep(pictureView);
  context_->SetShaderResources(Stage::Pixel, 3, 1, &pictureView);
  context_->DrawIndexed(6, 0, 0);
  context_->EndEvent();
  // This draw comes after EndEvent, so its pass must be empty. It reads vertices 1 to 3, the last
  // ones that the buffer holds.
  context_->Draw(3, 1);

  const gpu::FrameRecord& frame = gpu::GetRecord().frame;
  ASSERT_EQ(frame.draws.size(), 2u);
  const gpu::DrawCall& d = frame.draws[0];
  EXPECT_TRUE(d.drawn) << d.refusal;
  EXPECT_EQ(d.kind, gpu::DrawKind::DrawIndexed);
  EXPECT_EQ(d.count, 6u);
  EXPECT_EQ(d.pass, "scene");
  EXPECT_EQ(d.marker, "mesh");
  EXPECT_EQ(d.StageOf(Stage::Vertex).entry, "VS");
  EXPECT_EQ(d.StageOf(Stage::Pixel).shader, ps_->Id());
  // An id of 0 means that nothing is bound. The same holds for the constant buffer below: it was
  // bound for the vertex stage, so the pixel stage must show 0.
  EXPECT_EQ(d.StageOf(Stage::Hull).shader, 0u);
  EXPECT_EQ(d.Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0), cb_->Id());
  EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::ConstantBuffer, 0), 0u);
  EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::Resource, 3), pictureView->Id());
  EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::Sampler, 0), sampler_->Id());
  EXPECT_EQ(d.inputLayout, layout_->Id());
  EXPECT_EQ(d.topology, gpu::Topology::TriangleList);
  ASSERT_EQ(d.vertexBuffers.size(), 1u);
  EXPECT_EQ(d.vertexBuffers[0].stride, 32u);
  EXPECT_EQ(d.indexBuffer, ib_->Id());
  EXPECT_EQ(d.renderTargets, std::vector<uint32_t>{rtv_->Id()});
  EXPECT_EQ(d.viewport.width, 64.0f);
  // With a name, Drawn counts the draws of that pass, here 1. Without one it counts the whole
  // frame, here 2.
  EXPECT_EQ(frame.Drawn("scene"), 1u);
  EXPECT_EQ(frame.Drawn(), 2u);
  EXPECT_EQ(frame.draws[1].pass, "");
}

// Records are reused from frame to frame: a draw's record holds its own
// bindings only, whatever a busier draw two frames before held.
TEST_F(Draws, ADrawRecordHoldsItsOwnBindingsAfterABusierFrame) {
  context_->OMSetRenderTargets(1, &rtv_, nullptr);
  context_->BeginEvent("a pass with a long name of its own");
  context_->SetMarker("marked");
  // The same view fills four slots, which is enough to give the busy record a longer resource list
  // than the draw compared with it later.
  gpu::ShaderResourceView* views[4] = {srv_, srv_, srv_, srv_};
  context_->SetShaderResources(Stage::Pixel, 0, 4, views);
  context_->SetConstantBuffers(Stage::Pixel, 2, 1, &cb_);
  for (int i = 0; i < 3; ++i) context_->DrawIndexed(6, 0, 0);
  context_->EndEvent();
  // The first Present closes the busy frame and the second closes an empty one. The draw below
  // thus falls two frames after the busy one, where its record may be reused.
  swapChain_->Present(0, 0);
  swapChain_->Present(0, 0);

  // After clearing, the test binds the vertex shader, layout, topology and vertex buffer and
  // nothing else. The draw is still valid, so any pixel shader, target, index buffer or constant
  // buffer found in its record must be left over from the earlier frame.
  context_->ClearState();
  context_->VSSetShader(vs_);
  context_->IASetInputLayout(layout_);
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  const uint32_t stride = 32, offset = 0;
  context_->IASetVertexBuffers(0, 1, &vb_, &stride, &offset);
  context_->SetMarker("");
  context_->Draw(3, 1);
  const gpu::FrameRecord& frame = gpu::GetRecord().frame;
  ASSERT_EQ(frame.draws.size(), 1u);
  const gpu::DrawCall& d = frame.draws[0];
  EXPECT_TRUE(d.drawn) << d.refusal;
  EXPECT_EQ(d.kind, gpu::DrawKind::Draw);
  EXPECT_EQ(d.count, 3u);
  // Start is the first vertex, so this draw covers vertices 1 to 3.
  EXPECT_EQ(d.start, 1u);
  EXPECT_EQ(d.pass, "");
  EXPECT_EQ(d.marker, "");
  EXPECT_EQ(d.StageOf(Stage::Pixel).shader, 0u);
  EXPECT_EQ(d.StageOf(Stage::Pixel).entry, "");
  EXPECT_TRUE(d.StageOf(Stage::Pixel).resources.empty());
  EXPECT_TRUE(d.StageOf(Stage::Pixel).constantBuffers.empty());
  EXPECT_TRUE(d.StageOf(Stage::Vertex).constantBuffers.empty());
  EXPECT_TRUE(d.renderTargets.empty());
  EXPECT_EQ(d.indexBuffer, 0u);
  EXPECT_EQ(d.viewport.width, 0.0f);
  ASSERT_EQ(d.vertexBuffers.size(), 1u);
  EXPECT_EQ(gpu::GetRecord().lastFrame.draws.size(), 0u) << "the frame between drew nothing";
}

// One way to make a draw fail. First spoil changes the bound state, then draw issues the call; the
// fault may lie in either. The reason is a part of the expected refusal text, not the whole of it.
struct RefusalCase {
  const char* name;
  std::function<void(gpu::DeviceContext*)> spoil;
  std::function<void(gpu::DeviceContext*)> draw;
  const char* reason;
};

// Draws already brings in the GoogleTest fixture base, so the parameter comes through
// WithParamInterface. TestWithParam would add a second testing::Test base.
class RefusedDraws : public Draws, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedDraws, AreRecordedButNotDrawn) {
  const RefusalCase& c = GetParam();
  c.spoil(context_);
  c.draw(context_);
  const gpu::DrawCall& d = LastDraw();
  EXPECT_FALSE(d.drawn);
  EXPECT_NE(d.refusal.find(c.reason), std::string::npos) << d.refusal;
  // The exact counts work because SetUp binds state but issues no draw, so the refused call is the
  // only one in the frame.
  EXPECT_EQ(gpu::GetRecord().frame.Refused(), 1u);
  EXPECT_EQ(gpu::GetRecord().frame.Drawn(), 0u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // prefix belongs to the record's list of refusals; the text kept with the draw itself starts
  // directly with the reason.
  EXPECT_EQ(gpu::GetRecord().refusals.back().rfind("Draw: ", 0), 0u);
}

// Used as spoil by the cases whose fault lies in the draw arguments, so that the bound state stays
// valid.
void Nothing(gpu::DeviceContext*) {}
void DrawQuad(gpu::DeviceContext* c) { c->DrawIndexed(6, 0, 0); }

// The range cases use the exact buffer sizes. DrawIndexed(6, 3, 0) wants indices 3 to 8 of six. A
// base vertex of 1 turns index 3 into vertex 4, which begins at byte 128 of 128, and a base of -1
// turns index 0 into vertex -1. Draw(3, 2) wants vertices 2 to 4 of four. The names go to
// GoogleTest unchanged, so they must stay free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDraws,
    testing::Values(
        RefusalCase{"NoVertexShader", [](gpu::DeviceContext* c) { c->VSSetShader(nullptr); }, DrawQuad, "no vertex shader"},
        RefusalCase{"NoInputLayout", [](gpu::DeviceContext* c) { c->IASetInputLayout(nullptr); }, DrawQuad, "no input layout"},
        RefusalCase{"NoTopology", [](gpu::DeviceContext* c) { c->IASetPrimitiveTopology(gpu::Topology::Undefined); },
                    DrawQuad, "no primitive topology"},
        RefusalCase{"NoIndexBuffer", [](gpu::DeviceContext* c) { c->IASetIndexBuffer(nullptr, Format::R16_UINT, 0); },
                    DrawQuad, "no index buffer"},
        RefusalCase{"IndicesPastTheBuffer", Nothing, [](gpu::DeviceContext* c) { c->DrawIndexed(6, 3, 0); },
                    "indices past the end"},
        RefusalCase{"VerticesPastTheBuffer", Nothing, [](gpu::DeviceContext* c) { c->DrawIndexed(6, 0, 1); },
                    "vertex data past the end of the buffer in slot 0"},
        RefusalCase{"NegativeBaseVertex", Nothing, [](gpu::DeviceContext* c) { c->DrawIndexed(6, 0, -1); },
                    "below 0"},
        RefusalCase{"DrawPastTheVertices", Nothing, [](gpu::DeviceContext* c) { c->Draw(3, 2); }, "past the end"},
        RefusalCase{"NoVertexBuffer",
                    [](gpu::DeviceContext* c) {
                      // The call takes arrays, so emptying a slot means passing the address of a
                      // null buffer pointer along with a zero stride and offset.
                      gpu::Buffer* none = nullptr;
                      const uint32_t zero = 0;
                      c->IASetVertexBuffers(0, 1, &none, &zero, &zero);
                    },
                    DrawQuad, "no vertex buffer in slot 0"},
        RefusalCase{"PatchListWithoutTessellation",
                    [](gpu::DeviceContext* c) { c->IASetPrimitiveTopology(gpu::Topology::PatchList3); }, DrawQuad,
                    "needs hull and domain"},
        RefusalCase{"NothingToDraw", Nothing, [](gpu::DeviceContext* c) { c->DrawIndexed(0, 0, 0); }, "nothing"}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

// A layout is valid for the shader it was created with, and whether it suits another one is
// decided when drawing. Here it supplies the position alone, so the draw is refused and the
// message names the first input it lacks. The reverse is allowed: elements that the shader does
// not read do no harm.
TEST_F(Draws, ALayoutMadeForAnotherShaderMustCoverTheInputs) {
  const auto positionOnly = CompileFixture("basic.hlsl", "VSPosition", "vs_5_0");
  gpu::InputLayout* narrow = MakeLayout(kElements, 1, positionOnly);
  context_->IASetInputLayout(narrow);
  context_->DrawIndexed(6, 0, 0);
  EXPECT_FALSE(LastDraw().drawn);
  EXPECT_NE(LastDraw().refusal.find("does not match the vertex shader VS (no TEXCOORD0)"), std::string::npos)
      << LastDraw().refusal;
  // The wide layout serves the narrow shader.
  gpu::VertexShader* vs = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(positionOnly.data(), positionOnly.size(), nullptr, &vs), S_OK);
  Keep(vs);
  context_->VSSetShader(vs);
  context_->IASetInputLayout(layout_);
  context_->DrawIndexed(6, 0, 0);
  EXPECT_TRUE(LastDraw().drawn) << LastDraw().refusal;
}

// The shader reads no vertex attributes, so there is nothing for a layout to describe and a null
// one is accepted. Four vertices as a strip make two triangles.
TEST_F(Draws, AShaderWithoutVertexInputsNeedsNoLayout) {
  const auto quad = CompileFixture("basic.hlsl", "VSQuad", "vs_5_0");
  gpu::VertexShader* vs = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(quad.data(), quad.size(), nullptr, &vs), S_OK);
  Keep(vs);
  context_->VSSetShader(vs);
  context_->IASetInputLayout(nullptr);
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleStrip);
  context_->Draw(4, 0);
  EXPECT_TRUE(LastDraw().drawn) << LastDraw().refusal;
}

// The normal moves to slot 1 and advances once per instance, while the other two elements still
// come from the 32-byte vertices in slot 0. The instance buffer holds two normals, 24 bytes at a
// stride of 12.
TEST_F(Draws, InstanceDataIsCheckedPerInstance) {
  const gpu::InputElementDesc elements[3] = {
      kElements[0],
      kElements[1],
      {"NORMAL", 0, Format::R32G32B32_FLOAT, 1, 0, gpu::InputClassification::PerInstanceData, 1},
  };
  gpu::InputLayout* instanced = MakeLayout(elements, 3, vsBytes_);
  const float normals[2 * 3] = {};
  gpu::Buffer* perInstance = MakeBuffer(sizeof normals, Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, normals);
  const uint32_t stride = 12, offset = 0;
  context_->IASetVertexBuffers(1, 1, &perInstance, &stride, &offset);
  context_->IASetInputLayout(instanced);
  // Two instances from 0 read normals 0 and 1, which just fit. Starting at instance 1 they would
  // read 1 and 2, and normal 2 begins at byte 24, the end of the buffer, so the refusal must name
  // slot 1.
  context_->DrawIndexedInstanced(6, 2, 0, 0, 0);
  EXPECT_TRUE(LastDraw().drawn) << LastDraw().refusal;
  EXPECT_EQ(LastDraw().instances, 2u);
  context_->DrawIndexedInstanced(6, 2, 0, 0, 1);
  EXPECT_NE(LastDraw().refusal.find("slot 1"), std::string::npos) << LastDraw().refusal;
}

// Walks through three states in turn: hull and domain shaders with the fixture's triangle list are
// refused, the same shaders with a patch list and a geometry shader are drawn, and a hull shader
// left without its domain shader is refused again.
TEST_F(Draws, TessellatedAndGeometryStages) {
  const auto vs = CompileFixture("stages.hlsl", "VS", "vs_5_0");
  const auto hs = CompileFixture("stages.hlsl", "HS", "hs_5_0");
  const auto ds = CompileFixture("stages.hlsl", "DS", "ds_5_0");
  const auto gs = CompileFixture("stages.hlsl", "GS", "gs_5_0");
  gpu::VertexShader* vertex = nullptr;
  gpu::HullShader* hull = nullptr;
  gpu::DomainShader* domain = nullptr;
  gpu::GeometryShader* geometry = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertex), S_OK);
  ASSERT_EQ(device_->CreateHullShader(hs.data(), hs.size(), nullptr, &hull), S_OK);
  ASSERT_EQ(device_->CreateDomainShader(ds.data(), ds.size(), nullptr, &domain), S_OK);
  ASSERT_EQ(device_->CreateGeometryShader(gs.data(), gs.size(), nullptr, &geometry), S_OK);
  Keep(vertex);
  Keep(hull);
  Keep(domain);
  Keep(geometry);
  // This shader takes a position of four floats. Its 16 bytes fit within the 32-byte stride, so
  // the fixture's vertex buffer still serves.
  const gpu::InputElementDesc position{"POSITION", 0, Format::R32G32B32A32_FLOAT, 0, 0};
  context_->IASetInputLayout(MakeLayout(&position, 1, vs));
  context_->VSSetShader(vertex);
  context_->HSSetShader(hull);
  context_->DSSetShader(domain);
  context_->DrawIndexed(6, 0, 0);
  EXPECT_NE(LastDraw().refusal.find("patch-list"), std::string::npos) << LastDraw().refusal;
  // Patches of three control points split the six indices into two whole patches.
  context_->IASetPrimitiveTopology(gpu::Topology::PatchList3);
  context_->GSSetShader(geometry);
  context_->DrawIndexed(6, 0, 0);
  EXPECT_TRUE(LastDraw().drawn) << LastDraw().refusal;
  EXPECT_EQ(LastDraw().StageOf(Stage::Geometry).entry, "GS");
  context_->DSSetShader(nullptr);
  context_->DrawIndexed(6, 0, 0);
  EXPECT_NE(LastDraw().refusal.find("go together"), std::string::npos) << LastDraw().refusal;
}

TEST_F(Draws, ShaderCreationTakesOnlyBytecodeOfItsStage) {
  const auto ps = CompileFixture("basic.hlsl", "PS", "ps_5_0");
  gpu::VertexShader* vs = nullptr;
  EXPECT_EQ(device_->CreateVertexShader(ps.data(), ps.size(), nullptr, &vs), E_INVALIDARG);
  // The refusal names the stage that the bytecode was really made for, which tells a caller what
  // was mixed up.
  EXPECT_NE(gpu::GetRecord().refusals.back().find("pixel shader"), std::string::npos);
  // The data begins with the right four letters and the rest is zero, so a matching signature
  // alone must not be enough.
  const uint8_t garbage[128] = {'D', 'X', 'B', 'C'};
  EXPECT_EQ(device_->CreateVertexShader(garbage, sizeof garbage, nullptr, &vs), E_INVALIDARG);
  // The bytecode is good here, so the refusal comes from the class linkage argument, which has to
  // be null.
  int linkage = 0;
  EXPECT_EQ(device_->CreateVertexShader(vsBytes_.data(), vsBytes_.size(), &linkage, &vs), E_INVALIDARG);
  // None of the three refused calls may have written to the out pointer.
  EXPECT_EQ(vs, nullptr);
  gpu::InputLayout* layout = nullptr;
  EXPECT_EQ(device_->CreateInputLayout(kElements, 3, ps.data(), ps.size(), &layout), E_INVALIDARG);
  // Passing two elements leaves out the normal that the shader reads. This mismatch is caught at
  // creation, because the layout is checked against the bytecode given with it.
  EXPECT_EQ(device_->CreateInputLayout(kElements, 2, vsBytes_.data(), vsBytes_.size(), &layout), E_INVALIDARG);
  EXPECT_NE(gpu::GetRecord().refusals.back().find("NORMAL0"), std::string::npos) << gpu::GetRecord().refusals.back();
  const gpu::InputElementDesc twice[2] = {kElements[0], kElements[0]};
  EXPECT_EQ(device_->CreateInputLayout(twice, 2, vsBytes_.data(), vsBytes_.size(), &layout), E_INVALIDARG);
  // The arguments are valid, so only the injected fault can make this fail. Shader creation
  // reports it as E_OUTOFMEMORY, unlike the E_FAIL of devices and factories.
  gpu::FailNth(gpu::Fault::Shader, 1);
  EXPECT_EQ(device_->CreateVertexShader(vsBytes_.data(), vsBytes_.size(), nullptr, &vs), E_OUTOFMEMORY);
}

// What a later executor builds its pipelines from: the module itself and
// the resources it reads at their bindings.
TEST_F(Draws, ShadersKeepTheirSpirvAndTheResourcesItDeclares) {
  EXPECT_EQ(vs_->spirv(), gpu::ReadBytecode(vsBytes_.data(), vsBytes_.size())->spirv);
  ASSERT_EQ(vs_->resources().size(), 1u);
  EXPECT_EQ(vs_->resources()[0].name, "CBMatrices");
  EXPECT_EQ(vs_->resources()[0].bytes, 64u);
  ASSERT_EQ(ps_->resources().size(), 2u);
  for (const gpu::ShaderResource& r : ps_->resources()) {
    // Both resources of the pixel shader sit in set 4. The texture is at binding 16 and the other
    // resource at 144, so the two kinds do not collide within the set.
    EXPECT_EQ(r.set, 4u) << r.name;
    EXPECT_EQ(r.binding, r.kind == gpu::RegisterClass::Texture ? 16u : 144u) << r.name;
  }
}

TEST_F(Draws, BindingsHoldReferencesUntilUnbound) {
  gpu::Texture2D* texture = nullptr;
  const auto desc = RenderTargetDesc(16, 16, Format::R8G8B8A8_UNORM);
  // Created directly and not passed to Keep, because the test has to control when the last
  // reference goes.
  ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, &texture), S_OK);
  gpu::RenderTargetView* view = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(texture, nullptr, &view), S_OK);
  texture->Release();
  context_->OMSetRenderTargets(1, &view, nullptr);
  // The id is read while the test still holds its reference. From here on the object is followed
  // through the record, which works even after it has been destroyed.
  const uint32_t id = view->Id();
  view->Release();
  EXPECT_EQ(gpu::GetRecord().live.count(id), 1u) << "the binding keeps the view";

  gpu::RenderTargetView* saved = nullptr;
  gpu::DepthStencilView* savedDepth = nullptr;
  // The returned view carries a reference of its own that the caller must release. With no depth
  // view bound, the second pointer comes back null.
  context_->OMGetRenderTargets(1, &saved, &savedDepth);
  EXPECT_EQ(saved->Id(), id);
  EXPECT_EQ(savedDepth, nullptr);
  // Setting no targets drops the context's reference. The one in `saved` is then the last, so the
  // release below ends the view's life and its id leaves the live map.
  context_->OMSetRenderTargets(0, nullptr, nullptr);
  EXPECT_EQ(gpu::GetRecord().live.count(id), 1u) << "the returned reference keeps it";
  saved->Release();
  EXPECT_EQ(gpu::GetRecord().live.count(id), 0u);
}

// The Set calls return no result, so a buffer of the wrong kind leaves its slot empty and adds a
// refusal to the record. The draw still succeeds because the layout reads slot 0 alone and the
// shaders do not need the slots tried here.
TEST_F(Draws, BuffersBoundWhereTheirBindingDoesNotAllowBindNothing) {
  context_->SetConstantBuffers(Stage::Pixel, 1, 1, &vb_);
  const uint32_t stride = 4, offset = 0;
  context_->IASetVertexBuffers(2, 1, &cb_, &stride, &offset);
  context_->DrawIndexed(6, 0, 0);
  EXPECT_TRUE(LastDraw().drawn);
  EXPECT_EQ(LastDraw().Bound(Stage::Pixel, gpu::SlotKind::ConstantBuffer, 1), 0u);
  // Slot 0 with the fixture's vertices is the one entry; the constant buffer offered to slot 2
  // must not appear.
  EXPECT_EQ(LastDraw().vertexBuffers.size(), 1u);
  EXPECT_GE(gpu::GetRecord().refusalCount, 2u);
}

TEST_F(Draws, ViewportsReadBackAndClearStateForgetsThem) {
  uint32_t count = 0;
  // A null array asks for the count alone. That count then serves as the capacity for the call
  // that copies the viewport.
  context_->RSGetViewports(&count, nullptr);
  EXPECT_EQ(count, 1u);
  gpu::Viewport viewport;
  context_->RSGetViewports(&count, &viewport);
  EXPECT_EQ(viewport, (gpu::Viewport{0, 0, 64, 64, 0, 1}));
  context_->ClearState();
  context_->RSGetViewports(&count, nullptr);
  EXPECT_EQ(count, 0u);
  context_->DrawIndexed(6, 0, 0);
  // After ClearState the layout, topology and index buffer are missing too. The exact text shows
  // that the vertex shader is checked first and that one reason is reported.
  EXPECT_EQ(LastDraw().refusal, "no vertex shader");
}

// The draw runs on a second thread, which is joined before the record is read, so the two threads
// do not touch it at once. A count of exactly 1 also shows that the calls SetUp made on the test's
// own thread are not counted.
TEST_F(Draws, ContextCallsFromAnotherThreadAreCounted) {
  std::thread worker([this] { context_->Draw(3, 0); });
  worker.join();
  EXPECT_EQ(gpu::GetRecord().offThreadContextCalls, 1u);
}

}  // namespace
