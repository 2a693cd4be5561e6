// The abstract byte stream every loader and saver reads and writes through; values are little-endian.
#pragma once

#include <type_traits>

#include "core/intMath.h"
#include "platform/types.h"

class Stream
{
public:
   enum Status
   {
      StreamOk           = 0,
      StreamIOError      = 1,
      StreamEOS          = 2,
      StreamIllegalCall  = 3,
      StreamClosed       = 4,
      StreamUnknownError = 5,
   };

   enum Capability
   {
      StreamWrite    = BIT(0),
      StreamRead     = BIT(1),
      StreamPosition = BIT(2),
   };

   /// The longest string readString() delivers, without its terminator.
   static constexpr U32 MaxStringLength = 255;

   Stream() = default;
   virtual ~Stream() = default;

   Stream(const Stream&) = delete;
   Stream& operator=(const Stream&) = delete;

   Status getStatus() const { return mStatus; }
   static const char* getStatusString(Status status);

   /// True when any of the given capability bits is offered.
   virtual bool hasCapability(U32 capabilities) const = 0;
   virtual U32 getPosition() const = 0;
   virtual bool setPosition(U32 position) = 0;
   virtual U32 getStreamSize() = 0;

   /// Raw bytes, in the order they lie on the stream.
   bool read(U32 size, void* dst) { return _read(size, dst); }
   bool write(U32 size, const void* src) { return _write(size, src); }

   // Scalars: little-endian whatever the host; on failure the value is left untouched.
   bool read(U8* value) { return readScalar(value); }
   bool read(S8* value) { return readScalar(value); }
   bool read(U16* value) { return readScalar(value); }
   bool read(S16* value) { return readScalar(value); }
   bool read(U32* value) { return readScalar(value); }
   bool read(S32* value) { return readScalar(value); }
   bool read(U64* value) { return readScalar(value); }
   bool read(S64* value) { return readScalar(value); }
   bool read(F32* value) { return readScalar(value); }
   bool read(F64* value) { return readScalar(value); }
   /// One byte, non-zero is true.
   bool read(bool* value);

   bool write(U8 value) { return writeScalar(value); }
   bool write(S8 value) { return writeScalar(value); }
   bool write(U16 value) { return writeScalar(value); }
   bool write(S16 value) { return writeScalar(value); }
   bool write(U32 value) { return writeScalar(value); }
   bool write(S32 value) { return writeScalar(value); }
   bool write(U64 value) { return writeScalar(value); }
   bool write(S64 value) { return writeScalar(value); }
   bool write(F32 value) { return writeScalar(value); }
   bool write(F64 value) { return writeScalar(value); }
   bool write(bool value) { return writeScalar(U8(value ? 1 : 0)); }

   /// Colours: four bytes red, green, blue, alpha. A float colour's channels (expected in [0, 1])
   /// become trunc(c * 255 + 0.5) and come back as byte / 255. Written as templates so that the
   /// colour types can live above this layer; the result is true when any byte went through.
   template <class Color>
      requires requires(Color c) { c.red; c.green; c.blue; c.alpha; }
   bool write(const Color& color);
   template <class Color>
      requires requires(Color c) { c.red; c.green; c.blue; c.alpha; }
   bool read(Color* color);

   /// A length byte, then the characters; the length is cut to maxLength (and to 255).
   /// A null string is written as length 0.
   virtual void writeString(const char* string, S32 maxLength = MaxStringLength);
   /// Reads a string written by writeString into `buffer` (at least 256 bytes) and terminates it;
   /// on failure `buffer` holds an empty string.
   virtual void readString(char buffer[256]);
   /// readString, then the text interned in the string table.
   StringTableEntry readSTString(bool caseSensitive = false);

   /// A U32 length cut to maxStringLength, then the characters.
   void writeLongString(U32 maxStringLength, const char* string);
   /// `buffer` holds maxStringLength + 1 bytes. A stored length above maxStringLength sets
   /// StreamIOError and reads nothing more; `buffer` then holds an empty string.
   void readLongString(U32 maxStringLength, char* buffer);

   /// The text, then "\r\n".
   void writeLine(const char* text);
   /// One line without its "\r\n" (carriage returns are dropped anywhere); a line longer than
   /// bufferSize - 1 characters is cut there and its rest stays on the stream.
   void readLine(char* buffer, U32 bufferSize);

protected:
   virtual bool _read(U32 size, void* dst) = 0;
   virtual bool _write(U32 size, const void* src) = 0;

   void setStatus(Status status) { mStatus = status; }

private:
   template <class T> bool readScalar(T* value);
   template <class T> bool writeScalar(T value);

   Status mStatus = StreamClosed;
};

//------------------------------------------------------------------------------

template <class T> bool Stream::readScalar(T* value)
{
   static_assert(std::is_arithmetic_v<T>);
   U8 bytes[sizeof(T)];
   if (!_read(sizeof(T), bytes))
      return false;
   typedef std::conditional_t<sizeof(T) == 1, U8,
           std::conditional_t<sizeof(T) == 2, U16,
           std::conditional_t<sizeof(T) == 4, U32, U64>>> Bits;
   Bits bits = 0;
   for (U32 i = 0; i < sizeof(T); i++)
      bits |= Bits(bytes[i]) << (8 * i);
   *value = __builtin_bit_cast(T, bits);
   return true;
}

template <class T> bool Stream::writeScalar(T value)
{
   static_assert(std::is_arithmetic_v<T>);
   typedef std::conditional_t<sizeof(T) == 1, U8,
           std::conditional_t<sizeof(T) == 2, U16,
           std::conditional_t<sizeof(T) == 4, U32, U64>>> Bits;
   Bits bits = __builtin_bit_cast(Bits, value);
   U8 bytes[sizeof(T)];
   for (U32 i = 0; i < sizeof(T); i++)
      bytes[i] = U8(bits >> (8 * i));
   return _write(sizeof(T), bytes);
}

template <class Color>
   requires requires(Color c) { c.red; c.green; c.blue; c.alpha; }
bool Stream::write(const Color& color)
{
   U8 bytes[4];
   if constexpr (std::is_floating_point_v<std::remove_cvref_t<decltype(color.red)>>)
   {
      // trunc(c * 255 + 0.5)'s low byte.
      auto byte = [](F32 c) { return U8(truncatedBits(c * 255.0f + 0.5f)); };
      bytes[0] = byte(color.red);
      bytes[1] = byte(color.green);
      bytes[2] = byte(color.blue);
      bytes[3] = byte(color.alpha);
   }
   else
   {
      bytes[0] = U8(color.red);
      bytes[1] = U8(color.green);
      bytes[2] = U8(color.blue);
      bytes[3] = U8(color.alpha);
   }
   bool any = false;
   for (U8 b : bytes)
      any |= write(b);
   return any;
}

template <class Color>
   requires requires(Color c) { c.red; c.green; c.blue; c.alpha; }
bool Stream::read(Color* color)
{
   U8 bytes[4] = {0, 0, 0, 0};
   bool any = false;
   for (U8& b : bytes)
      any |= read(&b);
   typedef std::remove_cvref_t<decltype(color->red)> Channel;
   if constexpr (std::is_floating_point_v<Channel>)
   {
      const F32 scale = 0.003921569f;
      color->red = Channel(bytes[0] * scale);
      color->green = Channel(bytes[1] * scale);
      color->blue = Channel(bytes[2] * scale);
      color->alpha = Channel(bytes[3] * scale);
   }
   else
   {
      color->red = Channel(bytes[0]);
      color->green = Channel(bytes[1]);
      color->blue = Channel(bytes[2]);
      color->alpha = Channel(bytes[3]);
   }
   return any;
}
