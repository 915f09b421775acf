#pragma once
// An Ogg Vorbis decoder over a music file in memory, on libogg and
// libvorbis's low-level calls: the source is fed to the Ogg sync layer in
// pieces of 4096 bytes, pages and packets of the first logical stream are
// taken (so a chained file plays its first part only), packets are
// synthesised into floats and the floats turned into interleaved 16-bit
// samples here.
//
// A stream that cannot be opened (bytes that are not Ogg, an Ogg stream
// that is not Vorbis, a sample rate the sound buffers cannot play, headers
// that stop half-way, a decoder that cannot be set up) stays closed with 0
// channels; the caller refuses it. Not
// thread-safe: the music thread uses it under its semaphore.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>

class CMusicSource;

// The 16-bit sample of a decoded float: x 32767, truncated toward zero,
// clamped to -32767..32767 (not a number gives 0).
int16_t OggPcmSample(float sample);

class OGG_Stream {
 public:
  // Keeps the source (not owned; it must outlive the stream) and opens it.
  explicit OGG_Stream(CMusicSource* source);
  OGG_Stream(const OGG_Stream&) = delete;
  OGG_Stream& operator=(const OGG_Stream&) = delete;
  virtual ~OGG_Stream();

  // Set once the source and the sync layer have nothing more.
  virtual bool IsEndOfStream();
  // Told when the music stops; nothing to do.
  virtual void Stopped() {}
  // Close, open again and seek to the first sample; true.
  virtual bool Rewind();
  // The source to the byte offset after the headers (only 0 is used); clears
  // the end of stream; false.
  virtual bool Seek(int offset);
  // Decodes up to `bytes` (rounded down to whole frames) of interleaved
  // little-endian 16-bit samples; the bytes written, fewer at the end, 0 once
  // the end is reached (until Rewind) or when not open.
  virtual int Read(int16_t* destination, int bytes);
  virtual int GetSampleRate();  // 100..200000 when open, 0 when not
  int GetChannels() const { return m_Info.channels; }  // 0 when not open

  // Reads the three Vorbis headers from the source's start; nothing when
  // already open.
  void Open();
  // Frees the decoder and the sync layer; the source back to the data start.
  void Close();
  // Takes the next packet (reading pages and pieces as needed) into the
  // synthesis; at the source's end sets the end of stream instead.
  void DecodeNextPacket();

  uint8_t m_bOpen = 0;
  int32_t m_nDataStart = 0;  // the source's position when the opening finished
  CMusicSource* m_pSource;
  uint8_t m_bEndOfStream = 0;
  ogg_sync_state m_SyncState{};
  ogg_stream_state m_StreamState{};
  ogg_page m_Page{};
  ogg_packet m_Packet{};
  vorbis_info m_Info{};
  vorbis_comment m_Comment{};
  vorbis_dsp_state m_DspState{};
  vorbis_block m_Block{};

 private:
  // The opening's steps; false where it stops.
  bool OpenDecoder();
  // Clears every libogg and libvorbis state (each clear is safe on a state
  // that was never set up or is cleared already).
  void ClearDecoder();
  // The next piece of the source into the sync layer; the bytes read.
  int ReadPiece();
};
