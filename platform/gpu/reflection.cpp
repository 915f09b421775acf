#include "platform/gpu/reflection.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace gpu {
namespace {

// SPIR-V opcodes, decorations and storage classes read here.
enum : uint32_t {
  kOpName = 5, kOpMemberName = 6, kOpEntryPoint = 15,
  kOpTypeBool = 20, kOpTypeInt = 21, kOpTypeFloat = 22, kOpTypeVector = 23, kOpTypeMatrix = 24,
  kOpTypeImage = 25, kOpTypeSampler = 26, kOpTypeSampledImage = 27, kOpTypeArray = 28, kOpTypeRuntimeArray = 29,
  kOpTypeStruct = 30, kOpTypePointer = 32, kOpConstant = 43, kOpVariable = 59,
  kOpDecorate = 71, kOpMemberDecorate = 72, kOpDecorateString = 5632,
};
enum : uint32_t {
  kDecorationBlock = 2, kDecorationBufferBlock = 3, kDecorationRowMajor = 4, kDecorationArrayStride = 6,
  kDecorationMatrixStride = 7, kDecorationBuiltIn = 11, kDecorationNonWritable = 24, kDecorationBinding = 33,
  kDecorationDescriptorSet = 34, kDecorationOffset = 35, kDecorationUserSemantic = 5635,
};
enum : uint32_t { kStorageUniformConstant = 0, kStorageInput = 1, kStorageUniform = 2, kStorageStorageBuffer = 12 };
constexpr size_t kSpirvHeaderWords = 5;
constexpr int kMaxTypeDepth = 16;  // a sound module nests far less; a broken one may loop
constexpr size_t kMaxMembers = 16384;  // in all of a module: the scalars of the largest constant buffer

constexpr uint32_t kBindingBase[kRegisterClassCount] = {0, 16, 144, 160};
constexpr uint32_t kBindingEnd = 288;  // 128 unordered-access registers after the u base

// Calls `visit(opcode, words, count)` for every instruction of the module,
// stopping at the first one that runs past the end.
template <typename Visit>
void ForEachInstruction(const std::vector<uint32_t>& spirv, Visit visit) {
  for (size_t at = kSpirvHeaderWords; at < spirv.size();) {
    const uint32_t opcode = spirv[at] & 0xFFFFu;
    const size_t count = spirv[at] >> 16;
    if (count == 0 || at + count > spirv.size()) return;
    visit(opcode, &spirv[at], count);
    at += count;
  }
}

// A literal string inside a SPIR-V instruction, seen in place: the tables
// below hold many, and a copy of each would cost an allocation.
std::string_view LiteralString(const uint32_t* words, size_t count) {
  const std::string_view text(reinterpret_cast<const char*>(words), count * 4);
  return text.substr(0, text.find('\0'));
}

using MemberKey = std::pair<uint32_t, uint32_t>;  // struct type, member index

// How a member lays out its matrices (from the member's decorations).
struct MatrixLayout {
  uint32_t stride = 0;
  bool rowMajor = false;
};

// A type declaration, seen in place in the module's words.
struct TypeDecl {
  uint32_t opcode = 0;
  const uint32_t* operands = nullptr;  // those after the result id
  size_t count = 0;
};

// The parts of a module the resource reflection reads. Names and types are
// views into the module's words, which outlive it.
struct Module {
  std::map<uint32_t, std::string_view> names;
  std::map<MemberKey, std::string_view> memberNames;
  std::map<uint32_t, TypeDecl> types;
  std::map<uint32_t, uint32_t> constants;
  std::map<uint32_t, uint32_t> bindings, sets, arrayStrides;
  std::set<uint32_t> blocks, bufferBlocks;
  std::map<MemberKey, uint32_t> offsets, matrixStrides;
  std::set<MemberKey> rowMajor, nonWritable;
  struct Variable {
    uint32_t id, pointerType, storage;
  };
  std::vector<Variable> variables;

  const TypeDecl* Type(uint32_t id) const {
    auto type = types.find(id);
    return type == types.end() ? nullptr : &type->second;
  }
  uint32_t OpOf(uint32_t id) const {
    const TypeDecl* type = Type(id);
    return type ? type->opcode : 0;
  }
  // The operand `i` of a type, or 0 when the type is shorter.
  uint32_t Operand(uint32_t id, size_t i) const {
    const TypeDecl* type = Type(id);
    return type && i < type->count ? type->operands[i] : 0;
  }
  template <typename K>
  static uint32_t Find(const std::map<K, uint32_t>& table, const K& key) {
    auto at = table.find(key);
    return at == table.end() ? 0 : at->second;
  }
  MatrixLayout LayoutOf(uint32_t type, uint32_t member) const {
    return {Find(matrixStrides, MemberKey{type, member}), rowMajor.count({type, member}) > 0};
  }
};

Module ReadModule(const std::vector<uint32_t>& spirv) {
  Module m;
  ForEachInstruction(spirv, [&m](uint32_t opcode, const uint32_t* op, size_t count) {
    switch (opcode) {
      case kOpName:
        if (count >= 2) m.names[op[1]] = LiteralString(op + 2, count - 2);
        break;
      case kOpMemberName:
        if (count >= 3) m.memberNames[{op[1], op[2]}] = LiteralString(op + 3, count - 3);
        break;
      case kOpTypeBool: case kOpTypeInt: case kOpTypeFloat: case kOpTypeVector: case kOpTypeMatrix:
      case kOpTypeImage: case kOpTypeSampler: case kOpTypeSampledImage: case kOpTypeArray:
      case kOpTypeRuntimeArray: case kOpTypeStruct: case kOpTypePointer:
        if (count >= 2) m.types[op[1]] = TypeDecl{opcode, op + 2, count - 2};
        break;
      case kOpConstant:
        if (count >= 4) m.constants[op[2]] = op[3];
        break;
      case kOpVariable:
        if (count >= 4) m.variables.push_back({op[2], op[1], op[3]});
        break;
      case kOpDecorate:
        if (count < 3) break;
        if (op[2] == kDecorationBlock) m.blocks.insert(op[1]);
        if (op[2] == kDecorationBufferBlock) m.bufferBlocks.insert(op[1]);
        if (count < 4) break;
        if (op[2] == kDecorationBinding) m.bindings[op[1]] = op[3];
        if (op[2] == kDecorationDescriptorSet) m.sets[op[1]] = op[3];
        if (op[2] == kDecorationArrayStride) m.arrayStrides[op[1]] = op[3];
        break;
      case kOpMemberDecorate:
        if (count < 4) break;
        if (op[3] == kDecorationRowMajor) m.rowMajor.insert({op[1], op[2]});
        if (op[3] == kDecorationNonWritable) m.nonWritable.insert({op[1], op[2]});
        if (count < 5) break;
        if (op[3] == kDecorationOffset) m.offsets[{op[1], op[2]}] = op[4];
        if (op[3] == kDecorationMatrixStride) m.matrixStrides[{op[1], op[2]}] = op[4];
        break;
    }
  });
  return m;
}

uint32_t Clamp(uint64_t bytes) { return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)); }

// The bytes a value of the type spans in a buffer: an array or matrix ends
// with its last element, a structure with its last member. Each type and
// layout is sized once, so a module that nests one structure many times
// over costs no more than one that does not.
class Sizes {
 public:
  explicit Sizes(const Module& m) : m_(m) {}

  uint64_t Of(uint32_t type, MatrixLayout layout, int depth = 0) {
    if (depth > kMaxTypeDepth) return 0;
    const auto key = std::make_tuple(type, layout.stride, layout.rowMajor);
    auto known = known_.find(key);
    if (known != known_.end()) return known->second;
    const uint64_t size = Compute(type, layout, depth);
    known_[key] = size;
    return size;
  }

 private:
  uint64_t Compute(uint32_t type, MatrixLayout layout, int depth) {
    switch (m_.OpOf(type)) {
      case kOpTypeBool: return 4;
      case kOpTypeInt:
      case kOpTypeFloat: return m_.Operand(type, 0) / 8;
      case kOpTypeVector: return uint64_t{m_.Operand(type, 1)} * Of(m_.Operand(type, 0), layout, depth + 1);
      case kOpTypeMatrix: {
        const uint32_t column = m_.Operand(type, 0), columns = m_.Operand(type, 1), rows = m_.Operand(column, 1);
        const uint64_t component = Of(m_.Operand(column, 0), layout, depth + 1);
        const uint32_t lines = layout.rowMajor ? rows : columns, perLine = layout.rowMajor ? columns : rows;
        if (lines == 0) return 0;
        const uint64_t stride = layout.stride ? layout.stride : perLine * component;
        return (lines - 1) * stride + perLine * component;
      }
      case kOpTypeArray: {
        const uint32_t length = Module::Find(m_.constants, m_.Operand(type, 1));
        if (length == 0) return 0;
        const uint64_t size = Of(m_.Operand(type, 0), layout, depth + 1);
        const uint32_t stride = Module::Find(m_.arrayStrides, type);
        return (length - 1) * uint64_t{stride ? stride : size} + size;
      }
      case kOpTypeStruct: {
        uint64_t end = 0;
        const TypeDecl& members = *m_.Type(type);
        for (uint32_t i = 0; i < members.count; ++i)
          end = std::max(end, Module::Find(m_.offsets, MemberKey{type, i}) +
                                  Of(members.operands[i], m_.LayoutOf(type, i), depth + 1));
        return end;
      }
      default: return 0;
    }
  }

  const Module& m_;
  std::map<std::tuple<uint32_t, uint32_t, bool>, uint64_t> known_;
};

// The element type under any arrays.
uint32_t Unarrayed(const Module& m, uint32_t type) {
  for (int depth = 0; depth < kMaxTypeDepth && (m.OpOf(type) == kOpTypeArray || m.OpOf(type) == kOpTypeRuntimeArray);
       ++depth)
    type = m.Operand(type, 0);
  return type;
}

// What a structure's members give its buffer's member list: the last part
// of the name, the offset in the structure, the span, and the structure
// under any arrays, whose members follow. Each structure is looked up once:
// a broken module may nest one structure into thousands of members, and each
// would otherwise look up its name, offset, size and layout again.
struct Member {
  std::string label;
  uint64_t offset = 0, size = 0;
  uint32_t inner = 0;
};

class MemberTables {
 public:
  MemberTables(const Module& m, Sizes& sizes) : m_(m), sizes_(sizes) {}

  // The structure's members; null when the type is no structure.
  const std::vector<Member>* Of(uint32_t type) {
    auto known = known_.find(type);
    if (known != known_.end()) return known->second ? &*known->second : nullptr;
    std::optional<std::vector<Member>>& table = known_[type];
    if (m_.OpOf(type) != kOpTypeStruct) return nullptr;
    const TypeDecl& members = *m_.Type(type);
    table.emplace();
    for (uint32_t i = 0; i < members.count; ++i) {
      auto given = m_.memberNames.find({type, i});
      table->push_back({given == m_.memberNames.end() ? std::to_string(i) : std::string(given->second),
                        Module::Find(m_.offsets, MemberKey{type, i}),
                        sizes_.Of(members.operands[i], m_.LayoutOf(type, i)), Unarrayed(m_, members.operands[i])});
    }
    return &*table;
  }

 private:
  const Module& m_;
  Sizes& sizes_;
  std::map<uint32_t, std::optional<std::vector<Member>>> known_;
};

// Adds the members of a structure (and theirs), while `budget` lasts. The
// full names are built in `name`, which holds the prefix on entry and again
// on return: a fresh prefix string for each member would cost allocations of
// its own.
void AddMembers(MemberTables& tables, uint32_t type, uint64_t base, std::string& name,
                std::vector<BufferMember>& out, size_t& budget, int depth) {
  if (depth > kMaxTypeDepth) return;
  const std::vector<Member>* members = tables.Of(type);
  if (!members) return;
  const size_t prefix = name.size();
  for (size_t i = 0; i < members->size() && budget > 0; ++i) {
    const Member& member = (*members)[i];
    name += member.label;
    const uint64_t offset = base + member.offset;
    out.push_back({name, Clamp(offset), Clamp(member.size)});
    --budget;
    name += '.';
    AddMembers(tables, member.inner, offset, name, out, budget, depth + 1);
    name.resize(prefix);
  }
}

// A buffer of unordered access unless every member is read-only.
RegisterClass BufferClass(const Module& m, uint32_t type) {
  const TypeDecl* members = m.Type(type);
  for (uint32_t i = 0; members && i < members->count; ++i)
    if (!m.nonWritable.count({type, i})) return RegisterClass::Uav;
  return RegisterClass::Texture;
}

std::optional<RegisterClass> ClassOf(const Module& m, uint32_t storage, uint32_t type) {
  const uint32_t op = m.OpOf(type);
  if (storage == kStorageUniform && op == kOpTypeStruct) {
    if (m.blocks.count(type)) return RegisterClass::ConstantBuffer;
    if (m.bufferBlocks.count(type)) return BufferClass(m, type);
  }
  if (storage == kStorageStorageBuffer && op == kOpTypeStruct) return BufferClass(m, type);
  if (storage != kStorageUniformConstant) return std::nullopt;
  if (op == kOpTypeSampler) return RegisterClass::Sampler;
  if (op == kOpTypeSampledImage) return RegisterClass::Texture;
  if (op == kOpTypeImage) return m.Operand(type, 5) == 2 ? RegisterClass::Uav : RegisterClass::Texture;
  return std::nullopt;
}

}  // namespace

const char* RegisterClassName(RegisterClass kind) {
  static constexpr const char* kNames[kRegisterClassCount] = {"b", "t", "s", "u"};
  return kNames[static_cast<int>(kind)];
}

uint32_t DescriptorSetOf(Stage stage) {
  switch (stage) {
    case Stage::Vertex: return 0;
    case Stage::Hull: return 1;
    case Stage::Domain: return 2;
    case Stage::Geometry: return 3;
    case Stage::Pixel: return 4;
  }
  return 0;
}

uint32_t BindingOf(RegisterClass kind, uint32_t reg) { return kBindingBase[static_cast<int>(kind)] + reg; }

std::optional<Register> RegisterAt(uint32_t binding) {
  if (binding >= kBindingEnd) return std::nullopt;
  int kind = kRegisterClassCount - 1;
  while (binding < kBindingBase[kind]) --kind;
  return Register{static_cast<RegisterClass>(kind), binding - kBindingBase[kind]};
}

std::vector<ShaderResource> ShaderResources(const std::vector<uint32_t>& spirv) {
  const Module m = ReadModule(spirv);
  std::vector<ShaderResource> out;
  size_t budget = kMaxMembers;
  for (const Module::Variable& v : m.variables) {
    if (m.OpOf(v.pointerType) != kOpTypePointer) continue;
    const uint32_t type = Unarrayed(m, m.Operand(v.pointerType, 1));
    const std::optional<RegisterClass> kind = ClassOf(m, v.storage, type);
    if (!kind) continue;
    ShaderResource r;
    r.kind = *kind;
    auto binding = m.bindings.find(v.id), set = m.sets.find(v.id);
    if (binding != m.bindings.end()) r.binding = binding->second;
    if (set != m.sets.end()) r.set = set->second;
    auto name = m.names.find(v.id);
    if (name != m.names.end()) r.name = std::string(name->second);
    if (r.kind == RegisterClass::ConstantBuffer) {
      auto block = m.names.find(type);
      if (block != m.names.end() && !block->second.empty()) r.name = std::string(block->second);
      Sizes sizes(m);
      r.bytes = Clamp((sizes.Of(type, {}) + 15) / 16 * 16);
      MemberTables tables(m, sizes);
      std::string memberName;
      AddMembers(tables, type, 0, memberName, r.members, budget, 0);
    }
    // A texture read both plainly and by comparison comes as two variables
    // of one name at one binding: it is one resource.
    const bool again = std::any_of(out.begin(), out.end(), [&r](const ShaderResource& seen) {
      return seen.kind == r.kind && seen.name == r.name && seen.set == r.set && seen.binding == r.binding;
    });
    if (!again) out.push_back(std::move(r));
  }
  return out;
}

std::vector<DescriptorDecoration> DescriptorDecorations(const std::vector<uint32_t>& spirv) {
  std::map<uint32_t, std::string_view> names;
  std::map<uint32_t, size_t> setAt, bindingAt;
  ForEachInstruction(spirv, [&](uint32_t opcode, const uint32_t* op, size_t count) {
    const size_t literal = static_cast<size_t>(op - spirv.data()) + 3;
    if (opcode == kOpName && count >= 2) names[op[1]] = LiteralString(op + 2, count - 2);
    if (opcode == kOpDecorate && count >= 4 && op[2] == kDecorationDescriptorSet) setAt[op[1]] = literal;
    if (opcode == kOpDecorate && count >= 4 && op[2] == kDecorationBinding) bindingAt[op[1]] = literal;
  });
  std::vector<DescriptorDecoration> out;
  for (const auto& [id, setWord] : setAt) {
    auto binding = bindingAt.find(id);
    if (binding == bindingAt.end()) continue;
    auto name = names.find(id);
    out.push_back({id, name == names.end() ? std::string() : std::string(name->second), setWord, binding->second});
  }
  return out;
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
  std::map<uint32_t, std::string_view> semantics;
  ForEachInstruction(spirv, [&](uint32_t opcode, const uint32_t* op, size_t count) {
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
  });
  std::vector<Semantic> result;
  for (uint32_t id : interface) {
    if (!inputs.count(id) || builtIns.count(id)) continue;
    auto semantic = semantics.find(id);
    if (semantic != semantics.end()) result.push_back(SplitSemantic(semantic->second));
  }
  return result;
}

}  // namespace gpu
