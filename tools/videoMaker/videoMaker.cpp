// The video maker: colour bars through libtheora's encoder and a sine through libvorbis's, muxed
// into one Ogg file with the two beginning-of-stream pages first and the data pages in time order.
#include "videoMaker.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

namespace
{
   // Indexed by bar number in RGB order, with each channel either 16 or 235. make() indexes this
   // table directly, so the bar number must stay in 0..7 there.
   const unsigned char kBars[8][3] = { { 235, 235, 235 }, { 235, 235, 16 }, { 16, 235, 235 }, { 16, 235, 16 },
                                       { 235, 16, 235 },  { 235, 16, 16 },  { 16, 16, 235 },  { 16, 16, 16 } };

   void appendPage(std::string& out, const ogg_page& page)
   {
      out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
      out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
   }

   // Flushing forces out a page even when it is only partly full, so whatever the stream has
   // queued ends up in the file before anything appended later.
   void flushAll(std::string& out, ogg_stream_state& stream)
   {
      ogg_page page;
      while (ogg_stream_flush(&stream, &page) > 0)
         appendPage(out, page);
   }

   unsigned char clampByte(double v)
   {
      return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
   }

   // One use per file: begin() fills the header packets, the caller queues them, then
   // encodeUntil() runs with rising sample counts and a final call with `last` set.
   struct VorbisEncoder
   {
      vorbis_info info;
      vorbis_comment comment;
      vorbis_dsp_state dsp;
      vorbis_block block;
      ogg_stream_state stream;
      // Counts samples per channel, not per buffer value; written never passes total.
      long written = 0;
      long total = 0;
      bool open = false;

      bool begin(const VideoMaker::Options& o, ogg_packet headers[3])
      {
         vorbis_info_init(&info);
         if (vorbis_encode_init_vbr(&info, o.channels, o.sampleRate, 0.1f) != 0)
            return false;
         vorbis_comment_init(&comment);
         vorbis_analysis_init(&dsp, &info);
         vorbis_block_init(&dsp, &block);
         // The serial number has to differ from the video stream's, because a reader tells the two
         // multiplexed streams apart by it.
         ogg_stream_init(&stream, 0x5eed);
         open = true;
         total = long(o.audioSeconds * o.sampleRate);
         return vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]) == 0;
      }

      /// Encodes samples up to `until` (a sample count) and writes the pages that are complete.
      void encodeUntil(const VideoMaker::Options& o, long until, std::string& out, bool last)
      {
         // A video that outlasts the sound asks for more samples than exist; the clamp turns those
         // calls into no-ops.
         until = until > total ? total : until;
         while (written < until)
         {
            const long count = until - written > 1024 ? 1024 : until - written;
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (long i = 0; i < count; i++)
            {
               // Time comes from the absolute sample index, so the sine carries on unbroken from
               // one 1024-sample chunk to the next.
               const double t = double(written + i) / o.sampleRate;
               // With 2 seconds of sound and an end tone of 0.5 seconds, samples from t = 1.5 on
               // use endToneHz.
               const double hz = o.endToneHz > 0.0 && t >= o.audioSeconds - o.endToneSeconds ? o.endToneHz : o.toneHz;
               const float value = float(o.toneLevel * std::sin(2.0 * M_PI * hz * t));
               for (int c = 0; c < o.channels; c++)
                  buffer[c][i] = value;
            }
            vorbis_analysis_wrote(&dsp, int(count));
            written += count;
            drain(out);
         }
         if (last)
         {
            // A count of zero tells libvorbis that the input is over, so it releases the samples
            // it still holds and marks the last packet as the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);
            drain(out);
            flushAll(out, stream);
         }
      }

      void drain(std::string& out)
      {
         ogg_packet packet;
         // libvorbis holds samples back until it has enough for a block, so one chunk may yield no
         // block or several.
         while (vorbis_analysis_blockout(&dsp, &block) == 1)
         {
            // The packet argument is null because packets come from the bitrate calls below
            // instead.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
               ogg_stream_packetin(&stream, &packet);
         }
         ogg_page page;
         // Unlike flushAll(), this takes a page only once libogg considers it full; the remainder
         // waits in the stream for a later call.
         while (ogg_stream_pageout(&stream, &page) > 0)
            appendPage(out, page);
      }

      ~VorbisEncoder()
      {
         if (!open)
            return;
         ogg_stream_clear(&stream);
         vorbis_block_clear(&block);
         vorbis_dsp_clear(&dsp);
         vorbis_comment_clear(&comment);
         vorbis_info_clear(&info);
      }
   };
}

void VideoMaker::barColour(int bar, unsigned char rgb[3])
{
   std::memcpy(rgb, kBars[bar & 7], 3);
}

int VideoMaker::barAt(int x, int width)
{
   // At width 64 each bar is 8 columns, and x = 63 gives 504 / 64 = 7. x must be below width,
   // since x = width would give 8.
   return x * 8 / width;
}

std::string VideoMaker::make(const Options& o)
{
   std::string out;
   const bool audio = o.audioSeconds > 0.0;

   th_info info;
   th_info_init(&info);
   // Theora codes frames in multiples of 16, so a width of 60 becomes 64; pic_width and pic_height
   // keep the size to be shown.
   info.frame_width = unsigned((o.width + 15) & ~15);
   info.frame_height = unsigned((o.height + 15) & ~15);
   info.pic_width = unsigned(o.width);
   info.pic_height = unsigned(o.height);
   info.pic_x = 0;
   info.pic_y = 0;
   info.fps_numerator = unsigned(o.fps);
   info.fps_denominator = 1;
   info.aspect_numerator = 1;
   info.aspect_denominator = 1;
   info.colorspace = TH_CS_UNSPECIFIED;
   info.pixel_fmt = TH_PF_420;
   info.quality = 48;
   // Six bits of the granule position count the frames since the last keyframe.
   info.keyframe_granule_shift = 6;
   th_enc_ctx* encoder = o.noVideo ? nullptr : th_encode_alloc(&info);
   if (!o.noVideo && !encoder)
      return {};

   ogg_stream_state video;
   ogg_stream_init(&video, 0x7ead);
   th_comment comment;
   th_comment_init(&comment);
   // Lowercase letters can't form the "OggS" mark that starts a page.
   for (int i = 0; i < o.leadingNoise; i++)
      out += char('a' + i % 26);

   VorbisEncoder vorbis;
   ogg_packet vorbisHeaders[3];
   if (audio && !vorbis.begin(o, vorbisHeaders))
   {
      th_encode_free(encoder);
      return {};
   }

   // The beginning-of-stream pages first, each holding only its identification header, then the
   // other headers.
   ogg_packet packet;
   bool first = true;
   while (encoder && th_encode_flushheader(encoder, &comment, &packet) > 0)
   {
      ogg_stream_packetin(&video, &packet);
      if (first)
         flushAll(out, video);
      first = false;
   }
   if (audio)
   {
      ogg_stream_packetin(&vorbis.stream, &vorbisHeaders[0]);
      flushAll(out, vorbis.stream);
   }
   flushAll(out, video);
   if (audio)
   {
      ogg_stream_packetin(&vorbis.stream, &vorbisHeaders[1]);
      ogg_stream_packetin(&vorbis.stream, &vorbisHeaders[2]);
      // Flushing here makes the first sound data start on a fresh page, as Vorbis in Ogg requires.
      flushAll(out, vorbis.stream);
   }

   // One picture of bars, encoded for every frame.
   const int chromaW = int(info.frame_width) / 2, chromaH = int(info.frame_height) / 2;
   std::vector<unsigned char> y(info.frame_width * info.frame_height), u(size_t(chromaW * chromaH)),
      v(size_t(chromaW * chromaH));
   for (int row = 0; row < int(info.frame_height); row++)
      for (int col = 0; col < int(info.frame_width); col++)
      {
         // Padding columns repeat the last bar, which keeps the index within the table and avoids
         // a false edge beside the visible picture.
         const unsigned char* c = kBars[barAt(col < o.width ? col : o.width - 1, o.width)];
         const double r = c[0], g = c[1], b = c[2];
         // The weights scale full-range RGB to video-range luma: a white bar of 235 gives 16 +
         // 201.8, stored as 218. The chroma weights each sum to zero, so greys land on 128.
         y[size_t(row) * info.frame_width + size_t(col)] =
            clampByte(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256);
         // 4:2:0 keeps one chroma sample per 2x2 block, taken here from its top-left pixel.
         if (!(row & 1) && !(col & 1))
         {
            const size_t at = size_t(row / 2) * size_t(chromaW) + size_t(col / 2);
            u[at] = clampByte(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256);
            v[at] = clampByte(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256);
         }
      }
   th_ycbcr_buffer picture;
   // The planes point into the vectors, which must therefore outlive the encoding loop.
   picture[0] = { int(info.frame_width), int(info.frame_height), int(info.frame_width), y.data() };
   picture[1] = { chromaW, chromaH, chromaW, u.data() };
   picture[2] = { chromaW, chromaH, chromaW, v.data() };

   const int frames = encoder ? o.frames : 0;
   for (int f = 0; f < frames; f++)
   {
      if (th_encode_ycbcr_in(encoder, picture) != 0)
         break;
      // The flag on the last frame lets the encoder mark the end of the video stream.
      while (th_encode_packetout(encoder, f == frames - 1, &packet) > 0)
         ogg_stream_packetin(&video, &packet);
      flushAll(out, video);
      // Sound follows up to the end of the frame just written: at 10 fps and 22050 Hz, frame 0
      // asks for 2205 samples, encoded as 1024, 1024 and 157.
      if (audio)
         vorbis.encodeUntil(o, long(double(f + 1) / o.fps * o.sampleRate), out, false);
   }
   // Writes whatever sound extends past the video, or all of it when there is no video, and ends
   // the stream even if no samples remain.
   if (audio)
      vorbis.encodeUntil(o, vorbis.total, out, true);

   ogg_stream_clear(&video);
   th_comment_clear(&comment);
   th_info_clear(&info);
   if (encoder)
      th_encode_free(encoder);
   return out;
}

bool VideoMaker::write(const std::string& path, const Options& options)
{
   const std::string bytes = make(options);
   if (bytes.empty())
      return false;
   FILE* file = std::fopen(path.c_str(), "wb");
   if (!file)
      return false;
   const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
   // fclose() comes first so the file is closed after a short write too; its result counts because
   // buffered bytes may only fail to reach the disk then.
   return std::fclose(file) == 0 && ok;
}
