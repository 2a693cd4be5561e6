// HTTPObject: the request, the response phases, chunked bodies and the script methods.
//
// Request (the target escaped, at most 8189 characters):
//
//   GET <path>[?<query>] HTTP/1.1\r\n            POST <path>[?<query>] HTTP/1.1\r\n
//   Host: <host>[:<port>]\r\n                     Host: <host>[:<port>]\r\n
//   Connection: close\r\n                         Connection: close\r\n
//   \r\n                                          Content-Type: application/x-www-form-urlencoded\r\n
//                                                 Content-Length: <n>\r\n
//                                                 \r\n
//                                                 <post data>
//
// Response: a status line, header lines up to an empty line, then the body: lines until the server
// closes, or chunks ("<hex size>[;ext]\r\n", the bytes, "\r\n"), ended by a chunk of size 0.
#include "sim/httpObject.h"

#include <cstring>

#include "console/core/console.h"
#include "console/objects/simEvents.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(HTTPObject);

namespace
{
   bool mustEscape(U8 c)
   {
      return c <= 32 || c >= 128 || strchr("\"#$%&'+-_~", c) != nullptr;
   }

   /// The answer to an address that cannot stand in the request, at the next sim step, as a
   /// look-up's answer would come.
   class HostRefusedEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override { static_cast<TCPObject*>(object)->onDNSFailed(); }
   };
}

HTTPObject::HTTPObject()
   : mReadPhase(ParsingStatusLine), mChunked(false), mChunkLeft(0), mHasQuery(false), mIsPost(false), mHeaderLines(0),
     mReceived(0), mHostRefusedEvent(0)
{
}

//--- helpers -----------------------------------------------------------------------------------------

U32 HTTPObject::escape(const char* text, char* out, U32 size)
{
   static const char digits[] = "0123456789ABCDEF";
   AssertFatal(size > 0, "HTTPObject::escape - no room for the terminator");
   U32 length = 0;
   for (const U8* walk = reinterpret_cast<const U8*>(text); *walk; walk++)
   {
      const U8 c = *walk;
      if (mustEscape(c))
      {
         if (length + 3 >= size)
            break;
         out[length++] = '%';
         out[length++] = digits[c >> 4];
         out[length++] = digits[c & 15];
      }
      else
      {
         if (length + 1 >= size)
            break;
         out[length++] = char(c);
      }
   }
   out[length] = '\0';
   return length;
}

bool HTTPObject::parseChunkSize(const char* line, U32* size)
{
   U64 value = 0;
   for (const char* walk = line; Str::isAlnum(*walk); walk++)
   {
      const char c = *walk;
      const U32 digit = Str::isDigit(c) ? U32(c - '0') : U32(c >= 'a' ? c - 'a' : c - 'A') + 10;
      value = value * 16 + digit;
      if (value > MaxChunkSize)
         return false;
   }
   *size = U32(value);
   return true;
}

bool HTTPObject::hostHeader(const char* address, std::string* host)
{
   if (Str::compareNNoCase(address, "ip:", 3) == 0)
      address += 3;
   for (const char* walk = address; *walk; walk++)
      if (U8(*walk) <= 32 || *walk == 127)
         return false;
   host->assign(address);
   const size_t colon = host->find(':');
   if (colon != std::string::npos && host->compare(colon + 1, std::string::npos, "80") == 0)
      host->erase(colon);
   return !host->empty() && (*host)[0] != ':';
}

//--- the request -------------------------------------------------------------------------------------

void HTTPObject::clearRequest()
{
   mHost.clear();
   mPath.clear();
   mQuery.clear();
   mPostData.clear();
   mHasQuery = false;
   mIsPost = false;
}

void HTTPObject::start(const char* address, const char* path, const char* query)
{
   clearRequest();
   if (mHostRefusedEvent)
      Sim::cancelEvent(mHostRefusedEvent);
   mHostRefusedEvent = 0;
   if (!hostHeader(address, &mHost))
   {
      // A blank or control character would let the address write headers of its own (Host header
      // injection): nothing connects, and the script hears of it as of a host that is not found.
      disconnect();
      mHost.clear();
      if (isProperlyAdded())
         mHostRefusedEvent = Sim::postEvent(this, new HostRefusedEvent, Sim::getCurrentTime());
      return;
   }
   mPath = path;
   mHasQuery = query != nullptr;
   if (query)
      mQuery = query;
   connect(address);
}

void HTTPObject::get(const char* address, const char* path, const char* query)
{
   start(address, path, query);
}

void HTTPObject::post(const char* address, const char* path, const char* query, const char* data)
{
   start(address, path, query && *query ? query : nullptr);
   mIsPost = true;
   mPostData = data;
}

void HTTPObject::onConnected()
{
   Parent::onConnected();
   if (isRemoved() || mSocketTag == InvalidSocket)
      return;

   std::string target = mPath;
   if (mHasQuery)
      target += "?" + mQuery;
   char escaped[MaxTargetLength + 1];
   escape(target.c_str(), escaped, sizeof(escaped));

   // Kept from earlier rounds, each against a fault: a post that sends its data (a GET in its place
   // reports a post that never happened), the Host header with a port other than 80 (without it a
   // server on that port is asked for another site), and "Connection: close" (an HTTP/1.1 server
   // keeps the connection, and a body that is not chunked would never end).
   std::string request = mIsPost ? "POST " : "GET ";
   request += escaped;
   request += " HTTP/1.1\r\nHost: " + mHost + "\r\nConnection: close\r\n";
   if (mIsPost)
   {
      char length[64];
      Str::format(length, sizeof(length), "Content-Length: %u\r\n", U32(mPostData.size()));
      request += "Content-Type: application/x-www-form-urlencoded\r\n";
      request += length;
   }
   request += "\r\n";
   if (mIsPost)
      request += mPostData;

   mReadPhase = ParsingStatusLine;
   mChunked = false;
   mChunkLeft = 0;
   mHeaderLines = 0;
   mReceived = 0;
   mSavedLine.clear();
   send(reinterpret_cast<const U8*>(request.data()), U32(request.size()));
}

void HTTPObject::onConnectFailed()
{
   clearRequest();
   Parent::onConnectFailed();
}

void HTTPObject::onDisconnect()
{
   clearRequest();
   // A partial header or chunk-size line is no body line (read as a chunk size it could refuse the
   // response inside its own disconnect, calling the script's onDisconnect twice).
   if (mReadPhase < ProcessingBody)
      mLineBuffer.clear();
   Parent::onDisconnect();
}

//--- the response ------------------------------------------------------------------------------------

void HTTPObject::onLine(const char* line)
{
   switch (mReadPhase)
   {
      case ParsingStatusLine:
         mReadPhase = ParsingHeader;
         break;

      case ParsingHeader:
         if (!*line)
         {
            mReadPhase = mChunked ? ParsingChunkHeader : ProcessingBody;
            break;
         }
         if (++mHeaderLines > MaxHeaderLines)
         {
            refuse("the response has too many header lines");
            return;
         }
         if (Str::compareNoCase(line, "transfer-encoding: chunked") == 0)
            mChunked = true;
         break;

      case ParsingChunkHeader:
      {
         if (!*line)
            break;
         U32 size = 0;
         if (!parseChunkSize(line, &size))
         {
            refuse("bad chunk size in the response");
            return;
         }
         mLineBuffer.swap(mSavedLine);
         mSavedLine.clear();
         if (size > 0)
         {
            mReadPhase = ProcessingBody;
            mChunkLeft = size;
         }
         else
         {
            mReadPhase = ProcessingDone;
            if (hasPendingLine())
            {
               std::string last(mLineBuffer.begin(), mLineBuffer.end());
               mLineBuffer.clear();
               Parent::onLine(last.c_str());
            }
         }
         break;
      }

      default:
         Parent::onLine(line);
         break;
   }
}

U32 HTTPObject::receiveBodyBytes(const U8* bytes, U32 count)
{
   return splitLine(bytes, count);
}

U32 HTTPObject::receiveBytes(const U8* bytes, U32 count)
{
   if (count > MaxResponseSize - getMin(mReceived, U32(MaxResponseSize)))
   {
      refuse("the response is longer than the limit");
      return count;
   }

   U32 used;
   if (mReadPhase == ProcessingBody && mChunked && count >= mChunkLeft)
   {
      used = receiveBodyBytes(bytes, mChunkLeft);
      mChunkLeft -= getMin(used, mChunkLeft);
      if (mChunkLeft == 0 && mReadPhase == ProcessingBody)
      {
         // The line after the data ends the chunk; a line the chunk left open waits for the next one.
         mSavedLine.swap(mLineBuffer);
         mLineBuffer.clear();
         mReadPhase = ParsingChunkHeader;
      }
   }
   else if (mReadPhase == ProcessingBody)
   {
      used = receiveBodyBytes(bytes, count);
      mChunkLeft -= getMin(used, mChunkLeft);
   }
   else if (mReadPhase == ProcessingDone)
      used = count;
   else
      used = splitLine(bytes, count);

   mReceived += getMin(used, count);
   return used;
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(HTTPObject, get, void, 4, 5, "(TransportAddress addr, string requirstURI, string query=NULL)")
{
   object->get(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
}

ConsoleMethod(HTTPObject, post, void, 6, 6, "(TransportAddress addr, string requestURI, string query, string post)")
{
   object->post(argv[2], argv[3], argv[4], argv[5]);
}
