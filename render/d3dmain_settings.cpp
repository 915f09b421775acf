// The video settings file and the quality presets.
#include <memory>
#include <string>

#include "engine/core/file_helpers.h"
#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "render/d3dmain.h"

namespace {

constexpr const char* kBesideProgram = "save\\video.cfg";

// The per-user file; beside the program when there is no per-user folder,
// so an unset APPDATA never sends the file to the root of the disk.
std::string UserSettingsPath() {
  return g_UserFolder.empty() ? kBesideProgram : g_UserFolder + "\\save\\video.cfg";
}

// Moves the fields of the file in one direction, so the layout is written
// down once for reading and writing.
class SettingsIo {
 public:
  SettingsIo(SaveStream* stream, bool reading) : m_pStream(stream), m_bReading(reading) {}
  void Int(int32_t& v) { m_bReading ? ReadInt(m_pStream, &v) : WriteInt(m_pStream, v); }
  void Float(float& v) { m_bReading ? ReadInt(m_pStream, &v) : WriteFloat(m_pStream, v); }
  void Byte(uint8_t& v) { m_bReading ? void(ReadByte(m_pStream, &v)) : WriteByte(m_pStream, v); }
  void Bool(bool& v) { m_bReading ? ReadBool(m_pStream, &v) : WriteByte(m_pStream, v ? 1 : 0); }
  bool reading() const { return m_bReading; }
  SaveStream* stream() const { return m_pStream; }

 private:
  SaveStream* m_pStream;
  bool m_bReading;
};

// Everything after the version. Returns false when a read ran short before
// the optional fields (a foreign or damaged file).
bool TransferFields(SettingsIo& io, VideoSettings& s, int32_t& width, int32_t& height) {
  io.Int(width);
  io.Int(height);
  io.Int(s.ReservedInt);
  io.Bool(s.DrawNotImportant);
  io.Bool(s.HighPresetFlag);
  io.Bool(s.ReservedFlag);
  io.Int(s.TextureDetailA);
  io.Int(s.ReservedLevelA);
  io.Int(s.TextureDetailB);
  io.Int(s.ReservedLevelB);
  io.Int(s.ObjectDistanceLevel);
  io.Byte(s.DrawShadows);
  io.Bool(s.DrawGrass);
  io.Bool(s.DrawBirds);
  io.Bool(s.DrawDust);
  io.Byte(s.AOEnable);
  io.Bool(s.SunRays);
  io.Bool(s.PlayerOptionA);
  io.Bool(s.DrawBlooms);
  io.Bool(s.FxaaEnable);
  io.Bool(s.DrawMirrors);
  io.Bool(s.DetailedRain);
  io.Int(s.VegetationDetail);
  uint8_t reserved = 0;
  io.Byte(reserved);
  io.Byte(s.Windowed);
  io.Byte(s.PlayerOptionB);
  io.Byte(s.Autosave);
  io.Int(s.TerrainDetail);
  io.Int(s.EnvProbeQuality);
  io.Float(s.QualitySlider);
  int32_t options = 1;
  io.Int(options);
  if (io.reading() && io.stream()->ShortRead()) return false;
  // Files of older builds end here or carry no options: the mouse is then
  // not inverted and the next field starts at once.
  if (!io.reading() || (options != 0 && !io.stream()->AtEnd()))
    io.Bool(s.InvertMouse);
  else
    s.InvertMouse = false;
  io.Bool(s.VSync);
  io.Bool(s.DepthOfField);
  return true;
}

// Values above the limit, negative ones included, become the limit.
void ClampUnsigned(int32_t& v, uint32_t limit) {
  if (static_cast<uint32_t>(v) > limit) v = static_cast<int32_t>(limit);
}

}  // namespace

bool D3DMain::LoadVideoSettings() {
  std::string path = UserSettingsPath();
  if (!FileExists(path.c_str())) path = kBesideProgram;
  VideoSettings read = m_VideoSettings;
  int32_t width = 0, height = 0;
  bool loaded = false;
  if (std::unique_ptr<SaveStream> stream = SaveStream::Open(path, "rb")) {
    int32_t version = 0;
    ReadInt(stream.get(), &version);
    SettingsIo io(stream.get(), true);
    loaded = !stream->ShortRead() && version == kVideoSettingsVersion && TransferFields(io, read, width, height);
  }
  if (!loaded) {
    ApplyVideoDefaults();
    SaveVideoSettings();
    return false;
  }
  VideoSettings& s = m_VideoSettings;
  s = read;
  s.ScreenWidth = width;
  s.ScreenHeight = height;
  m_nSelectedWidth = width;
  m_nSelectedHeight = height;
  s.DetailedRain = true;
  s.ReservedFlag = true;
  s.DrawGrass = true;
  ClampUnsigned(s.ReservedLevelA, 2);
  ClampUnsigned(s.VegetationDetail, 2);
  ClampUnsigned(s.VegetationDetail2, 2);
  if (s.AOEnable > 2) s.AOEnable = 2;
  if (s.DrawShadows > 3) s.DrawShadows = 3;
  if (s.DrawShadows == 0) s.DrawShadows = 1;
  if (s.QualitySlider >= 0.0f && s.QualitySlider <= 1.0f) ApplyQualityPreset(s.QualitySlider);
  return true;
}

void D3DMain::ApplyVideoDefaults() {
  VideoSettings& s = m_VideoSettings;
  s.HighPresetFlag = true;
  s.DrawNotImportant = true;
  s.ReservedFlag = true;
  s.TextureDetailA = s.ReservedLevelA = s.TextureDetailB = s.ReservedLevelB = 0;
  s.ScreenWidth = s.ScreenHeight = 0;
  m_nSelectedWidth = m_nSelectedHeight = 0;
  s.QualitySlider = 1.0f;
  ApplyQualityPreset(1.0f);
}

void D3DMain::SaveVideoSettings() {
  std::unique_ptr<SaveStream> stream = SaveStream::Open(UserSettingsPath(), "wb");
  if (!stream) return;
  WriteInt(stream.get(), kVideoSettingsVersion);
  SettingsIo io(stream.get(), false);
  int32_t width = m_nSelectedWidth, height = m_nSelectedHeight;
  TransferFields(io, m_VideoSettings, width, height);
  stream->Close();
}

void D3DMain::ApplyQualityPreset(float q) {
  if (q < 0.0f || q > 1.0f) return;
  enum { Low, Medium, High };
  const int tier = q <= 0.33f ? Low : q <= 0.67f ? Medium : High;
  VideoSettings& s = m_VideoSettings;
  s.QualitySlider = q;
  s.HighPresetFlag = tier == High;
  s.ObjectDistanceLevel = 2 - tier;
  s.DrawShadows = tier == High ? 2 : 1;
  s.DrawBirds = s.DrawDust = s.DepthOfField = s.DrawMirrors = tier == High;
  s.AOEnable = tier == High ? 1 : 0;
  s.DrawBlooms = s.SunRays = s.FxaaEnable = tier != Low;
  s.VegetationDetail = s.VegetationDetail2 = tier;
  s.TerrainDetail = tier - 1;
  s.EnvProbeQuality = tier;
  s.DrawNotImportant = false;
  s.ReservedFlag = true;
  s.TextureDetailA = s.ReservedLevelA = s.TextureDetailB = s.ReservedLevelB = 2;
  s.DrawGrass = true;
  s.DetailedRain = true;
}
