// The game interface: the one way into the simulation (the event queue) and the journal that records a run.
#pragma once

#include <vector>

#include "platform/event.h"
#include "platform/platformFile.h"

/// The one game object. Every event source posts through `Game`; the main loop drains the queue
/// once per pass and the game's subclass handles the events by type.
class GameInterface
{
public:
   enum JournalMode
   {
      JournalOff      = 0,
      JournalRecord   = 1,
      JournalPlayback = 2,
   };

   /// Stores `this` in `Game`.
   GameInterface();
   virtual ~GameInterface();

   GameInterface(const GameInterface&) = delete;
   GameInterface& operator=(const GameInterface&) = delete;

   /// The program's main function; the base returns 0.
   virtual S32 main(S32 argc, const char** argv);

   // Display notices; the base does nothing.
   virtual void releaseTextures() {}
   virtual void restoreTextures() {}
   virtual void repaintWindow() {}
   /// The window loses the focus: input stops and, with the flag, so does rendering.
   virtual void suspendGameForVideoSwitch(bool clearRenderFlag) {}
   /// The window has the focus again: input and rendering resume.
   virtual void resumeGameAfterVideoSwitch() {}

   /// Callable from any thread; copies the event (`size` bytes). While a journal plays back only
   /// quit events are taken.
   virtual void postEvent(const PlatformEvent& event);
   /// Dispatches the events posted before the call, in posting order; returns their count.
   /// Events posted meanwhile (also by the handlers) wait for the next call.
   virtual U32 processEvents();
   /// Dispatch of one event by type; dropped while not running or while an assertion is shown.
   virtual void processEvent(PlatformEvent* event);

   // The game's handlers; the base does nothing.
   virtual void processPacketEvent(PacketEvent* event) {}
   virtual void processMouseMoveEvent(MouseMoveEvent* event) {}
   virtual void processInputEvent(InputEvent* event) {}
   virtual void processQuitEvent() {}
   virtual void processTimeEvent(TimeEvent* event) {}
   virtual void processConsoleEvent(ConsoleEvent* event) {}
   virtual void processTcpAcceptEvent(TcpAcceptEvent* event) {}
   virtual void processTcpReceiveEvent(TcpReceiveEvent* event) {}
   virtual void processTcpNotifyEvent(TcpNotifyEvent* event) {}
   /// Right before the first event of a recording or of a playback is dispatched: what the run
   /// did before its journal (a title screen left open for however long) must not shape what
   /// follows, so the game puts its random generators and the phase of its clocks back where a
   /// recording and its replay both find them. The base does nothing.
   virtual void startJournalRun() {}

   bool isRunning() const { return mRunning; }
   void setRunning(bool running) { mRunning = running; }
   /// Set by "restartInstance" before it asks to quit.
   bool isRestartRequested() const { return mRestartRequested; }
   void setRestartRequested(bool restart) { mRestartRequested = restart; }

   //--- journal --------------------------------------------------------------------------------

   /// JournalMode; every journaled call asks it.
   S32 getJournalMode() const { return mJournalMode; }
   /// Mode 1 even when the file cannot be created (nothing is then written); false in that case.
   bool startJournalRecording(const char* path);
   /// Mode 2 even when the file cannot be opened (the first step then ends the playback).
   bool startJournalPlayback(const char* path, bool journalBreak);
   /// One playback step per main-loop pass: reads one event and dispatches it. A journal that is
   /// exhausted, cut short or damaged ends the playback: the game goes on live, or, with the
   /// break flag, the main loop ends.
   void playNextJournalEvent();

   /// A journaled call's result, one call for both directions: while recording the value is
   /// written; while playing back the recorded value replaces it; otherwise nothing happens.
   /// True when the value came from the journal. A read that fails (a short or damaged journal)
   /// reports an error, ends the playback and leaves the value as it was: the caller goes live.
   bool journal(U32& value);
   /// One byte, 0 or 1.
   bool journal(bool& value);
   /// `size` raw bytes.
   bool journal(void* bytes, U32 size);
   /// A length byte and the characters (at most 255; longer texts are cut when recorded). A
   /// recorded text that does not fit `bufferSize` with its terminator ends the playback.
   bool journalText(char* text, U32 bufferSize);

private:
   void setJournalMode(S32 mode);
   void endPlayback();
   void recordEvent(const PlatformEvent* event);
   void journalWrite(const void* bytes, U32 size);
   bool journalRead(void* bytes, U32 size);

   S32 mJournalMode;
   bool mRunning;
   bool mJournalBreak;
   bool mRestartRequested;
   /// A journal has started and its first event is not yet dispatched.
   bool mJournalRunPending;
   std::vector<PlatformEvent*> mQueue0;
   std::vector<PlatformEvent*> mQueue1;
   std::vector<PlatformEvent*>* mCurrentQueue;
   File mJournal;
};

/// The one game interface (null before one is constructed).
extern GameInterface* Game;

/// Makes `Game` the platform's event sink (Platform::setEventSink): every event source then posts
/// into its queue. Start-up installs it first and shutdown removes it last.
void installGameEventSink();
void removeGameEventSink();
