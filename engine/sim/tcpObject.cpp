// TCPObject: the tag table, line splitting, the TCP event handlers and the script methods.
#include "sim/tcpObject.h"

#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

// Gives scripts a TCP socket whose text arrives as lines and whose connection changes arrive as
// callbacks. The static event handlers look up the object by socket tag in a shared hash table,
// hold it while its callbacks run, and then check that it still owns the same tag before going on
// with the socket. Received bytes pass through receiveBytes and splitLine to onLine, with an
// unfinished line kept in mLineBuffer for the next event. Tags are changed through setSocketTag,
// which keeps the table and mSocketTag in step.
IMPLEMENT_CONOBJECT(TCPObject);

// Each entry heads a chain through mNextInTable, chosen by the low eight bits of the tag: tags 4
// and 260 share entry 4.
TCPObject* TCPObject::smTable[TableSize] = {};
NetSocket TCPObject::smOfferedTag = InvalidSocket;

TCPObject::TCPObject() : mSocketTag(InvalidSocket), mNextInTable(nullptr), mLinkState(Disconnected), mRefusing(false)
{
}

TCPObject::~TCPObject()
{
   // disconnect may link the object again under InvalidSocket, so the unlink has to follow it;
   // otherwise the table would keep a pointer to freed memory.
   disconnect();
   unlinkFromTable();
}

bool TCPObject::takeNewArguments(S32 argc, const char** argv)
{
   if (argc == 0)
      return true;
   if (argc > 1)
      return false;
   // An accepted connection: only the one "onConnectRequest" is offering now, so that a script
   // cannot take over another socket of the process by its number.
   const S32 tag = Str::toInt(argv[0]);
   // smOfferedTag is InvalidSocket outside an offer, and find refuses a tag that another object
   // has already taken during the same offer.
   if (tag < 0 || tag != smOfferedTag || find(tag))
      return false;
   setSocketTag(tag);
   mLinkState = Connected;
   return true;
}

bool TCPObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A named object uses its name's namespace, so that scripts define callbacks per object.
   if (getName() && *getName() && Con::linkNamespaces(getClassName(), getName()))
      mNameSpace = Con::lookupNamespace(getName());
   if (SimGroup* group = Sim::getTCPGroup())
      group->addObject(this);
   return true;
}

void TCPObject::onRemove()
{
   disconnect();
   if (getName() && *getName())
      Con::unlinkNamespaces(getClassName(), getName());
   Parent::onRemove();
}

//--- the tag table -----------------------------------------------------------------------------------

TCPObject* TCPObject::find(NetSocket tag)
{
   // Objects that gave up their socket stay chained under InvalidSocket, so without this test the
   // lookup could return one of them.
   if (tag == InvalidSocket)
      return nullptr;
   for (TCPObject* walk = smTable[U32(tag) & (TableSize - 1)]; walk; walk = walk->mNextInTable)
      if (walk->mSocketTag == tag)
         return walk;
   return nullptr;
}

void TCPObject::unlinkFromTable()
{
   // link points at the pointer that leads to the current object, so the head and the middle of a
   // chain are unlinked alike. An object that was never linked is simply not found.
   for (TCPObject** link = &smTable[U32(mSocketTag) & (TableSize - 1)]; *link; link = &(*link)->mNextInTable)
      if (*link == this)
      {
         *link = mNextInTable;
         break;
      }
   mNextInTable = nullptr;
}

void TCPObject::setSocketTag(NetSocket tag)
{
   // The old tag selects the chain to search, so the unlink must run before mSocketTag changes.
   unlinkFromTable();
   mSocketTag = tag;
   TCPObject** bucket = &smTable[U32(tag) & (TableSize - 1)];
   mNextInTable = *bucket;
   *bucket = this;
}

//--- receiving ---------------------------------------------------------------------------------------

U32 TCPObject::splitLine(const U8* bytes, U32 count)
{
   U32 end = 0;
   while (end < count && bytes[end] != '\n' && bytes[end] != 0)
      end++;
   const bool found = end < count;

   // The sum counts a trailing '\r' too. With 65000 bytes pending, 536 more still fit and 537 are
   // refused.
   if (mLineBuffer.size() + end > MaxLineLength)
   {
      refuse("a line is longer than the limit");
      return count;
   }
   std::string line;
   // A whole line with nothing pending skips the buffer. Otherwise the pieces are joined: with
   // "ab" pending and "c\nd" arriving, onLine gets "abc", the result is 2, and "d" is left for the
   // next call.
   if (!found || hasPendingLine())
   {
      mLineBuffer.insert(mLineBuffer.end(), bytes, bytes + end);
      if (!found)
         return count;
      line.assign(mLineBuffer.begin(), mLineBuffer.end());
      mLineBuffer.clear();
   }
   else
      line.assign(reinterpret_cast<const char*>(bytes), end);

   // Tested on the joined line, so a "\r\n" split between two events is still stripped whole.
   if (!line.empty() && line.back() == '\r')
      line.pop_back();
   onLine(line.c_str());
   return end + 1;
}

U32 TCPObject::receiveBytes(const U8* bytes, U32 count)
{
   return splitLine(bytes, count);
}

void TCPObject::refuse(const char* why)
{
   Con::errorf("%s %d: %s; closing the connection.", getClassName(), S32(getId()), why);
   mLineBuffer.clear();
   mRefusing = true;
   if (mSocketTag != InvalidSocket)
      Net::closeTcp(mSocketTag);
   // The tag is dropped before the callback runs, so a script that connects again from
   // onDisconnect keeps its new socket.
   setSocketTag(InvalidSocket);
   onDisconnect();
   mRefusing = false;
}

//--- callbacks ---------------------------------------------------------------------------------------

void TCPObject::onLine(const char* line)
{
   Con::executef(this, "onLine", line);
}

void TCPObject::onDNSResolved()
{
   mLinkState = DNSResolved;
   Con::executef(this, "onDNSResolved");
}

void TCPObject::onDNSFailed()
{
   mLinkState = Disconnected;
   Con::executef(this, "onDNSFailed");
}

void TCPObject::onConnected()
{
   mLinkState = Connected;
   Con::executef(this, "onConnected");
}

void TCPObject::onConnectFailed()
{
   mLinkState = Disconnected;
   Con::executef(this, "onConnectFailed");
}

void TCPObject::onConnectRequest(const NetAddress* address, U32 tag)
{
   char addressText[Net::MaxAddressText];
   Net::addressToString(address, addressText);
   char tagText[16];
   // A U32 needs at most ten digits and the terminator. The script takes the connection by passing
   // this text as the argument of a new TCPObject.
   Str::format(tagText, sizeof(tagText), "%u", tag);
   Con::executef(this, "onConnectRequest", addressText, tagText);
}

void TCPObject::onDisconnect()
{
   // Text that came without a line end, such as a final "bye", is delivered as a last line before
   // the script's onDisconnect.
   if (hasPendingLine() && !mRefusing)
   {
      std::string line(mLineBuffer.begin(), mLineBuffer.end());
      mLineBuffer.clear();
      if (!line.empty() && line.back() == '\r')
         line.pop_back();
      onLine(line.c_str());
   }
   mLinkState = Disconnected;
   Con::executef(this, "onDisconnect");
}

//--- operations --------------------------------------------------------------------------------------

void TCPObject::connect(const char* address)
{
   disconnect();
   setSocketTag(Net::connectTcp(address));
}

void TCPObject::listen(U16 port)
{
   disconnect();
   mLinkState = Listening;
   setSocketTag(Net::listenTcp(port));
   // Left listening in name only, the failure would pass for success.
   if (mSocketTag == InvalidSocket)
      mLinkState = Disconnected;
}

void TCPObject::send(const U8* bytes, U32 count)
{
   if (mSocketTag == InvalidSocket)
      return;
   Net::sendTcp(mSocketTag, bytes, S32(count));
}

void TCPObject::disconnect()
{
   if (mSocketTag != InvalidSocket)
   {
      Net::closeTcp(mSocketTag);
      setSocketTag(InvalidSocket);
   }
   // A partial line of this connection must not start the first line of the next one.
   mLineBuffer.clear();
   mLinkState = Disconnected;
}

//--- event handlers ----------------------------------------------------------------------------------

void TCPObject::processReceiveEvent(const TcpReceiveEvent* event)
{
   const NetSocket tag = NetSocket(event->tag);
   TCPObject* object = find(tag);
   if (!object)
   {
      Con::printf("Got bad connected receive event.");
      return;
   }
   // Scripts run from here may delete the object or close its socket.
   object->hold();
   const U8* bytes = event->data;
   U32 left = getMin(event->getDataSize(), U32(TcpReceiveEvent::MaxDataSize));
   // Checked again after each line: if the first of three lines makes the script disconnect, the
   // other two are dropped.
   while (left && !object->isRemoved() && object->mSocketTag == tag)
   {
      // receiveBytes is virtual and may be overridden: a result above left would wrap the unsigned
      // count, and a zero would loop for ever.
      const U32 used = getMin(object->receiveBytes(bytes, left), left);
      if (used == 0)
         break;
      bytes += used;
      left -= used;
   }
   object->release();
}

void TCPObject::processAcceptEvent(const TcpAcceptEvent* event)
{
   const NetSocket tag = NetSocket(event->connectionTag);
   if (TCPObject* object = find(NetSocket(event->portTag)))
   {
      object->hold();
      // Set only around the callback, so that takeNewArguments accepts this tag. Whether an object
      // took it is read from the table afterwards.
      smOfferedTag = tag;
      object->onConnectRequest(&event->address, event->connectionTag);
      smOfferedTag = InvalidSocket;
      object->release();
   }
   // A connection no object took is refused; left open it would hold a descriptor for ever.
   if (!find(tag))
      Net::closeTcp(tag);
}

void TCPObject::processNotifyEvent(const TcpNotifyEvent* event)
{
   const NetSocket tag = NetSocket(event->tag);
   TCPObject* object = find(tag);
   if (!object)
      return;
   object->hold();
   // Set for the states after which the socket is finished. The close waits for the callback, and
   // is skipped if the script has already given the socket up.
   bool ended = false;
   switch (event->state)
   {
      case TcpNotifyEvent::DNSResolved:
         object->onDNSResolved();
         break;
      case TcpNotifyEvent::DNSFailed:
         object->onDNSFailed();
         ended = true;
         break;
      case TcpNotifyEvent::Connected:
         object->onConnected();
         break;
      case TcpNotifyEvent::ConnectFailed:
         object->onConnectFailed();
         ended = true;
         break;
      case TcpNotifyEvent::Disconnected:
         object->onDisconnect();
         ended = true;
         break;
      default:
         break;
   }
   // A socket that failed or that the peer closed is done with; the platform layer keeps it open
   // until its owner lets it go, so that the tag never names a reused descriptor meanwhile.
   if (ended && !object->isRemoved() && object->mSocketTag == tag)
   {
      Net::closeTcp(tag);
      object->setSocketTag(InvalidSocket);
   }
   object->release();
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(TCPObject, send, void, 3, 0, "(...)Parameters are transmitted as strings, one at a time.")
{
   // argv[0] and argv[1] are the method name and the object. Each argument is sent without
   // separator or terminating zero, so send("a", "b") puts out "ab".
   for (S32 i = 2; i < argc; i++)
      object->send(reinterpret_cast<const U8*>(argv[i]), U32(strlen(argv[i])));
}

ConsoleMethod(TCPObject, listen, void, 3, 3, "(int port)Start listening on the specified ports for connections.")
{
   object->listen(U16(Str::toInt(argv[2])));
}

ConsoleMethod(TCPObject, connect, void, 3, 3, "(string addr)Connect to the given address.")
{
   object->connect(argv[2]);
}

ConsoleMethod(TCPObject, disconnect, void, 2, 2, "Disconnect from whatever we're connected to, if anything.")
{
   object->disconnect();
}
