/*
 * Answers questions about a SPIR-V module straight from its words: the descriptors it declares,
 * its vertex input locations, the texture and sampler bindings it combines, and its entry point
 * name. Each query walks the instructions once through ForEachInstruction, fills local tables
 * keyed by result id, and then joins them, so no state is shared between calls. DriverModule uses
 * the same walk to copy a module without its string decorations. Input locations depend on those
 * decorations, so ReflectInputLocations has to see the module before they are removed.
 */
#include "platform/gpu/spirv.h"

#include <algorithm>
#include <map>
#include <set>

namespace gpu {
namespace {

// Magic number, version, generator, id bound and schema come before the first instruction.
constexpr size_t kHeaderWords = 5;
constexpr uint32_t kOpExtension = 10, kOpEntryPoint = 15, kOpTypeImage = 25,
                   kOpTypeSampler = 26, kOpTypeSampledImage = 27, kOpTypeArray = 28, kOpTypeStruct = 30,
                   kOpTypePointer = 32, kOpConstant = 43, kOpVariable = 59, kOpLoad = 61, kOpAccessChain = 65,
                   kOpInBoundsAccessChain = 66, kOpDecorate = 71, kOpSampledImage = 86,
                   kOpDecorateString = 5632, kOpMemberDecorateString = 5633;
constexpr uint32_t kDecorationBlock = 2, kDecorationBuiltIn = 11, kDecorationLocation = 30, kDecorationBinding = 33,
                   kDecorationDescriptorSet = 34, kDecorationUserSemantic = 5635;
constexpr uint32_t kStorageUniformConstant = 0, kStorageInput = 1, kStorageUniform = 2;

// SPIR-V packs strings four bytes to a word, lowest byte first, so on a little-endian host the
// words read directly as characters. The text ends at the first zero byte, or after `count` words
// if there is none.
std::string LiteralString(const uint32_t* words, size_t count) {
  std::string text(reinterpret_cast<const char*>(words), count * 4);
  return text.substr(0, text.find('\0'));
}

// Walks the instructions; stops at a broken one.
template <typename F>
void ForEachInstruction(const std::vector<uint32_t>& spirv, F&& visit) {
  for (size_t at = kHeaderWords; at < spirv.size();) {
    // The high half of an instruction's first word is its length in words, that first word
    // included; the low half is the opcode. 0x0004003B is a four-word OpVariable (59).
    const size_t count = spirv[at] >> 16;
    // A zero length would loop forever, and a length past the end would let visitors read outside
    // the vector. After this check a visitor may read op[0] to op[count - 1], so each one tests
    // `count` before touching an operand.
    if (count == 0 || at + count > spirv.size()) return;
    visit(spirv[at] & 0xFFFFu, &spirv[at], count);
    at += count;
  }
}

// The interface ids of the first entry point.
std::vector<uint32_t> EntryInterface(const uint32_t* op, size_t count) {
  size_t word = 3;  // execution model, function, then the name
  // The name's last word is the first with a zero byte in it. "main" fills one word exactly, so
  // its terminator takes a second, all-zero word, and the interface ids start at op[5].
  while (word < count && (op[word] & 0xFF000000u) && (op[word] & 0xFF0000u) && (op[word] & 0xFF00u) &&
         (op[word] & 0xFFu))
    ++word;
  if (word >= count) return {};
  return std::vector<uint32_t>(op + word + 1, op + count);
}

// `dim` is SPIR-V's Dim operand. The values left to the default, such as Rect (4), have no shape
// here.
ImageShape ShapeOfImage(uint32_t dim, uint32_t arrayed) {
  switch (dim) {
    case 0: return arrayed ? ImageShape::Tex1DArray : ImageShape::Tex1D;
    case 1: return arrayed ? ImageShape::Tex2DArray : ImageShape::Tex2D;
    case 2: return ImageShape::Tex3D;
    case 3: return arrayed ? ImageShape::CubeArray : ImageShape::Cube;
    case 5: return ImageShape::Buffer;
    default: return ImageShape::None;
  }
}

}  // namespace

std::vector<DescriptorBinding> ReflectDescriptors(const std::vector<uint32_t>& spirv) {
  struct Type {
    uint32_t opcode = 0;
    uint32_t a = 0, b = 0, c = 0;  // image: dim, arrayed, sampled; array: element, length id; pointer: storage, pointee
  };
  // Operands are kept raw and resolved after the walk, because decorations come before the ids
  // they target are declared.
  std::map<uint32_t, Type> types;
  std::map<uint32_t, uint32_t> constants, sets, bindings;
  std::set<uint32_t> blocks;
  std::vector<std::pair<uint32_t, uint32_t>> variables;  // id, pointer type
  std::vector<uint32_t> interface;
  bool hasEntry = false;
  ForEachInstruction(spirv, [&](uint32_t opcode, const uint32_t* op, size_t count) {
    switch (opcode) {
      case kOpEntryPoint:
        if (!hasEntry) interface = EntryInterface(op, count);
        hasEntry = true;
        break;
      case kOpTypeImage:
        // Operand 7 tells how the image is used: 1 with a sampler, 2 as a storage image.
        if (count >= 9) types[op[1]] = {opcode, op[3], op[5], op[7]};
        break;
      case kOpTypeSampler:
      case kOpTypeSampledImage:
      case kOpTypeStruct:
        if (count >= 2) types[op[1]] = {opcode, count >= 3 ? op[2] : 0};
        break;
      case kOpTypeArray:
        if (count >= 4) types[op[1]] = {opcode, op[2], op[3]};
        break;
      case kOpTypePointer:
        if (count >= 4) types[op[1]] = {opcode, op[2], op[3]};
        break;
      case kOpConstant:
        // Only the low word is kept, which is enough for the array lengths looked up below.
        if (count >= 4) constants[op[2]] = op[3];
        break;
      case kOpVariable:
        if (count >= 4 && (op[3] == kStorageUniformConstant || op[3] == kStorageUniform))
          variables.emplace_back(op[2], op[1]);
        break;
      case kOpDecorate:
        if (count >= 4 && op[2] == kDecorationDescriptorSet) sets[op[1]] = op[3];
        if (count >= 4 && op[2] == kDecorationBinding) bindings[op[1]] = op[3];
        if (count >= 3 && op[2] == kDecorationBlock) blocks.insert(op[1]);
        break;
      default: break;
    }
  });
  // Resources reached through the entry point (SPIR-V 1.4 lists them in
  // the interface; before it every declared resource counts).
  const std::set<uint32_t> listed(interface.begin(), interface.end());
  std::vector<DescriptorBinding> result;
  for (const auto& [id, pointerType] : variables) {
    // A variable without a binding decoration yields no descriptor; one with a binding but no set
    // counts as set 0.
    if (!bindings.count(id)) continue;
    const Type& pointer = types[pointerType];
    DescriptorBinding d;
    d.set = sets.count(id) ? sets[id] : 0;
    d.binding = bindings[id];
    uint32_t typeId = pointer.b;
    // An array of resources is one descriptor with a count, and its element type decides the kind.
    // If the length id names an OpConstant of 4, the count is 4; a length that is not a plain
    // constant gives 1.
    if (types[typeId].opcode == kOpTypeArray) {
      d.count = constants.count(types[typeId].b) ? constants[types[typeId].b] : 1;
      typeId = types[typeId].a;
    }
    const Type& type = types[typeId];
    // The Block decoration matters because older SPIR-V also puts storage buffers in the Uniform
    // class, marked BufferBlock instead.
    if (type.opcode == kOpTypeStruct && blocks.count(typeId) && pointer.a == kStorageUniform) {
      d.kind = DescriptorKind::UniformBuffer;
    } else if (type.opcode == kOpTypeSampler) {
      d.kind = DescriptorKind::Sampler;
    } else if (type.opcode == kOpTypeImage && type.c == 1) {
      d.shape = ShapeOfImage(type.a, type.b);
      // Buffer-shaped images are texel buffers, which Vulkan binds with a descriptor type of their
      // own, so they are not reported as sampled images.
      d.kind = d.shape == ImageShape::Buffer ? DescriptorKind::Other : DescriptorKind::SampledImage;
    }
    result.push_back(d);
  }
  // std::unique drops only neighbours, so equal set and binding pairs must be brought together
  // first.
  std::sort(result.begin(), result.end(),
            [](const auto& l, const auto& r) { return l.set != r.set ? l.set < r.set : l.binding < r.binding; });
  // A texture read both plainly and by comparison is two variables (with
  // and without the depth flag) on one binding: one descriptor.
  result.erase(std::unique(result.begin(), result.end(),
                           [](const auto& l, const auto& r) { return l.set == r.set && l.binding == r.binding; }),
               result.end());
  return result;
}

std::vector<InputLocation> ReflectInputLocations(const std::vector<uint32_t>& spirv) {
  std::vector<uint32_t> interface;
  std::set<uint32_t> inputs, builtIns;
  std::map<uint32_t, std::string> semantics;
  std::map<uint32_t, uint32_t> locations;
  ForEachInstruction(spirv, [&](uint32_t opcode, const uint32_t* op, size_t count) {
    if (opcode == kOpEntryPoint && count >= 4 && interface.empty()) interface = EntryInterface(op, count);
    else if (opcode == kOpVariable && count >= 4 && op[3] == kStorageInput) inputs.insert(op[2]);
    else if (opcode == kOpDecorate && count >= 3 && op[2] == kDecorationBuiltIn) builtIns.insert(op[1]);
    else if (opcode == kOpDecorate && count >= 4 && op[2] == kDecorationLocation) locations[op[1]] = op[3];
    else if (opcode == kOpDecorateString && count >= 4 && op[2] == kDecorationUserSemantic)
      semantics[op[1]] = LiteralString(op + 3, count - 3);
  });
  std::vector<InputLocation> result;
  // Results follow the order of the entry point's interface list. An input needs both a semantic
  // string and a location to be reported; built-ins such as the vertex index are fed by the
  // pipeline, not by a vertex buffer.
  for (uint32_t id : interface) {
    if (!inputs.count(id) || builtIns.count(id) || !semantics.count(id) || !locations.count(id)) continue;
    result.push_back({SplitSemantic(semantics[id]), locations[id]});
  }
  return result;
}

std::vector<SamplerPair> ReflectSamplerPairs(const std::vector<uint32_t>& spirv) {
  std::map<uint32_t, uint32_t> bindings, origin;  // origin: a loaded or indexed id -> its variable
  std::vector<std::pair<uint32_t, uint32_t>> sampled;
  ForEachInstruction(spirv, [&](uint32_t opcode, const uint32_t* op, size_t count) {
    if (opcode == kOpDecorate && count >= 4 && op[2] == kDecorationBinding) bindings[op[1]] = op[3];
    else if ((opcode == kOpLoad || opcode == kOpAccessChain || opcode == kOpInBoundsAccessChain) && count >= 4)
      origin[op[2]] = origin.count(op[3]) ? origin[op[3]] : op[3];
    else if (opcode == kOpSampledImage && count >= 5) sampled.emplace_back(op[3], op[4]);
  });
  std::vector<SamplerPair> pairs;
  for (const auto& [image, sampler] : sampled) {
    const uint32_t imageVariable = origin.count(image) ? origin[image] : image;
    const uint32_t samplerVariable = origin.count(sampler) ? origin[sampler] : sampler;
    if (!bindings.count(imageVariable) || !bindings.count(samplerVariable)) continue;
    // Pairs hold bindings, not ids, so repeated samples, and two variables sharing one binding,
    // collapse to one entry. Sampling t0 with s1 gives {16, 145} under the register convention.
    const SamplerPair pair{bindings[imageVariable], bindings[samplerVariable]};
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
  }
  return pairs;
}

std::string ReflectEntryName(const std::vector<uint32_t>& spirv) {
  std::string name;
  ForEachInstruction(spirv, [&](uint32_t opcode, const uint32_t* op, size_t count) {
    // Words 1 and 2 are the execution model and the function id; the name starts at word 3.
    if (opcode == kOpEntryPoint && count >= 4 && name.empty()) name = LiteralString(op + 3, count - 3);
  });
  return name;
}

// Returns a copy without the SPV_GOOGLE_ extension declarations and the string decorations that
// rely on them. These carry only reflection data, so the shader behaves the same. No result id is
// removed, so the header's id bound stays valid and is copied as it is.
std::vector<uint32_t> DriverModule(const std::vector<uint32_t>& spirv) {
  // Too short to hold a header, so there is nothing to walk and the words go back unchanged.
  if (spirv.size() < kHeaderWords) return spirv;
  std::vector<uint32_t> out(spirv.begin(), spirv.begin() + kHeaderWords);
  out.reserve(spirv.size());
  ForEachInstruction(spirv, [&](uint32_t opcode, const uint32_t* op, size_t count) {
    const bool googleExtension = opcode == kOpExtension && LiteralString(op + 1, count - 1).starts_with("SPV_GOOGLE_");
    if (googleExtension || opcode == kOpDecorateString || opcode == kOpMemberDecorateString) return;
    // Everything else is copied word for word in its original order, which SPIR-V's fixed section
    // layout requires. If the walk stops at a broken instruction, the copy ends just before it.
    out.insert(out.end(), op, op + count);
  });
  return out;
}

}  // namespace gpu
