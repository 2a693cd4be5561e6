// The event queue, its dispatch, and journal recording and playback.
//
// Journal file: no header, no tags, no version. It is, in the order in which they happened, each
// event as it was dispatched while recording, followed directly by the results of the journaled
// calls that its handlers made (writing events at dispatch, not at posting, keeps each event's
// results behind it even when one pass dispatched several). All values little-endian:
//
//   event header    U16 type, U16 size (the whole record, header included)
//   0 input         U32 deviceInst, F32 fValue, U16 deviceType, U16 objType, U16 ascii,
//                   U16 objInst, U8 action, U8 modifier, 2 zero bytes            size 24
//   1 mouse move    S32 xPos, S32 yPos, U8 modifier, 3 zero bytes                size 16
//   2 packet        address, then size - 20 datagram bytes                      size 20..1520
//   3 time          U32 elapsedTime                                             size 8
//   4 quit          nothing                                                     size 4
//   5 console       size - 4 bytes of text, the last one 0                      size 5..516
//   6 tcp receive   U32 tag, then size - 8 bytes                                size 8..1508
//   7 tcp accept    U32 portTag, U32 connectionTag, address                     size 28
//   8 tcp notify    U32 state, U32 tag                                          size 12
//   address         S32 type, 4 bytes netNum, 6 bytes nodeNum, U16 port         16 bytes
//
//   call results    U32 (4 bytes) | raw bytes | string: U8 length, that many characters
//
// A record of an unknown type, or whose size does not fit its type, is skipped; a size below 4 or
// above 3076 ends the playback as the end of the file does. The game starts a
// journal's run (startJournalRun) right before the first event of a recording or a playback is
// dispatched, not when the script function asks.
#include "platform/gameInterface.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformProcess.h"

GameInterface* Game = nullptr;

namespace
{
   // Created by the first game interface and never destroyed: other threads may still post.
   void* gEventMutex = nullptr;

   struct SizeRange
   {
      U16 min;
      U16 max;
   };

   constexpr SizeRange EventSizes[EventTypeCount] = {
      { sizeof(InputEvent), sizeof(InputEvent) },
      { sizeof(MouseMoveEvent), sizeof(MouseMoveEvent) },
      { PacketEvent::HeaderSize, sizeof(PacketEvent) },
      { sizeof(TimeEvent), sizeof(TimeEvent) },
      { sizeof(QuitEvent), sizeof(QuitEvent) },
      { ConsoleEvent::HeaderSize + 1, sizeof(ConsoleEvent) },
      { TcpReceiveEvent::HeaderSize, sizeof(TcpReceiveEvent) },
      { sizeof(TcpAcceptEvent), sizeof(TcpAcceptEvent) },
      { sizeof(TcpNotifyEvent), sizeof(TcpNotifyEvent) },
   };

   bool isFixedSize(U16 type)
   {
      return EventSizes[type].min == EventSizes[type].max;
   }

   /// Whether a record of `type` and `size` decodes. Shorter than its event, its fields would come from
   /// bytes of another record, and a variable one past its most would overrun the event; a fixed-size
   /// record read longer than its event keeps its fields in its first bytes.
   bool isValidEventHeader(U16 type, U16 size)
   {
      return type < EventTypeCount && size >= EventSizes[type].min && (isFixedSize(type) || size <= EventSizes[type].max);
   }

   //--- little-endian encoding ---------------------------------------------------------------

   class Writer
   {
   public:
      explicit Writer(U8* buffer) : mBuffer(buffer), mPos(0) {}
      void u8(U8 v) { mBuffer[mPos++] = v; }
      void u16(U16 v) { u8(U8(v)); u8(U8(v >> 8)); }
      void u32(U32 v) { u16(U16(v)); u16(U16(v >> 16)); }
      void f32(F32 v) { U32 bits; std::memcpy(&bits, &v, 4); u32(bits); }
      void bytes(const void* src, U32 count) { std::memcpy(mBuffer + mPos, src, count); mPos += count; }
      void zeros(U32 count) { std::memset(mBuffer + mPos, 0, count); mPos += count; }
      void address(const NetAddress& a)
      {
         u32(U32(a.type));
         bytes(a.netNum, 4);
         bytes(a.nodeNum, 6);
         u16(a.port);
      }
      U32 size() const { return mPos; }

   private:
      U8* mBuffer;
      U32 mPos;
   };

   // Reads from a buffer whose length the caller has checked against the record's layout.
   class Reader
   {
   public:
      explicit Reader(const U8* buffer) : mBuffer(buffer), mPos(0) {}
      U8 u8() { return mBuffer[mPos++]; }
      U16 u16() { U16 lo = u8(); return U16(lo | (U16(u8()) << 8)); }
      U32 u32() { U32 lo = u16(); return lo | (U32(u16()) << 16); }
      F32 f32() { U32 bits = u32(); F32 v; std::memcpy(&v, &bits, 4); return v; }
      void bytes(void* dst, U32 count) { std::memcpy(dst, mBuffer + mPos, count); mPos += count; }
      void skip(U32 count) { mPos += count; }
      void address(NetAddress& a)
      {
         a.type = S32(u32());
         bytes(a.netNum, 4);
         bytes(a.nodeNum, 6);
         a.port = u16();
      }

   private:
      const U8* mBuffer;
      U32 mPos;
   };

   /// Encodes a whole event (header included) into `out`; returns its byte count (= size).
   U32 encodeEvent(const PlatformEvent* event, U8* out)
   {
      Writer w(out);
      w.u16(event->type);
      w.u16(event->size);
      switch (event->type)
      {
         case InputEventType:
         {
            const InputEvent* e = static_cast<const InputEvent*>(event);
            w.u32(e->deviceInst);
            w.f32(e->fValue);
            w.u16(e->deviceType);
            w.u16(e->objType);
            w.u16(e->ascii);
            w.u16(e->objInst);
            w.u8(e->action);
            w.u8(e->modifier);
            w.zeros(2);
            break;
         }
         case MouseMoveEventType:
         {
            const MouseMoveEvent* e = static_cast<const MouseMoveEvent*>(event);
            w.u32(U32(e->xPos));
            w.u32(U32(e->yPos));
            w.u8(e->modifier);
            w.zeros(3);
            break;
         }
         case PacketEventType:
         {
            const PacketEvent* e = static_cast<const PacketEvent*>(event);
            w.address(e->sourceAddress);
            w.bytes(e->data, e->getDataSize());
            break;
         }
         case TimeEventType:
            w.u32(static_cast<const TimeEvent*>(event)->elapsedTime);
            break;
         case QuitEventType:
            break;
         case ConsoleEventType:
         {
            const ConsoleEvent* e = static_cast<const ConsoleEvent*>(event);
            U32 count = event->size - ConsoleEvent::HeaderSize;
            w.bytes(e->data, count - 1);
            w.u8(0);
            break;
         }
         case TcpReceiveEventType:
         {
            const TcpReceiveEvent* e = static_cast<const TcpReceiveEvent*>(event);
            w.u32(e->tag);
            w.bytes(e->data, e->getDataSize());
            break;
         }
         case TcpAcceptEventType:
         {
            const TcpAcceptEvent* e = static_cast<const TcpAcceptEvent*>(event);
            w.u32(e->portTag);
            w.u32(e->connectionTag);
            w.address(e->address);
            break;
         }
         case TcpNotifyEventType:
         {
            const TcpNotifyEvent* e = static_cast<const TcpNotifyEvent*>(event);
            w.u32(e->state);
            w.u32(e->tag);
            break;
         }
      }
      return w.size();
   }

   /// Every record an event may be; playback decodes into it.
   union AnyEvent
   {
      AnyEvent() : header{ 0, 0 } {}
      PlatformEvent header;
      InputEvent input;
      MouseMoveEvent mouseMove;
      PacketEvent packet;
      TimeEvent time;
      QuitEvent quit;
      ConsoleEvent console;
      TcpReceiveEvent tcpReceive;
      TcpAcceptEvent tcpAccept;
      TcpNotifyEvent tcpNotify;
   };

   /// Decodes the body (size - 4 bytes, header already checked) into `out`; false when the
   /// content is damaged.
   bool decodeEvent(U16 type, U16 size, const U8* body, AnyEvent& out)
   {
      Reader r(body);
      switch (type)
      {
         case InputEventType:
         {
            InputEvent& e = out.input = InputEvent();
            e.deviceInst = r.u32();
            e.fValue = r.f32();
            e.deviceType = r.u16();
            e.objType = r.u16();
            e.ascii = r.u16();
            e.objInst = r.u16();
            e.action = r.u8();
            e.modifier = r.u8();
            break;
         }
         case MouseMoveEventType:
         {
            MouseMoveEvent& e = out.mouseMove = MouseMoveEvent();
            e.xPos = S32(r.u32());
            e.yPos = S32(r.u32());
            e.modifier = r.u8();
            break;
         }
         case PacketEventType:
         {
            PacketEvent& e = out.packet = PacketEvent();
            r.address(e.sourceAddress);
            r.bytes(e.data, size - PacketEvent::HeaderSize);
            break;
         }
         case TimeEventType:
            out.time = TimeEvent();
            out.time.elapsedTime = r.u32();
            break;
         case QuitEventType:
            out.quit = QuitEvent();
            break;
         case ConsoleEventType:
         {
            ConsoleEvent& e = out.console = ConsoleEvent();
            U32 count = size - ConsoleEvent::HeaderSize;
            r.bytes(e.data, count);
            if (e.data[count - 1] != 0)
               return false;
            break;
         }
         case TcpReceiveEventType:
         {
            TcpReceiveEvent& e = out.tcpReceive = TcpReceiveEvent();
            e.tag = r.u32();
            r.bytes(e.data, size - TcpReceiveEvent::HeaderSize);
            break;
         }
         case TcpAcceptEventType:
         {
            TcpAcceptEvent& e = out.tcpAccept = TcpAcceptEvent();
            e.portTag = r.u32();
            e.connectionTag = r.u32();
            r.address(e.address);
            break;
         }
         case TcpNotifyEventType:
         {
            TcpNotifyEvent& e = out.tcpNotify = TcpNotifyEvent();
            e.state = r.u32();
            e.tag = r.u32();
            break;
         }
         default:
            return false;
      }
      out.header.type = type;
      out.header.size = isFixedSize(type) ? EventSizes[type].max : size;
      return true;
   }

   void postToGame(const PlatformEvent& event)
   {
      if (Game)
         Game->postEvent(event);
   }
}

//------------------------------------------------------------------------------

GameInterface::GameInterface()
   : mJournalMode(JournalOff), mRunning(true), mJournalBreak(false), mRestartRequested(false),
     mJournalRunPending(false), mCurrentQueue(&mQueue0)
{
   if (!gEventMutex)
      gEventMutex = Mutex::createMutex();
   Game = this;
}

GameInterface::~GameInterface()
{
   if (Game == this)
      Game = nullptr;
   MutexLock lock(gEventMutex);
   for (PlatformEvent* event : mQueue0)
      kvFree(event);
   for (PlatformEvent* event : mQueue1)
      kvFree(event);
}

void installGameEventSink()
{
   Platform::setEventSink(postToGame);
}

void removeGameEventSink()
{
   Platform::setEventSink(nullptr);
}

S32 GameInterface::main(S32 argc, const char** argv)
{
   return 0;
}

void GameInterface::postEvent(const PlatformEvent& event)
{
   AssertFatal(event.size >= sizeof(PlatformEvent) && event.size <= MaxPlatformEventSize,
               "GameInterface::postEvent - bad event size.");
   MutexLock lock(gEventMutex);
   if (mJournalMode == JournalPlayback && event.type != QuitEventType)
      return;

   PlatformEvent* copy = static_cast<PlatformEvent*>(kvMalloc(event.size));
   std::memcpy(copy, &event, event.size);
   mCurrentQueue->push_back(copy);
}

U32 GameInterface::processEvents()
{
   std::vector<PlatformEvent*> dispatching;
   std::vector<PlatformEvent*>* queue;
   {
      MutexLock lock(gEventMutex);
      queue = mCurrentQueue;
      mCurrentQueue = (queue == &mQueue0) ? &mQueue1 : &mQueue0;
      // Taken out of the queue, so that a handler that processes events itself finds it empty.
      dispatching.swap(*queue);
   }

   U32 count = U32(dispatching.size());
   for (PlatformEvent* event : dispatching)
   {
      if (mJournalMode == JournalRecord)
      {
         recordEvent(event);
         // After the event's bytes, as playback reads them before it starts the run: what the
         // start journals lies between the event and its handlers' results in both.
         if (mJournalRunPending)
         {
            mJournalRunPending = false;
            startJournalRun();
         }
      }
      processEvent(event);
      kvFree(event);
   }
   dispatching.clear();

   // The array goes back for reuse when nothing was queued there meanwhile.
   MutexLock lock(gEventMutex);
   if (queue != mCurrentQueue && queue->empty())
      queue->swap(dispatching);
   return count;
}

void GameInterface::processEvent(PlatformEvent* event)
{
   if (!mRunning || PlatformAssert::processingAssert())
      return;

   switch (event->type)
   {
      case InputEventType:      processInputEvent(static_cast<InputEvent*>(event)); break;
      case MouseMoveEventType:  processMouseMoveEvent(static_cast<MouseMoveEvent*>(event)); break;
      case PacketEventType:     processPacketEvent(static_cast<PacketEvent*>(event)); break;
      case TimeEventType:       processTimeEvent(static_cast<TimeEvent*>(event)); break;
      case QuitEventType:       processQuitEvent(); break;
      case ConsoleEventType:    processConsoleEvent(static_cast<ConsoleEvent*>(event)); break;
      case TcpReceiveEventType: processTcpReceiveEvent(static_cast<TcpReceiveEvent*>(event)); break;
      case TcpAcceptEventType:  processTcpAcceptEvent(static_cast<TcpAcceptEvent*>(event)); break;
      case TcpNotifyEventType:  processTcpNotifyEvent(static_cast<TcpNotifyEvent*>(event)); break;
      default: break;
   }
}

//--- journal ------------------------------------------------------------------------------------

void GameInterface::setJournalMode(S32 mode)
{
   // postEvent reads the mode on other threads.
   MutexLock lock(gEventMutex);
   mJournalMode = mode;
}

bool GameInterface::startJournalRecording(const char* path)
{
   mJournal.close();
   setJournalMode(JournalRecord);
   mJournalRunPending = true;
   return mJournal.open(path, File::Write) == File::Ok;
}

bool GameInterface::startJournalPlayback(const char* path, bool journalBreak)
{
   mJournal.close();
   setJournalMode(JournalPlayback);
   mJournalBreak = journalBreak;
   mJournalRunPending = true;
   return mJournal.open(path, File::Read) == File::Ok;
}

void GameInterface::recordEvent(const PlatformEvent* event)
{
   U8 buffer[MaxPlatformEventSize];
   U32 count = encodeEvent(event, buffer);
   mJournal.write(count, reinterpret_cast<const char*>(buffer));
}

void GameInterface::endPlayback()
{
   mJournal.close();
   if (mJournalBreak)
      mRunning = false;
   setJournalMode(JournalOff);
}

void GameInterface::playNextJournalEvent()
{
   if (mJournalMode != JournalPlayback)
      return;

   U8 header[4];
   U32 got = 0;
   mJournal.read(4, reinterpret_cast<char*>(header), &got);
   if (got == 0)
   {
      endPlayback();
      return;
   }
   // A journal cut anywhere (a recording that was killed) ends like one that is used up.
   if (got < 4)
   {
      endPlayback();
      return;
   }
   U16 type = U16(header[0] | (header[1] << 8));
   U16 size = U16(header[2] | (header[3] << 8));
   if (size < sizeof(PlatformEvent) || size > JournalRecordBufferSize)
   {
      endPlayback();
      return;
   }

   U8 body[JournalRecordBufferSize];
   U32 bodySize = size - 4;
   if (bodySize)
   {
      mJournal.read(bodySize, reinterpret_cast<char*>(body), &got);
      if (got != bodySize)
      {
         endPlayback();
         return;
      }
   }

   if (mJournalBreak && mJournal.getPosition() == mJournal.getSize())
      Platform::debugBreak();
   // An unknown type is ignored. A known type whose size does not fit its record is skipped as
   // well: decoding it would overrun the event (or read its text past its end).
   AnyEvent event;
   if (!isValidEventHeader(type, size) || !decodeEvent(type, size, body, event))
      return;

   if (mJournalRunPending)
   {
      mJournalRunPending = false;
      startJournalRun();
   }
   processEvent(&event.header);
}

void GameInterface::journalWrite(const void* bytes, U32 size)
{
   if (size)
      mJournal.write(size, static_cast<const char*>(bytes));
}

bool GameInterface::journalRead(void* bytes, U32 size)
{
   if (!size)
      return true;
   U32 got = 0;
   mJournal.read(size, static_cast<char*>(bytes), &got);
   if (got != size)
   {
      endPlayback();
      return false;
   }
   return true;
}

bool GameInterface::journal(void* bytes, U32 size)
{
   if (mJournalMode == JournalRecord)
      journalWrite(bytes, size);
   return mJournalMode == JournalPlayback && journalRead(bytes, size);
}

bool GameInterface::journal(U32& value)
{
   U8 bytes[4] = { U8(value), U8(value >> 8), U8(value >> 16), U8(value >> 24) };
   if (!journal(bytes, 4))
      return false;
   value = U32(bytes[0]) | (U32(bytes[1]) << 8) | (U32(bytes[2]) << 16) | (U32(bytes[3]) << 24);
   return true;
}

bool GameInterface::journal(bool& value)
{
   U8 byte = value ? 1 : 0;
   if (!journal(&byte, 1))
      return false;
   value = byte != 0;
   return true;
}

bool GameInterface::journalText(char* text, U32 bufferSize)
{
   AssertFatal(text && bufferSize > 0, "GameInterface::journalText - no buffer.");
   if (mJournalMode == JournalRecord)
   {
      U8 length = U8(getMin(U32(std::strlen(text)), 255u));
      journalWrite(&length, 1);
      journalWrite(text, length);
      return false;
   }
   if (mJournalMode != JournalPlayback)
      return false;

   U8 length;
   if (!journalRead(&length, 1))
      return false;
   if (U32(length) + 1 > bufferSize)
   {
      // Copying it would overrun the caller's buffer.
      endPlayback();
      return false;
   }
   char recorded[256];
   if (!journalRead(recorded, length))
      return false;
   std::memcpy(text, recorded, length);
   text[length] = 0;
   return true;
}
