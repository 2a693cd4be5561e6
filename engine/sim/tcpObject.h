// TCPObject: a script TCP socket that delivers what it receives line by line and reports its connection events.
#pragma once

#include <vector>

#include "console/objects/simBase.h"
#include "platform/event.h"
#include "platform/platformNet.h"

/// Driven by the game interface's TCP events (processReceiveEvent and its siblings); every object
/// with a socket sits in a table by its tag, which is how an event finds it.
///
/// A line longer than MaxLineLength is refused: the console gets an error and the socket closes
/// as if the peer had gone, so a peer that never sends a line end cannot grow the buffer without
/// bound.
class TCPObject : public SimObject
{
   typedef SimObject Parent;

public:
   enum LinkState
   {
      Disconnected = 0,
      DNSResolved = 1,
      Connected = 2,
      Listening = 3,
   };

   enum
   {
      TableSize = 256,
      MaxLineLength = 65536, ///< bytes of one received line, line end excluded
   };

   TCPObject();
   ~TCPObject() override;

   DECLARE_CONOBJECT(TCPObject);

   /// One optional argument: the tag of an accepted connection, taken while "onConnectRequest"
   /// offers it. A connection that no object takes during that call is closed.
   bool takeNewArguments(S32 argc, const char** argv) override;
   bool onAdd() override;
   void onRemove() override;

   /// Takes one line (or the start of one) off the bytes; the number of bytes consumed.
   virtual U32 receiveBytes(const U8* bytes, U32 count);
   virtual void onLine(const char* line);
   virtual void onDNSResolved();
   virtual void onDNSFailed();
   virtual void onConnected();
   virtual void onConnectFailed();
   virtual void onConnectRequest(const NetAddress* address, U32 tag);
   virtual void onDisconnect();

   void connect(const char* address);
   void listen(U16 port);
   void send(const U8* bytes, U32 count);
   void disconnect();

   NetSocket getSocketTag() const { return mSocketTag; }
   U32 getLinkState() const { return mLinkState; }

   /// The object that owns a socket tag, or null.
   static TCPObject* find(NetSocket tag);
   static void processReceiveEvent(const TcpReceiveEvent* event);
   static void processAcceptEvent(const TcpAcceptEvent* event);
   static void processNotifyEvent(const TcpNotifyEvent* event);

protected:
   /// The line splitting shared by receiveBytes and the HTTP body: one line per call.
   U32 splitLine(const U8* bytes, U32 count);
   /// Refuses the peer after bad input: the error, then the close the peer would have caused.
   void refuse(const char* why);
   /// Moves the object in the tag table to its new tag (also to InvalidSocket, which no event carries).
   void setSocketTag(NetSocket tag);
   bool hasPendingLine() const { return !mLineBuffer.empty(); }

   NetSocket mSocketTag;
   TCPObject* mNextInTable;
   U32 mLinkState;
   std::vector<char> mLineBuffer; ///< the part of a line received so far
   bool mRefusing;                ///< a refusal is under way: the pending line is not delivered

private:
   void unlinkFromTable();
   static TCPObject* smTable[TableSize];
   static NetSocket smOfferedTag; ///< the accepted connection onConnectRequest offers, while it runs
};
