#include "platform/gpu/bytecode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace gpu {
namespace {

constexpr char kMagic[4] = {'T', 'H', 'S', 'B'};
constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr size_t kProfileOffset = 8, kEntryOffset = 24, kCountOffset = 88;

// SPIR-V opcodes and enumerants read by the reflection.
constexpr uint32_t kOpEntryPoint = 15, kOpVariable = 59, kOpDecorate = 71, kOpDecorateString = 5632;
constexpr uint32_t kDecorationBuiltIn = 11, kDecorationUserSemantic = 5635, kStorageInput = 1;
constexpr size_t kSpirvHeaderWords = 5;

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

// A literal string inside a SPIR-V instruction.
std::string LiteralString(const uint32_t* words, size_t count) {
  std::string text(reinterpret_cast<const char*>(words), count * 4);
  return text.substr(0, text.find('\0'));
}

}  // namespace

std::vector<uint8_t> WriteBytecode(const Bytecode& code) {
  if (code.profile.size() > kMaxProfileChars || code.entry.size() > kMaxEntryChars) return {};
  std::vector<uint8_t> out(kBytecodeHeaderBytes + code.spirv.size() * 4, 0);
  std::memcpy(out.data(), kMagic, 4);
  PutU32(out, 4, static_cast<uint32_t>(code.stage));
  std::memcpy(out.data() + kProfileOffset, code.profile.data(), code.profile.size());
  std::memcpy(out.data() + kEntryOffset, code.entry.data(), code.entry.size());
  PutU32(out, kCountOffset, static_cast<uint32_t>(code.spirv.size()));
  std::memcpy(out.data() + kBytecodeHeaderBytes, code.spirv.data(), code.spirv.size() * 4);
  return out;
}

std::optional<Bytecode> ReadBytecode(const void* bytes, size_t size) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  if (!in || size < kBytecodeHeaderBytes || std::memcmp(in, kMagic, 4) != 0) return std::nullopt;
  const uint32_t stage = GetU32(in, 4);
  const uint32_t words = GetU32(in, kCountOffset);
  if (stage >= static_cast<uint32_t>(kStageCount) || words < kSpirvHeaderWords ||
      size != kBytecodeHeaderBytes + static_cast<size_t>(words) * 4)
    return std::nullopt;
  auto profile = GetText(in, kProfileOffset, kMaxProfileChars + 1);
  auto entry = GetText(in, kEntryOffset, kMaxEntryChars + 1);
  if (!profile || !entry) return std::nullopt;
  Bytecode code{static_cast<Stage>(stage), *profile, *entry, std::vector<uint32_t>(words)};
  std::memcpy(code.spirv.data(), in + kBytecodeHeaderBytes, static_cast<size_t>(words) * 4);
  if (code.spirv[0] != kSpirvMagic) return std::nullopt;
  return code;
}

Semantic SplitSemantic(std::string_view semantic) {
  size_t digits = semantic.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
  Semantic s;
  for (char c : semantic.substr(0, digits)) s.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  uint64_t index = 0;
  for (char c : semantic.substr(digits)) index = std::min<uint64_t>(index * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
  s.index = static_cast<uint32_t>(index);
  return s;
}

std::vector<Semantic> VertexInputs(const std::vector<uint32_t>& spirv) {
  std::vector<uint32_t> interface;
  std::set<uint32_t> inputs, builtIns;
  std::map<uint32_t, std::string> semantics;
  for (size_t at = kSpirvHeaderWords; at < spirv.size();) {
    const uint32_t opcode = spirv[at] & 0xFFFFu;
    const size_t count = spirv[at] >> 16;
    if (count == 0 || at + count > spirv.size()) break;  // a broken module: read no further
    const uint32_t* op = &spirv[at];
    if (opcode == kOpEntryPoint && count >= 4 && interface.empty()) {
      // execution model, function, name (a literal string), then the interface ids
      size_t word = 3;
      while (word < count && (op[word] & 0xFF000000u) && (op[word] & 0xFF0000u) && (op[word] & 0xFF00u) &&
             (op[word] & 0xFFu))
        ++word;
      if (word < count) interface.assign(op + word + 1, op + count);
    } else if (opcode == kOpVariable && count >= 4 && op[3] == kStorageInput) {
      inputs.insert(op[2]);
    } else if (opcode == kOpDecorate && count >= 3 && op[2] == kDecorationBuiltIn) {
      builtIns.insert(op[1]);
    } else if (opcode == kOpDecorateString && count >= 4 && op[2] == kDecorationUserSemantic) {
      semantics[op[1]] = LiteralString(op + 3, count - 3);
    }
    at += count;
  }
  std::vector<Semantic> result;
  for (uint32_t id : interface) {
    if (!inputs.count(id) || builtIns.count(id)) continue;
    auto semantic = semantics.find(id);
    if (semantic != semantics.end()) result.push_back(SplitSemantic(semantic->second));
  }
  return result;
}

}  // namespace gpu
