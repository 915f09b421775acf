/*
 * Holds result codes as signed 32-bit values whose top bit marks a failure, so the success and
 * failure tests only look at the sign. Plain Win32 error numbers are positive and have to pass
 * through the conversion function before those tests mean anything for them.
 */
#pragma once
// Result codes as the Windows interfaces return them.
#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it; only a comparison with S_OK tells the two apart.
constexpr HRESULT S_FALSE = 1;
// The literal is unsigned and too large for int32_t; the cast keeps its bits and makes the value
// negative.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A Win32 error code as a result (the HRESULT_FROM_WIN32 rule).
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t error) {
  // Zero stays S_OK, and a value with the top bit set is already a result and passes unchanged, so
  // converting twice does no harm. Any other code keeps its low 16 bits under 0x8007: 2 becomes
  // 0x80070002, and 87 (0x57) becomes E_INVALIDARG.
  return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                         : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}
// Unconverted, this is 2, which SUCCEEDED would take for success.
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_DATA = 13;
constexpr uint32_t ERROR_HANDLE_EOF = 38;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;

// DXGI results.
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = static_cast<HRESULT>(0x887A0006u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007u);
// Negative like the rest, so a caller that polls has to compare with it before testing FAILED.
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000Au);
constexpr HRESULT DXGI_ERROR_FRAME_STATISTICS_DISJOINT = static_cast<HRESULT>(0x887A000Bu);
constexpr HRESULT DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE = static_cast<HRESULT>(0x887A000Cu);
constexpr HRESULT DXGI_ERROR_DRIVER_INTERNAL_ERROR = static_cast<HRESULT>(0x887A0020u);
constexpr HRESULT DXGI_ERROR_NONEXCLUSIVE = static_cast<HRESULT>(0x887A0021u);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<HRESULT>(0x887A0022u);
constexpr HRESULT DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED = static_cast<HRESULT>(0x887A0023u);
constexpr HRESULT DXGI_ERROR_REMOTE_OUTOFMEMORY = static_cast<HRESULT>(0x887A0024u);
constexpr HRESULT DXGI_ERROR_ACCESS_LOST = static_cast<HRESULT>(0x887A0026u);
constexpr HRESULT DXGI_ERROR_WAIT_TIMEOUT = static_cast<HRESULT>(0x887A0027u);
constexpr HRESULT DXGI_ERROR_SESSION_DISCONNECTED = static_cast<HRESULT>(0x887A0028u);
constexpr HRESULT DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE = static_cast<HRESULT>(0x887A0029u);
constexpr HRESULT DXGI_ERROR_CANNOT_PROTECT_CONTENT = static_cast<HRESULT>(0x887A002Au);
// Differs from the converted ERROR_ACCESS_DENIED, 0x80070005: a check for one does not catch the
// other.
constexpr HRESULT DXGI_ERROR_ACCESS_DENIED = static_cast<HRESULT>(0x887A002Bu);
constexpr HRESULT DXGI_ERROR_NAME_ALREADY_EXISTS = static_cast<HRESULT>(0x887A002Cu);
constexpr HRESULT DXGI_ERROR_SDK_COMPONENT_MISSING = static_cast<HRESULT>(0x887A002Du);

// Direct3D 11 results.
constexpr HRESULT D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS = static_cast<HRESULT>(0x887C0001u);
// Likewise distinct from the converted ERROR_FILE_NOT_FOUND, 0x80070002.
constexpr HRESULT D3D11_ERROR_FILE_NOT_FOUND = static_cast<HRESULT>(0x887C0002u);
constexpr HRESULT D3D11_ERROR_TOO_MANY_UNIQUE_VIEW_OBJECTS = static_cast<HRESULT>(0x887C0003u);
constexpr HRESULT D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD = static_cast<HRESULT>(0x887C0004u);
