/*
 * Encodes float samples into a complete Ogg Vorbis file in memory and builds sine tracks to feed
 * it. EncodeVorbis sets up the encoder's states in order of dependence, sends the three header
 * packets, then passes the samples through in blocks. Each block goes through analysis and the
 * bitrate manager into packets, the Ogg stream gathers those into pages, and the pages are
 * appended to the output string.
 */
#include "tools/music/vorbis_writer.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace musicgen {

namespace {

constexpr int kBlockFrames = 1024;  // frames handed to the analysis at a time

// The page points into memory the stream reuses, so its bytes are copied before the next page is
// asked for.
void Append(std::string& out, const ogg_page& page) {
  out.append(reinterpret_cast<const char*>(page.header), page.header_len);
  out.append(reinterpret_cast<const char*>(page.body), page.body_len);
}

// Writes every page the packets so far complete (all of them when `flush`).
void DrainPages(ogg_stream_state& stream, std::string& out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) Append(out, page);
}

}  // namespace

std::string EncodeVorbis(const VorbisTrack& track) {
  const int channels = static_cast<int>(track.channels.size());
  if (channels == 0) return {};
  const size_t frames = track.channels[0].size();
  for (const auto& channel : track.channels)
    if (channel.size() != frames) return {};

  vorbis_info info;
  vorbis_info_init(&info);
  // At this point only `info` has been set up, so it is all a refusal has to clear.
  if (vorbis_encode_init_vbr(&info, channels, track.rate, track.quality) != 0) {
    vorbis_info_clear(&info);
    return {};
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const std::string& line : track.comments) vorbis_comment_add(&comment, line.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, track.serial);

  std::string out;
  ogg_packet id, commentPacket, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &id, &commentPacket, &codebooks);
  ogg_stream_packetin(&stream, &id);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebooks);
  DrainPages(stream, out, true);  // the audio starts on a page of its own

  // Each pass hands over the next block, then an empty one to mark the end.
  for (size_t done = 0;;) {
    // 2500 frames go in as passes of 1024, 1024, 452 and finally 0.
    const int n = static_cast<int>(std::min<size_t>(kBlockFrames, frames - done));
    if (n > 0) {
      // Asked for anew on each pass, since the library may move its buffer as it grows.
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) buffer[c][i] = track.channels[c][done + i];
    }
    vorbis_analysis_wrote(&dsp, n);
    done += n;
    // One pass can complete no block or several, so all that are ready are taken. vorbis_analysis
    // gets no packet because the packets come from the bitrate manager.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        DrainPages(stream, out, false);
      }
    }
    // Tested only after draining, because marking the end releases the last blocks.
    if (n == 0) break;
  }
  DrainPages(stream, out, true);

  // Torn down in the reverse order of setup: the block refers to the dsp state, and that refers to
  // `info`.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

VorbisTrack SineTrack(double hertz, double seconds, int channels, int rate, double amplitude, double rightPhase) {
  VorbisTrack track;
  track.rate = rate;
  const size_t frames = static_cast<size_t>(seconds * rate);
  track.channels.assign(channels, std::vector<float>(frames));
  for (int c = 0; c < channels; ++c) {
    // Only channel 1 is turned; a third or later channel keeps phase 0.
    const double phase = c == 1 ? rightPhase : 0.0;
    for (size_t i = 0; i < frames; ++i)
      track.channels[c][i] =
          static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate + phase));
  }
  return track;
}

}  // namespace musicgen
