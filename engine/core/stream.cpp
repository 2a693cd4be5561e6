// String forms of the stream base:
//
//   string       U8 length (0..255), then `length` characters, no terminator
//   long string  U32 length (little-endian), then `length` characters, no terminator
//   line         the characters, then "\r\n"

#include "core/stream.h"

#include <cstring>

#include "core/stringTable.h"

const char* Stream::getStatusString(Status status)
{
   switch (status)
   {
      case StreamOk:           return "StreamOk";
      case StreamIOError:      return "StreamIOError";
      case StreamEOS:          return "StreamEOS";
      case StreamIllegalCall:  return "StreamIllegalCall";
      case StreamClosed:       return "StreamClosed";
      case StreamUnknownError: return "StreamUnknownError";
   }
   return "Invalid Stream::Status";
}

bool Stream::read(bool* value)
{
   U8 byte;
   if (!read(&byte))
      return false;
   *value = byte != 0;
   return true;
}

void Stream::writeString(const char* string, S32 maxLength)
{
   S32 length = string ? S32(std::strlen(string)) : 0;
   if (length > maxLength)
      length = maxLength;
   // The length must fit its byte: a wrapped length byte would misread every character after it.
   if (length > S32(MaxStringLength))
      length = MaxStringLength;
   if (length < 0)
      length = 0;
   write(U8(length));
   if (length > 0)
      write(U32(length), string);
}

void Stream::readString(char buffer[256])
{
   U8 length;
   if (!read(&length))
   {
      buffer[0] = 0;
      return;
   }
   if (!read(U32(length), buffer))
   {
      buffer[0] = 0;
      return;
   }
   buffer[length] = 0;
}

StringTableEntry Stream::readSTString(bool caseSensitive)
{
   char buffer[256];
   readString(buffer);
   return gStringTable->insert(buffer, caseSensitive);
}

void Stream::writeLongString(U32 maxStringLength, const char* string)
{
   U32 length = string ? U32(std::strlen(string)) : 0;
   if (length > maxStringLength)
      length = maxStringLength;
   write(length);
   if (length > 0)
      write(length, string);
}

void Stream::readLongString(U32 maxStringLength, char* buffer)
{
   buffer[0] = 0;
   U32 length;
   if (!read(&length))
      return;
   if (length > maxStringLength)
   {
      setStatus(StreamIOError);
      return;
   }
   if (!read(length, buffer))
   {
      buffer[0] = 0;
      return;
   }
   buffer[length] = 0;
}

void Stream::writeLine(const char* text)
{
   if (text)
      write(U32(std::strlen(text)), text);
   write(U32(2), "\r\n");
}

void Stream::readLine(char* buffer, U32 bufferSize)
{
   if (bufferSize == 0)
      return;

   U32 count = 0;
   const U32 last = bufferSize - 1;
   while (count < last)
   {
      if (getStatus() == StreamEOS)
         break;
      U8 ch;
      if (!read(&ch))
         break;
      if (ch == '\r')
         continue;
      if (ch == '\n')
      {
         buffer[count] = 0;
         return;
      }
      buffer[count++] = char(ch);
   }
   buffer[count] = 0;
   if (count < last)
      return;

   // The buffer is full. A line that fits exactly still owns its line end, which is consumed here;
   // any other character goes back so that the rest of the line is not lost.
   for (;;)
   {
      if (getStatus() == StreamEOS)
         return;
      const U32 position = getPosition();
      U8 ch;
      if (!read(&ch))
         return;
      if (ch == '\r')
         continue;
      if (ch != '\n' && hasCapability(StreamPosition))
         setPosition(position);
      return;
   }
}
