/*
 * Converts between a Bytecode and its flat byte form. WriteBytecode computes the full size first
 * and fills a zeroed buffer at fixed offsets. ReadBytecode goes through the same layout but proves
 * each count against the real size before using it, because the later offsets depend on those
 * counts.
 */
#include "platform/gpu/bytecode.h"

#include <cstring>

namespace gpu {
namespace {

constexpr char kMagic[4] = {'T', 'H', 'S', 'B'};
constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr size_t kProfileOffset = 8, kEntryOffset = 24, kCountOffset = 88;
constexpr size_t kSpirvHeaderWords = 5;
// 31 characters, a terminating NUL and a 4-byte index make 36 bytes.
constexpr size_t kSignatureElementBytes = kMaxSemanticChars + 1 + 4;

// Copied with memcpy because the offsets promise no alignment, in the machine's own byte order.
// The caller must have made the buffer large enough.
void PutU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) { std::memcpy(out.data() + offset, &value, 4); }
uint32_t GetU32(const uint8_t* in, size_t offset) {
  uint32_t value;
  std::memcpy(&value, in + offset, 4);
  return value;
}

// A NUL-padded text field; nothing when it is not terminated inside.
std::optional<std::string> GetText(const uint8_t* in, size_t offset, size_t size) {
  const auto* begin = reinterpret_cast<const char*>(in + offset);
  const auto* end = static_cast<const char*>(std::memchr(begin, 0, size));
  if (!end) return std::nullopt;
  return std::string(begin, end);
}

}  // namespace

std::vector<uint8_t> WriteBytecode(const Bytecode& code) {
  // Longer names are refused rather than cut, which leaves at least one zero byte in each field as
  // its terminator.
  if (code.profile.size() > kMaxProfileChars || code.entry.size() > kMaxEntryChars) return {};
  for (const Semantic& input : code.inputs)
    if (input.name.size() > kMaxSemanticChars) return {};
  const size_t signature = kBytecodeHeaderBytes + code.spirv.size() * 4;
  // With 100 words and 2 inputs this is 92 + 400 + 4 + 72 = 568 bytes.
  std::vector<uint8_t> out(signature + 4 + code.inputs.size() * kSignatureElementBytes, 0);
  std::memcpy(out.data(), kMagic, 4);
  PutU32(out, 4, static_cast<uint32_t>(code.stage));
  std::memcpy(out.data() + kProfileOffset, code.profile.data(), code.profile.size());
  std::memcpy(out.data() + kEntryOffset, code.entry.data(), code.entry.size());
  PutU32(out, kCountOffset, static_cast<uint32_t>(code.spirv.size()));
  std::memcpy(out.data() + kBytecodeHeaderBytes, code.spirv.data(), code.spirv.size() * 4);
  PutU32(out, signature, static_cast<uint32_t>(code.inputs.size()));
  for (size_t i = 0; i < code.inputs.size(); ++i) {
    const size_t at = signature + 4 + i * kSignatureElementBytes;
    std::memcpy(out.data() + at, code.inputs[i].name.data(), code.inputs[i].name.size());
    PutU32(out, at + kMaxSemanticChars + 1, code.inputs[i].index);
  }
  return out;
}

std::optional<Bytecode> ReadBytecode(const void* bytes, size_t size) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  // The size test precedes any read, so the magic, stage and word count all lie inside the bytes.
  if (!in || size < kBytecodeHeaderBytes || std::memcmp(in, kMagic, 4) != 0) return std::nullopt;
  const uint32_t stage = GetU32(in, 4);
  const uint32_t words = GetU32(in, kCountOffset);
  const size_t signature = kBytecodeHeaderBytes + static_cast<size_t>(words) * 4;
  // The stage is checked before its cast to the enum, and the last test makes the element count
  // readable.
  if (stage >= static_cast<uint32_t>(kStageCount) || words < kSpirvHeaderWords || size < signature + 4)
    return std::nullopt;
  const uint32_t elements = GetU32(in, signature);
  // An exact match, so both truncated input and trailing bytes are refused, and the element loop
  // stays inside the buffer.
  if (size != signature + 4 + static_cast<size_t>(elements) * kSignatureElementBytes) return std::nullopt;
  auto profile = GetText(in, kProfileOffset, kMaxProfileChars + 1);
  auto entry = GetText(in, kEntryOffset, kMaxEntryChars + 1);
  if (!profile || !entry) return std::nullopt;
  Bytecode code{static_cast<Stage>(stage), *profile, *entry, std::vector<uint32_t>(words), {}};
  std::memcpy(code.spirv.data(), in + kBytecodeHeaderBytes, static_cast<size_t>(words) * 4);
  // The minimum word count above guarantees that this first word exists.
  if (code.spirv[0] != kSpirvMagic) return std::nullopt;
  for (uint32_t i = 0; i < elements; ++i) {
    const size_t at = signature + 4 + i * kSignatureElementBytes;
    auto name = GetText(in, at, kMaxSemanticChars + 1);
    if (!name) return std::nullopt;
    code.inputs.push_back({*name, GetU32(in, at + kMaxSemanticChars + 1)});
  }
  return code;
}

}  // namespace gpu
