// Ogg Vorbis decoding through libvorbisfile, reading from one of the engine's streams.
#pragma once

#include <vorbis/vorbisfile.h>

#include "platform/types.h"

class Stream;

/// One open Vorbis file over a Stream that the caller keeps open while this is open.
class VorbisFile
{
public:
   VorbisFile() = default;
   ~VorbisFile() { close(); }
   VorbisFile(const VorbisFile&) = delete;
   VorbisFile& operator=(const VorbisFile&) = delete;

   /// False when the stream is not a Vorbis file or claims no sample rate or channel.
   bool open(Stream* stream);
   void close();
   bool isOpen() const { return mOpen; }

   S32 getChannels() const { return mChannels; }
   S32 getRate() const { return mRate; }
   /// Total sample frames of every logical stream, -1 when unknown.
   S64 getTotalFrames();
   F64 getTimeTotal();
   F64 getTimeTell();
   bool seekToStart();

   /// Decodes 16-bit little-endian samples at the file's own channel count: bytes decoded, 0 at the
   /// end, OV_HOLE for a gap in the data (retry), another negative value on an error.
   long read(char* buffer, S32 bytes);
   /// Decodes and, beyond two channels, mixes down to stereo: the bytes of stereo (or mono)
   /// output. `bytes` is at least 4096.
   long readMixed(char* buffer, S32 bytes);
   /// The channel count readMixed delivers: 1 or 2.
   S32 getOutputChannels() const { return mChannels == 1 ? 1 : 2; }

private:
   OggVorbis_File mFile;
   bool mOpen = false;
   S32 mChannels = 0;
   S32 mRate = 0;
   S32 mSection = 0;
};
