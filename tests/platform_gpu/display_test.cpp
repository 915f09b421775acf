/*
 * Checks the display and device side of the gpu platform: adapters, outputs, modes, device
 * creation, swap chains, full screen and object lifetimes. A test either works on the platform as
 * it stands or builds a PlatformConfig, installs it with ConfigurePlatform and then creates a
 * factory or device that reflects it. Calls are judged by their HRESULT and by what they leave in
 * their out pointers, while gpu::GetRecord() shows which objects are still live and what a frame
 * contained. Objects obtained by hand are released by hand, and several tests end by checking that
 * the live total is back to zero. The swap chain tests take their device, chain and window from
 * the shared fixture instead.
 */
#include <gtest/gtest.h>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/display.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "tests/platform_gpu/gpu_fixture.h"
#include "tests/support/case_name.h"

namespace {

using gpu::FeatureLevel;

// Builds one adapter for a PlatformConfig. Memory is given in megabytes and shifted by 20 bits
// into bytes, so 512 becomes 536870912. With withOutput false the outputs keep their default, and
// the tests below rely on such an adapter having none.
gpu::AdapterConfig Adapter(const char* name, uint64_t megabytes, bool withOutput,
                           FeatureLevel level = FeatureLevel::Level_11_1) {
  gpu::AdapterConfig adapter;
  adapter.description = name;
  adapter.dedicatedVideoMemory = megabytes << 20;
  adapter.maxFeatureLevel = level;
  // The output is borrowed from the first adapter of the default platform. The enumeration test
  // expects exactly one there: index 0 succeeds and index 1 is not found.
  if (withOutput) adapter.outputs = gpu::DefaultPlatform().adapters[0].outputs;
  return adapter;
}

TEST(Adapters, EnumerationFollowsTheConfigurationAndEndsWithNotFound) {
  gpu::PlatformConfig config;
  config.adapters = {Adapter("Headless A", 4096, false), Adapter("Headless B", 512, true)};
  // The configuration goes in before the factory is created, so that the factory lists these two
  // adapters.
  gpu::ConfigurePlatform(config);
  gpu::Factory* factory = nullptr;
  ASSERT_EQ(gpu::CreateDXGIFactory1(&factory), S_OK);

  gpu::Adapter* adapters[2] = {};
  for (uint32_t i = 0; i < 2; ++i) ASSERT_EQ(factory->EnumAdapters(i, &adapters[i]), S_OK);
  // Index 2 is one past the last of the two adapters. The error code is what ends an enumeration
  // loop, and the out pointer has to stay null so that a caller does not release something it was
  // not given.
  gpu::Adapter* past = nullptr;
  EXPECT_EQ(factory->EnumAdapters(2, &past), DXGI_ERROR_NOT_FOUND);
  EXPECT_EQ(past, nullptr);

  gpu::AdapterDesc desc;
  adapters[1]->GetDesc(&desc);
  EXPECT_EQ(desc.description, "Headless B");
  // Shifting back by 20 undoes the conversion in the helper, so the number compares directly with
  // the 512 passed in above.
  EXPECT_EQ(desc.dedicatedVideoMemory >> 20, 512u);
  gpu::Output* output = nullptr;
  EXPECT_EQ(adapters[0]->EnumOutputs(0, &output), DXGI_ERROR_NOT_FOUND);
  EXPECT_EQ(adapters[1]->EnumOutputs(0, &output), S_OK);
  gpu::Output* second = nullptr;
  EXPECT_EQ(adapters[1]->EnumOutputs(1, &second), DXGI_ERROR_NOT_FOUND);

  // EnumAdapters and EnumOutputs hand out references that belong to the caller. The zero total
  // below holds only when the output, both adapters and the factory have been given back.
  output->Release();
  for (gpu::Adapter* a : adapters) a->Release();
  factory->Release();
  EXPECT_EQ(gpu::GetRecord().LiveTotal(), 0u);
}

TEST(Adapters, ModeListInTheTwoCallFormWithMoreData) {
  gpu::Factory* factory = nullptr;
  gpu::Adapter* adapter = nullptr;
  gpu::Output* output = nullptr;
  ASSERT_EQ(gpu::CreateDXGIFactory1(&factory), S_OK);
  ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
  ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);

  // With a null array the call reports just the number of modes. The second call passes that
  // number as the capacity of the array and fills it.
  uint32_t count = 0;
  ASSERT_EQ(output->GetDisplayModeList(gpu::Format::R8G8B8A8_UNORM, 0, &count, nullptr), S_OK);
  ASSERT_EQ(count, 10u);  // five sizes at two refresh rates each
  std::vector<gpu::ModeDesc> modes(count);
  ASSERT_EQ(output->GetDisplayModeList(gpu::Format::R8G8B8A8_UNORM, 0, &count, modes.data()), S_OK);
  // The last entry being 1920 by 1080 pins the order of the list as well as its content, for
  // callers that take the back of the list as the largest mode.
  EXPECT_EQ(modes.back().width, 1920u);
  EXPECT_EQ(modes.back().height, 1080u);
  EXPECT_EQ(modes.back().format, gpu::Format::R8G8B8A8_UNORM);

  // The capacity of 3 is below the ten modes available. The call reports more data and leaves the
  // count at 3 instead of raising it to 10, so a caller must ask again with a null array to learn
  // the full size.
  uint32_t fewer = 3;
  EXPECT_EQ(output->GetDisplayModeList(gpu::Format::R8G8B8A8_UNORM, 0, &fewer, modes.data()), DXGI_ERROR_MORE_DATA);
  EXPECT_EQ(fewer, 3u);
  // A format that no mode offers is an empty list and not an error, so callers have to check the
  // count as well as the result.
  uint32_t none = 0;
  EXPECT_EQ(output->GetDisplayModeList(gpu::Format::R32_FLOAT, 0, &none, nullptr), S_OK);
  EXPECT_EQ(none, 0u);

  output->Release();
  adapter->Release();
  factory->Release();
}

// One device creation: what the adapter and runtime can do, what is asked for, and what comes
// back. The obtained level is compared only when creation succeeds, so the failing cases leave it
// as {}.
struct LevelCase {
  const char* what;
  FeatureLevel adapterLevel;
  bool runtimeKnows11_1;
  std::vector<FeatureLevel> requested;
  HRESULT result;
  FeatureLevel obtained;
};

class DeviceLevels : public testing::TestWithParam<LevelCase> {};

// The requested levels are tried in list order and the first one within the adapter's reach wins.
// With {11_1, 11_0} an adapter of 11_0 passes over the first entry and gets 11_0, while an adapter
// of 10_1 reaches neither and creation fails.
TEST_P(DeviceLevels, FirstListedLevelTheAdapterReaches) {
  const LevelCase& c = GetParam();
  gpu::PlatformConfig config;
  config.adapters = {Adapter("Headless", 2048, true, c.adapterLevel)};
  config.runtimeKnowsLevel11_1 = c.runtimeKnows11_1;
  gpu::ConfigurePlatform(config);
  gpu::Device* device = nullptr;
  FeatureLevel obtained{};
  // No swap chain description or chain pointer is passed, so this creates a device alone and the
  // result depends on the levels and the runtime.
  const HRESULT hr = gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, c.requested.data(),
                                                   static_cast<uint32_t>(c.requested.size()), nullptr, nullptr,
                                                   &device, &obtained, nullptr);
  EXPECT_EQ(hr, c.result);
  if (SUCCEEDED(hr)) {
    EXPECT_EQ(obtained, c.obtained);
    EXPECT_EQ(device->GetFeatureLevel(), c.obtained);
    device->Release();
  } else {
    EXPECT_EQ(device, nullptr);
  }
}

// GoogleTest allows only letters, digits and underscores in the name of a case, so the sentence in
// `what` passes through CaseName before it is used.
INSTANTIATE_TEST_SUITE_P(
    Levels, DeviceLevels,
    testing::Values(
        LevelCase{"adapter of 11_1 gives 11_1", FeatureLevel::Level_11_1, true,
                  {FeatureLevel::Level_11_1, FeatureLevel::Level_11_0}, S_OK, FeatureLevel::Level_11_1},
        LevelCase{"adapter of 11_0 gives 11_0", FeatureLevel::Level_11_0, true,
                  {FeatureLevel::Level_11_1, FeatureLevel::Level_11_0}, S_OK, FeatureLevel::Level_11_0},
        // An older runtime refuses a list naming 11_1; the same list without it works.
        LevelCase{"older runtime refuses a list naming 11_1", FeatureLevel::Level_11_1, false,
                  {FeatureLevel::Level_11_1, FeatureLevel::Level_11_0}, E_INVALIDARG, {}},
        LevelCase{"older runtime takes the list without 11_1", FeatureLevel::Level_11_1, false,
                  {FeatureLevel::Level_11_0}, S_OK, FeatureLevel::Level_11_0},
        LevelCase{"adapter of 10_1 is unsupported", FeatureLevel::Level_10_1, true,
                  {FeatureLevel::Level_11_1, FeatureLevel::Level_11_0}, DXGI_ERROR_UNSUPPORTED, {}}),
    [](const testing::TestParamInfo<LevelCase>& p) { return testing_support::CaseName(p.param.what); });

// An explicit adapter already decides the hardware, so naming a driver type beside it is a
// contradiction and is refused. Unknown is the value that goes with an adapter, and Hardware goes
// with a null one.
TEST(Device, AnAdapterNeedsDriverTypeUnknown) {
  gpu::Factory* factory = nullptr;
  gpu::Adapter* adapter = nullptr;
  ASSERT_EQ(gpu::CreateDXGIFactory1(&factory), S_OK);
  ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
  // The adapter is used after its factory has been released, so it must not depend on the caller's
  // factory reference.
  factory->Release();
  gpu::Device* device = nullptr;
  EXPECT_EQ(gpu::CreateDeviceAndSwapChain(adapter, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr, &device,
                                          nullptr, nullptr),
            E_INVALIDARG);
  ASSERT_EQ(gpu::CreateDeviceAndSwapChain(adapter, gpu::DriverType::Unknown, 0, nullptr, 0, nullptr, nullptr, &device,
                                          nullptr, nullptr),
            S_OK);
  EXPECT_EQ(device->adapter(), adapter);
  adapter->Release();  // the device keeps its own reference
  device->Release();
  EXPECT_EQ(gpu::GetRecord().LiveTotal(), 0u);
}

// The fault starts at the first creation from here and lasts for three, so attempts 1 to 3 fail
// and the fourth succeeds.
TEST(Device, InjectedFailuresFailThatManyCreationsInARow) {
  gpu::FailNth(gpu::Fault::Device, 1, 3);
  gpu::Device* device = nullptr;
  for (int attempt = 0; attempt < 3; ++attempt)
    EXPECT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                            &device, nullptr, nullptr),
              E_FAIL);
  EXPECT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr, &device,
                                          nullptr, nullptr),
            S_OK);
  device->Release();
  // Without a third argument the next factory creation fails, and the out pointer must still be
  // null afterwards.
  gpu::FailNth(gpu::Fault::Factory, 1);
  gpu::Factory* factory = nullptr;
  EXPECT_EQ(gpu::CreateDXGIFactory1(&factory), E_FAIL);
  EXPECT_EQ(factory, nullptr);
}

class SwapChainTest : public gpu_testing::DeviceTest {};

// The expected 1280 by 720 is the client size of the fixture's window, so the two have to change
// together. GetBuffer adds a reference, which is why the test releases the back buffer.
TEST_F(SwapChainTest, BackBufferHasTheClientSizeAndOnlyBufferZeroIsReachable) {
  gpu::Texture2D* back = nullptr;
  ASSERT_EQ(swapChain_->GetBuffer(0, &back), S_OK);
  gpu::Texture2DDesc desc;
  back->GetDesc(&desc);
  EXPECT_EQ(desc.width, 1280u);
  EXPECT_EQ(desc.height, 720u);
  EXPECT_EQ(desc.format, gpu::Format::R8G8B8A8_UNORM);
  EXPECT_EQ(desc.bindFlags, gpu::BIND_RENDER_TARGET);
  back->Release();
  gpu::Texture2D* second = nullptr;
  EXPECT_EQ(swapChain_->GetBuffer(1, &second), DXGI_ERROR_INVALID_CALL);
}

// Each case starts from a fresh copy of a good description and spoils one field, so a refusal can
// be traced to that field alone.
TEST_F(SwapChainTest, BadDescriptionsAreRefused) {
  gpu::SwapChainDesc good;
  good.bufferDesc = {800, 600, {60, 1}, gpu::Format::R8G8B8A8_UNORM};
  good.bufferCount = 2;
  good.outputWindow = window_;
  struct Case {
    const char* what;
    void (*spoil)(gpu::SwapChainDesc&);
  } cases[] = {
      {"no window", [](gpu::SwapChainDesc& d) { d.outputWindow = nullptr; }},
      {"no buffers", [](gpu::SwapChainDesc& d) { d.bufferCount = 0; }},
      {"not a display format", [](gpu::SwapChainDesc& d) { d.bufferDesc.format = gpu::Format::R32_FLOAT; }},
      {"multisampled", [](gpu::SwapChainDesc& d) { d.sampleDesc.count = 4; }},
  };
  for (const Case& c : cases) {
    gpu::SwapChainDesc desc = good;
    c.spoil(desc);
    gpu::SwapChain* chain = nullptr;
    gpu::Device* device = nullptr;
    // A device is asked for together with the chain. When the description is refused the whole
    // call fails, and no device may be handed out, or the caller would leak it.
    EXPECT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, &desc, &chain, &device,
                                            nullptr, nullptr),
              DXGI_ERROR_INVALID_CALL)
        << c.what;
    EXPECT_EQ(device, nullptr);
  }
}

// A windowed chain can be created on an adapter without outputs, but full screen needs one. Both
// ways in are tried, switching an existing chain and creating one with windowed set to false, and
// they give the same error.
TEST(FullScreen, NeedsAnOutputOnTheAdapter) {
  gpu::PlatformConfig config;
  config.adapters = {Adapter("No outputs", 2048, false)};
  gpu::ConfigurePlatform(config);
  os::WindowHandle window = gpu_testing::MakeWindow(640, 480);
  gpu::SwapChainDesc desc;
  desc.bufferDesc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bufferCount = 2;
  desc.outputWindow = window;
  gpu::SwapChain* chain = nullptr;
  gpu::Device* device = nullptr;
  ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, &desc, &chain, &device,
                                          nullptr, nullptr),
            S_OK);
  EXPECT_EQ(chain->SetFullscreenState(true, nullptr), DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  desc.windowed = false;
  gpu::SwapChain* fullscreen = nullptr;
  gpu::Device* other = nullptr;
  EXPECT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, &desc, &fullscreen,
                                          &other, nullptr, nullptr),
            DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  // Only the first chain and device exist, since the second creation was refused. The window goes
  // last because the chain was created on it.
  chain->Release();
  device->Release();
  os::DestroyWindow(window);
}

// Present closes the current frame: its contents move to lastFrame, the frame being recorded
// starts empty, and its number rises from 0 to 1.
TEST_F(SwapChainTest, PresentEndsTheFrameOfTheRecord) {
  gpu::Texture2D* back = nullptr;
  ASSERT_EQ(swapChain_->GetBuffer(0, &back), S_OK);
  gpu::RenderTargetView* view = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(back, nullptr, &view), S_OK);
  back->Release();
  Keep(view);
  const float grey[4] = {0.5019608f, 0.5019608f, 0.5019608f, 1.0f};
  context_->ClearRenderTargetView(view, grey);
  // Full screen is entered before Present because the record notes the state at the moment of
  // presenting.
  ASSERT_EQ(swapChain_->SetFullscreenState(true, nullptr), S_OK);
  ASSERT_EQ(swapChain_->Present(1, 0), S_OK);

  const gpu::Record& record = gpu::GetRecord();
  EXPECT_EQ(record.presents, 1u);
  ASSERT_EQ(record.lastFrame.clears.size(), 1u);
  EXPECT_EQ(record.lastFrame.clears[0].view, view->Id());
  EXPECT_EQ(record.lastFrame.present.syncInterval, 1u);
  EXPECT_TRUE(record.lastFrame.present.fullscreen);
  EXPECT_TRUE(record.frame.clears.empty());
  EXPECT_EQ(record.frame.number, 1u);

  // DXGI accepts sync intervals from 0 to 4, so 5 is refused. PRESENT_TEST succeeds but shows
  // nothing. Neither call ends a frame, so the count seen through the same record reference stays
  // at 1.
  EXPECT_EQ(swapChain_->Present(5, 0), DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(swapChain_->Present(0, gpu::PRESENT_TEST), S_OK);
  EXPECT_EQ(record.presents, 1u);
}

// Two buffers are created and one is released, so the record must show 2 created and 1 live. The
// live map is keyed by object id, which lets a leak be traced to its object.
TEST(Leaks, ObjectsNotReleasedStayLiveInTheRecord) {
  gpu::Device* device = nullptr;
  ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr, &device,
                                          nullptr, nullptr),
            S_OK);
  gpu::BufferDesc desc{64, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER};
  gpu::Buffer* kept = nullptr;
  gpu::Buffer* released = nullptr;
  ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &kept), S_OK);
  ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &released), S_OK);
  released->Release();
  device->Release();

  const gpu::Record& record = gpu::GetRecord();
  EXPECT_EQ(record.Created(gpu::ObjectKind::Buffer), 2u);
  EXPECT_EQ(record.Live(gpu::ObjectKind::Buffer), 1u);
  EXPECT_EQ(record.live.at(kept->Id()), gpu::ObjectKind::Buffer);
  // An object that outlives its device is still safe to release.
  gpu::Device* owner = reinterpret_cast<gpu::Device*>(1);
  // The pointer starts with a value that is not null, so the check proves that GetDevice wrote
  // null for the device already gone. Had it started as null, a call that wrote nothing would pass
  // too.
  kept->GetDevice(&owner);
  EXPECT_EQ(owner, nullptr);
  kept->Release();
  EXPECT_EQ(record.LiveTotal(), 0u);
}

}  // namespace
