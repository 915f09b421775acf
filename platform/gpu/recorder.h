#pragma once
// Writing the record: used by the graphics layers themselves, not by their
// callers.
#include <mutex>
#include <string_view>

#include "platform/gpu/record.h"
#include "platform/os/result.h"

namespace gpu::recorder {

// The record to write; hold Lock() while touching what other threads may
// touch too (objects, refusals).
Record& Mutable();
std::unique_lock<std::mutex> Lock();

uint32_t Register(ObjectKind kind);  // a new object's id
void Unregister(uint32_t id);
// Notes a refused call ("CreateTexture2D: width 20000 above 16384") and
// passes the result through.
HRESULT Refuse(std::string_view call, std::string_view reason, HRESULT result);
// A draw appended to the frame's record, to be filled whole: it may be a
// record of the frame before last, its storage reused.
DrawCall& NewDraw();
void EndFrame(const PresentCall& present);

}  // namespace gpu::recorder
