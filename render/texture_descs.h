#pragma once
// Texture descriptions and texture substitutes. Every .dds file below the
// program folder gets a description with default drawing values; the
// description scripts ("scripts\textures*" in GameData) then set the values
// of named textures. The substitutes script lists, for a texture, others
// that may be drawn in its place so that repeated objects vary.
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxAnimationFrames = 127;
constexpr uint32_t kMaxSubstitutes = 31;

// The drawing values a texture record copies from its description. A
// record without a description keeps them all zero.
struct TextureDrawFlags {
  bool transparent = false, translucent = false, additive = false;
  bool tessellated = false;
  float tessellation[3] = {};
  bool fbiam = false;
  float appearDistance = 0.0f;
  bool rotateToCamera = false, rotateToCameraM = false;
  bool twoSided = false, doNotRender = false, doNotCastShadow = false;
  bool glossinessPresent = false, metalnessPresent = false;
  float glossiness = 0.0f, metalness = 0.0f;
  bool rayOfLight = false;
};

struct strTextureDesc {
  strTextureDesc();

  char fileName[256] = {};  // bare name with its extension
  char path[1024] = {};     // as found, starting with ".\"
  char key[256] = {};       // the file name without its last four characters
  char normalMap[256] = {};
  float normalDensity = 1.0f;
  std::vector<std::string> frames;  // animation frame names, at most 127
  float animationSpeed = 1.0f;      // seconds per image
  bool described = false;           // a "texture" line named it
  bool priority = false;
  char detailMap[256] = {};
  float detailDensity = 16.0f;
  bool detailAsNormal = false;
  TextureDrawFlags flags;
};

struct TextureSubstitute {
  char name[64] = {};  // the texture's name without its last four characters
  char substitutes[kMaxSubstitutes][64] = {};
  uint32_t count = 0;
};

// Reads "scripts\texture_substitutes.txt" from GameData (once, at program
// start); a missing file leaves no substitutes.
void LoadTextureSubstitutes();
// The substitute record of a texture name (any extension), newest first;
// null for null or names of at most 3 characters.
const TextureSubstitute* FindTextureSubstitute(const char* name);
// Frees the lists at exit (descriptions first).
void FreeTextureDescriptions();
void FreeTextureSubstitutes();
