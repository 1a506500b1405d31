/*
 * Encodes a sine clip as Ogg Vorbis bytes with libvorbis and libogg. The three header packets come
 * first, and a comment or setup packet of a requested size replaces the encoder's own; a flush
 * puts the headers on pages ahead of any audio. The samples then go in chunks of at most 1024
 * frames, each finished block is paged out, and the loop stops at the page marked end of stream.
 * ChainedOggBytes joins such clips, giving each link its own serial number.
 */
#include "support/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A comment header holding one comment of `bytes` bytes: the type and name, no vendor, the count,
// the comment's length and its bytes, the framing bit.
std::vector<unsigned char> CommentPacket(size_t bytes) {
  std::vector<unsigned char> packet = {0x03, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 1, 0, 0, 0};
  // The comment's length is written as four little-endian bytes, low byte first: 300 bytes gives
  // 0x2C, 0x01, 0, 0.
  for (int i = 0; i < 4; ++i) packet.push_back(static_cast<unsigned char>(bytes >> (8 * i)));
  packet.resize(packet.size() + bytes, 'c');
  packet.push_back(1);
  return packet;
}

}  // namespace

std::vector<uint8_t> OggSineBytes(const OggSine& clip) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, clip.channels, clip.rate, 0.4f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, clip.serial);
  std::vector<uint8_t> out;
  auto putPage = [&](const ogg_page& og) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  // The replacement buffers must outlive ogg_stream_packetin below, because the packets only point
  // into them.
  std::vector<unsigned char> bigComment;
  if (clip.commentBytes > 0) {
    bigComment = CommentPacket(clip.commentBytes);
    comment.packet = bigComment.data();
    comment.bytes = static_cast<long>(bigComment.size());
  }
  std::vector<unsigned char> bigSetup;
  // Only a size above the encoder's setup packet changes it. The encoder's codebooks are copied
  // first and then padded with zeros, so the header still opens with a setup the decoder can read.
  if (clip.setupBytes > static_cast<size_t>(code.bytes)) {
    bigSetup.assign(code.packet, code.packet + code.bytes);
    bigSetup.resize(clip.setupBytes, 0);
    code.packet = bigSetup.data();
    code.bytes = static_cast<long>(bigSetup.size());
  }
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) putPage(og);
  // The buffers are released once the headers have been paged out.
  bigComment = {};
  bigSetup = {};
  // The total is counted in frames per channel: 44100 Hz for 1.0 s gives 44100 frames, that is 43
  // chunks of 1024 and a last one of 68.
  const long total = static_cast<long>(clip.rate * clip.seconds);
  long done = 0;
  bool eos = false;
  while (!eos) {
    const long n = std::min(1024L, total - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i) {
        // The phase follows the absolute frame index done + i, so the sine runs on without a jump
        // where one chunk meets the next.
        const float v = static_cast<float>(clip.amplitude * std::sin(2 * M_PI * clip.freq * (done + i) / clip.rate));
        for (int c = 0; c < clip.channels; ++c) buf[c][i] = v;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      // Writing zero frames tells the encoder that the input has ended, so it gives out its last
      // blocks and an end-of-stream packet.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          putPage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // After the end of the input, whatever remains is flushed, and the loop ends even if no page
    // carried the end-of-stream mark.
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        putPage(og);
        if (ogg_page_eos(&og)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<uint8_t> ChainedOggBytes(const std::vector<OggSine>& links) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < links.size(); ++i) {
    OggSine link = links[i];
    // The serial grows with the index, so three links of serial 1234 get 1234, 1235 and 1236.
    link.serial += static_cast<int>(i);
    const std::vector<uint8_t> bytes = OggSineBytes(link);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

std::vector<uint8_t> OggSineBytes(int rate, double seconds, double freq, double amplitude) {
  OggSine clip;
  clip.rate = rate;
  clip.seconds = seconds;
  clip.freq = freq;
  clip.amplitude = amplitude;
  return OggSineBytes(clip);
}
