#include "audio/ogg_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "audio/music_source.h"
#include "engine/core/console.h"
#include "platform/sound/types.h"

static_assert(std::endian::native == std::endian::little, "samples are copied as the host stores them");

int16_t OggPcmSample(float sample) {
  const double s = sample * 32767.0;
  // Clamped before the cast, which has no result outside int16's range; not
  // a number fails every comparison and becomes 0.
  const double clamped = s >= 32767.0 ? 32767.0 : s <= -32767.0 ? -32767.0 : s == s ? s : 0.0;
  return static_cast<int16_t>(clamped);
}

OGG_Stream::OGG_Stream(CMusicSource* source) : m_pSource(source) { Open(); }

OGG_Stream::~OGG_Stream() { Close(); }

bool OGG_Stream::IsEndOfStream() { return m_bEndOfStream; }

bool OGG_Stream::Rewind() {
  Close();
  Open();
  Seek(0);
  return true;
}

bool OGG_Stream::Seek(int offset) {
  m_pSource->Seek(offset + m_nDataStart);
  m_bEndOfStream = 0;
  return false;
}

int OGG_Stream::GetSampleRate() { return static_cast<int>(m_Info.rate); }

int OGG_Stream::ReadPiece() {
  char* buffer = ogg_sync_buffer(&m_SyncState, CMusicSource::kPieceBytes);
  if (!buffer) return 0;
  const int bytes = m_pSource->Read(reinterpret_cast<uint8_t*>(buffer));
  ogg_sync_wrote(&m_SyncState, bytes);
  return bytes;
}

void OGG_Stream::Open() {
  if (m_bOpen) return;
  // A stream whose opening stopped keeps nothing of it: no channels, and
  // no half-made decoder that reading would run on.
  if (!OpenDecoder()) ClearDecoder();
}

bool OGG_Stream::OpenDecoder() {
  m_pSource->Seek(0);
  ogg_sync_init(&m_SyncState);
  ReadPiece();
  if (ogg_sync_pageout(&m_SyncState, &m_Page) != 1) return false;  // no Ogg data
  ogg_stream_init(&m_StreamState, ogg_page_serialno(&m_Page));
  vorbis_info_init(&m_Info);
  vorbis_comment_init(&m_Comment);
  ogg_stream_pagein(&m_StreamState, &m_Page);
  if (ogg_stream_packetout(&m_StreamState, &m_Packet) != 1) return false;
  if (vorbis_synthesis_headerin(&m_Info, &m_Comment, &m_Packet) < 0) return false;  // not Vorbis
  // The header's rate is any 32-bit number; one the sound buffers cannot
  // play would reach the caller as a negative int and a refused ring.
  if (m_Info.rate < sound::DSBFREQUENCY_MIN || m_Info.rate > sound::DSBFREQUENCY_MAX) {
    Console.Printf("OGG_Stream::Open: sample rate %ld Hz cannot be played", m_Info.rate);
    return false;
  }

  int headers = 0;
  while (headers < 2) {
    while (headers < 2 && ogg_sync_pageout(&m_SyncState, &m_Page) == 1) {
      ogg_stream_pagein(&m_StreamState, &m_Page);
      while (headers < 2) {
        const int taken = ogg_stream_packetout(&m_StreamState, &m_Packet);
        if (taken == 0) break;
        // A refused header counts as corrupt too: the decoder would be set
        // up without its comment or codebooks.
        if (taken < 0 || vorbis_synthesis_headerin(&m_Info, &m_Comment, &m_Packet) < 0) return false;
        ++headers;
      }
    }
    if (ReadPiece() == 0 && headers < 2) return false;
  }
  if (vorbis_synthesis_init(&m_DspState, &m_Info) != 0) return false;
  vorbis_block_init(&m_DspState, &m_Block);
  m_nDataStart = m_pSource->Tell();
  m_bOpen = 1;
  return true;
}

void OGG_Stream::ClearDecoder() {
  ogg_stream_clear(&m_StreamState);
  vorbis_block_clear(&m_Block);
  vorbis_dsp_clear(&m_DspState);
  vorbis_comment_clear(&m_Comment);
  vorbis_info_clear(&m_Info);
  ogg_sync_clear(&m_SyncState);
}

void OGG_Stream::Close() {
  if (m_bOpen) {
    m_bEndOfStream = 0;
    m_bOpen = 0;
    ClearDecoder();
  }
  Seek(0);
}

void OGG_Stream::DecodeNextPacket() {
  // A closed stream has no decoder; reading its source would fill a sync
  // layer that the next opening drops.
  if (m_bEndOfStream || !m_bOpen) return;
  while (ogg_stream_packetout(&m_StreamState, &m_Packet) != 1) {
    const int page = ogg_sync_pageout(&m_SyncState, &m_Page);
    if (page < 0) continue;  // a gap in the data: look on
    if (page > 0) {
      ogg_stream_pagein(&m_StreamState, &m_Page);  // another stream's page is refused
      continue;
    }
    if (ReadPiece() == 0) {
      m_bEndOfStream = 1;
      return;
    }
  }
  if (vorbis_synthesis(&m_Block, &m_Packet) == 0) vorbis_synthesis_blockin(&m_DspState, &m_Block);
}

int OGG_Stream::Read(int16_t* destination, int bytes) {
  const int channels = GetChannels();
  // A closed stream has no decoder to read, and no frame size to divide by.
  if (!m_bOpen || channels <= 0 || bytes <= 0) return 0;
  const int frames = bytes / (channels * 2);
  int remaining = frames;
  if (m_bEndOfStream) return 0;
  auto* out = reinterpret_cast<uint8_t*>(destination);
  while (remaining > 0) {
    float** pcm = nullptr;
    const int available = vorbis_synthesis_pcmout(&m_DspState, &pcm);
    if (available <= 0) {
      DecodeNextPacket();
    } else {
      const int n = std::min(remaining, available);
      // Channel by channel, each read in order and written interleaved.
      for (int c = 0; c < channels; ++c) {
        const float* in = pcm[c];
        uint8_t* at = out + 2 * c;
        for (int i = 0; i < n; ++i, at += 2 * channels) {
          const int16_t sample = OggPcmSample(in[i]);
          std::memcpy(at, &sample, 2);  // little-endian, as the host
        }
      }
      out += 2 * channels * n;
      vorbis_synthesis_read(&m_DspState, n);
      remaining -= n;
    }
    if (m_bEndOfStream) break;
  }
  return (frames - remaining) * channels * 2;
}
