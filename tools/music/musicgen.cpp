// musicgen: writes the sample game's music as Ogg Vorbis files (stereo,
// 44.1 kHz) into a game folder:
//   music/ambient_day1..4.ogg    daytime ambient tracks: a soft pad and a slow
//                                arpeggio in a major key each (C, G, F, D)
//   music/ambient_night1..2.ogg  night tracks: slower and lower, in minor keys
//                                (A minor, E minor)
//   music/main_menu.ogg          the main menu's tune (B flat major)
//   sfx/jingles/Asleep_awake_v1..3.ogg  the wake-up jingles: a rising arpeggio
//   sfx/jingles/Quest_done.ogg          two short notes and a held chord
// Every note is a few sine partials under an attack and decay envelope, so a
// rerun writes the same bytes.
// usage: musicgen GAME_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tools/music/vorbis_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr float kQuality = -0.1f;  // about 45 kbit/s: plenty for soft tones

double Hertz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

struct Note {
  double start = 0.0, length = 0.0;  // seconds
  int pitch = 60;                    // MIDI note number
  double gain = 0.1;
  double pan = 0.0;  // -1 left .. 1 right
  double attack = 0.02;
};

// A stereo buffer the notes are added into.
class Score {
 public:
  explicit Score(double seconds) : left_(static_cast<size_t>(seconds * kRate)), right_(left_.size()) {}

  void Add(const Note& note) {
    const double f = Hertz(note.pitch);
    const double leftGain = note.gain * std::sqrt((1.0 - note.pan) / 2.0);
    const double rightGain = note.gain * std::sqrt((1.0 + note.pan) / 2.0);
    const size_t first = static_cast<size_t>(note.start * kRate);
    // The note decays over its length and fades out in its last 50 ms, so
    // it ends without a click.
    const size_t count = static_cast<size_t>(note.length * kRate);
    for (size_t i = 0; i < count && first + i < left_.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double attack = std::min(1.0, t / note.attack);
      const double decay = std::exp(-2.5 * t / note.length);
      const double tail = std::min(1.0, (note.length - t) / 0.05);
      const double phase = 2.0 * std::numbers::pi * f * t;
      const double s = std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.1 * std::sin(3.0 * phase);
      const double v = s * attack * decay * tail;
      left_[first + i] += static_cast<float>(v * leftGain);
      right_[first + i] += static_cast<float>(v * rightGain);
    }
  }

  musicgen::VorbisTrack Track(int serial) const {
    musicgen::VorbisTrack track;
    track.channels = {left_, right_};
    track.rate = kRate;
    track.quality = kQuality;
    track.serial = serial;
    track.comments = {"TITLE=Tillholm sample music", "ENCODER=musicgen"};
    return track;
  }

 private:
  std::vector<float> left_, right_;
};

// A piece of chords: each chord held as a pad and broken into an arpeggio of
// `notesPerChord` notes climbing and falling over its notes an octave up.
Score Ambient(const std::vector<std::vector<int>>& chords, double chordSeconds, int notesPerChord) {
  Score score(chords.size() * chordSeconds + 1.0);
  for (size_t c = 0; c < chords.size(); ++c) {
    const double at = c * chordSeconds;
    for (size_t k = 0; k < chords[c].size(); ++k)
      score.Add({at, chordSeconds + 1.0, chords[c][k], 0.16, k % 2 ? 0.4 : -0.4, 0.6});
    const std::vector<int>& notes = chords[c];
    std::vector<int> walk;
    for (int n : notes) walk.push_back(n + 12);
    for (size_t k = notes.size() - 1; k-- > 1;) walk.push_back(notes[k] + 12);
    const double step = chordSeconds / notesPerChord;
    for (int i = 0; i < notesPerChord; ++i)
      score.Add({at + i * step, step * 2.5, walk[i % walk.size()], 0.28, 0.25 * std::sin(i * 1.3), 0.01});
  }
  return score;
}

// Notes one after another, `step` apart, the last one held with its chord.
Score Jingle(const std::vector<int>& run, double step, const std::vector<int>& chord) {
  const double end = run.size() * step;
  Score score(end + 1.2);
  for (size_t i = 0; i < run.size(); ++i) score.Add({i * step, step * 3.0, run[i], 0.35, -0.3 + 0.2 * i, 0.01});
  for (size_t k = 0; k < chord.size(); ++k) score.Add({end, 1.2, chord[k], 0.22, k % 2 ? 0.3 : -0.3, 0.02});
  return score;
}

bool Write(const std::filesystem::path& file, const Score& score, int serial) {
  const std::string bytes = musicgen::EncodeVorbis(score.Track(serial));
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (bytes.empty() || !out) {
    std::fprintf(stderr, "musicgen: cannot write %s\n", file.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: musicgen GAME_FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path game = argv[1];
  // Chords as MIDI note numbers, middle C = 60.
  const std::vector<std::vector<int>> cMajor = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const std::vector<std::vector<int>> gMajor = {{55, 59, 62}, {52, 55, 59}, {48, 52, 55}, {50, 54, 57}};
  const std::vector<std::vector<int>> fMajor = {{53, 57, 60}, {50, 53, 57}, {58, 62, 65}, {48, 52, 55}};
  const std::vector<std::vector<int>> dMajor = {{62, 66, 69}, {59, 62, 66}, {55, 59, 62}, {57, 61, 64}};
  const std::vector<std::vector<int>> aMinor = {{45, 48, 52}, {41, 45, 48}, {43, 47, 50}, {40, 44, 47}};
  const std::vector<std::vector<int>> eMinor = {{40, 43, 47}, {36, 40, 43}, {45, 48, 52}, {47, 51, 54}};
  const std::vector<std::vector<int>> bFlatMajor = {{58, 62, 65}, {55, 58, 62}, {51, 55, 58}, {53, 57, 60}};
  bool ok = true;
  ok &= Write(game / "music/ambient_day1.ogg", Ambient(cMajor, 2.0, 6), 101);
  ok &= Write(game / "music/ambient_day2.ogg", Ambient(gMajor, 2.0, 6), 102);
  ok &= Write(game / "music/ambient_day3.ogg", Ambient(fMajor, 2.0, 6), 103);
  ok &= Write(game / "music/ambient_day4.ogg", Ambient(dMajor, 2.0, 6), 104);
  ok &= Write(game / "music/ambient_night1.ogg", Ambient(aMinor, 2.5, 4), 111);
  ok &= Write(game / "music/ambient_night2.ogg", Ambient(eMinor, 2.5, 4), 112);
  ok &= Write(game / "music/main_menu.ogg", Ambient(bFlatMajor, 1.5, 8), 121);
  ok &= Write(game / "sfx/jingles/Asleep_awake_v1.ogg", Jingle({60, 64, 67, 72}, 0.15, {60, 64, 67, 72}), 131);
  ok &= Write(game / "sfx/jingles/Asleep_awake_v2.ogg", Jingle({62, 66, 69, 74}, 0.15, {62, 66, 69, 74}), 132);
  ok &= Write(game / "sfx/jingles/Asleep_awake_v3.ogg", Jingle({65, 69, 72, 77}, 0.15, {65, 69, 72, 77}), 133);
  ok &= Write(game / "sfx/jingles/Quest_done.ogg", Jingle({67, 67}, 0.12, {60, 64, 67, 72}), 141);
  return ok ? 0 : 1;
}
