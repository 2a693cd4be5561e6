// HTTPObject: a TCP object that sends one HTTP/1.1 request and delivers the response body line by line.
#pragma once

#include <string>

#include "sim/tcpObject.h"

/// The response is read in phases (status line, headers, chunk size, body, done); a chunked body
/// is decoded, so a line that spans two chunks arrives as one. The request asks the server to close
/// the connection after the response, which is how the object knows the body has ended when it is
/// not chunked.
///
/// The status line is not read. Limits: a response of more than MaxResponseSize bytes, more than
/// MaxHeaderLines header lines, or a chunk size that passes MaxChunkSize is
/// refused with a console error and the connection closes.
class HTTPObject : public TCPObject
{
   typedef TCPObject Parent;

public:
   enum ReadPhase
   {
      ParsingStatusLine = 0,
      ParsingHeader = 1,
      ParsingChunkHeader = 2,
      ProcessingBody = 3,
      ProcessingDone = 4,
   };

   enum : U32
   {
      MaxTargetLength = 8189, ///< characters of the escaped request target
      MaxHeaderLines = 128,
      MaxChunkSize = 16 * 1024 * 1024,
      MaxResponseSize = 64 * 1024 * 1024,
   };

   HTTPObject();

   DECLARE_CONOBJECT(HTTPObject);

   void get(const char* address, const char* path, const char* query);
   /// Sends the post data as a form body (POST with its length).
   void post(const char* address, const char* path, const char* query, const char* data);

   U32 receiveBytes(const U8* bytes, U32 count) override;
   void onLine(const char* line) override;
   void onConnected() override;
   void onConnectFailed() override;
   void onDisconnect() override;
   /// The line splitting, one line per call, over the bytes of the body.
   virtual U32 receiveBodyBytes(const U8* bytes, U32 count);

   U32 getReadPhase() const { return mReadPhase; }

   /// Escapes text into at most size - 1 characters (and a terminator): control bytes, space,
   /// " # $ % & ' + - _ ~ and bytes from 128 become %XX. The length written.
   static U32 escape(const char* text, char* out, U32 size);
   /// The chunk size at the start of a chunk-size line, read as hexadecimal digits up to the first
   /// character that is no letter or digit; letters past F go on as digits 16 to 35. False for a
   /// size above MaxChunkSize.
   static bool parseChunkSize(const char* line, U32* size);
   /// The Host header's value for an address text: without an "ip:" prefix, with the port only
   /// when it is not 80. False when the text holds a character that cannot stand in a header.
   static bool hostHeader(const char* address, std::string* host);

private:
   void start(const char* address, const char* path, const char* query);
   void clearRequest();

   U32 mReadPhase;
   bool mChunked;
   U32 mChunkLeft; ///< bytes of the current chunk still to come
   std::string mHost;
   std::string mPath;
   std::string mQuery;
   std::string mPostData;
   bool mHasQuery;
   bool mIsPost;
   std::vector<char> mSavedLine; ///< a partial body line set aside while a chunk size is read
   U32 mHeaderLines;
   U32 mReceived; ///< bytes of the response so far
   U32 mHostRefusedEvent; ///< the pending "onDNSFailed" of a refused address, 0 when none
};
