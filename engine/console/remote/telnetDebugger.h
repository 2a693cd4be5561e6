// The remote script debugger: one front end over TCP sets breakpoints, steps, reads the stack and evaluates.
#pragma once

#include <vector>

#include "console/remote/loginGuard.h"
#include "console/script/codeBlock.h"
#include "platform/platformNet.h"

/// One per process, polled once per main-loop step, and the interpreter's ScriptDebugger. While
/// execution is stopped at a breakpoint the debugger runs its own loop inside the interpreter's
/// call and polls its socket every 10 ms; the rest of the program waits.
///
/// Like the telnet console it listens on 127.0.0.1 unless "$Pref::Net::RemoteConsoleBindAddress"
/// names another address, not at all without a password, and sends nothing to a front end before
/// it has given the password. The protocol is described at the top of telnetDebugger.cpp.
///
/// Limits on logging in (see LoginGuard): while no front end is logged in, up to MaxPendingLogins
/// connections (MaxPendingPerAddress from one address) may wait to give the password, the
/// quietest making room for a new one, so an idle connection never keeps the real front end out;
/// each has smLoginTimeoutMs to do so. A wrong password closes that connection only, and wrong
/// passwords over all connections draw on one budget; nothing stops the accepting. Once a front
/// end is logged in, the others waiting are closed and new connections are dropped at once.
class TelnetDebugger : public ScriptDebugger
{
public:
   enum Constants
   {
      MaxCommandLength  = 2048, ///< a front end that sends this much without a line end is dropped
      MaxPasswordLength = 255,
      ProtocolVersion   = 2,    ///< "$dbgVersion"
      StopPollMs        = 10,
      MaxPendingLogins     = 4, ///< connections not logged in yet, in all
      MaxPendingPerAddress = 2, ///< and from one address
      MaxAcceptsPerStep    = 16,
   };

   /// Library start-up: the one instance, installed as the interpreter's debugger and as a console
   /// output consumer; sets "$dbgVersion".
   static void create();
   static void destroy();

   /// (Re)opens the listening port (0 or -1: none). With waitForClient the call returns only once
   /// a front end has logged in and said "CONTINUE" or "STEPIN". False when it should listen but
   /// does not (no password, the port cannot be opened).
   bool setParameters(S32 port, const char* password, bool waitForClient);
   /// The per-step poll: accepts a front end and runs its commands.
   void process();
   /// Drops the front end and every breakpoint.
   void disconnect();
   /// Logged in and running (state 3).
   bool isConnected() const { return mState == Connected; }
   bool isPaused() const { return mPaused; }

   // The interpreter's hooks.
   void onCodeBlockLoaded(CodeBlock* block) override;
   void onCodeBlockUnloaded(CodeBlock* block) override;
   void pushStackFrame() override;
   void popStackFrame() override;
   void executionStopped(CodeBlock* block, U32 lineNumber) override;

   /// A connection that has not logged in after this long is dropped (milliseconds).
   static U32 smLoginTimeoutMs;

private:
   /// The front end's state. Waiting for the password (1) is the state of each pending login.
   enum State
   {
      NotConnected = 0,
      Initialize   = 2, ///< logged in; waits for the first "CONTINUE" or "STEPIN"
      Connected    = 3,
   };

   /// A connection that has not given the password yet.
   struct PendingLogin
   {
      NetSocket socket;
      U32 address; ///< LoginGuard::addressKey of the peer
      U32 connectTime;
      U32 lastActivity;
      U32 ticket; ///< its place in the queue of password lines waiting for the budget
      char input[MaxCommandLength];
      U32 inputCount;
   };
   enum PendingOutcome
   {
      KeepWaiting,
      Drop,
      LoggedIn,
   };

   struct Breakpoint
   {
      StringTableEntry fileName;
      CodeBlock* code; ///< null while the file is not loaded
      U32 lineNumber;
      S32 passCount;
      S32 hitCount;
      char* condition;
      bool clearOnHit;
   };

   TelnetDebugger();
   ~TelnetDebugger();

   void closeListenSocket();
   void acceptClients();
   PendingOutcome servePending(PendingLogin* login, U32 now);
   void processPending();
   void closePending(U32 index);
   /// Makes a pending login the front end; the other pending logins go.
   void logIn(U32 index);
   /// Runs every complete line, then reads more; until nothing is waiting or the client is gone.
   void readInput();
   void handleCommand(const char* line);
   void send(const char* text);
   void sendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
   void onConsoleLine(const char* text);
   static void consoleConsumer(U32 level, const char* text);

   void addBreakpoint(const char* fileName, S32 line, bool clearOnHit, S32 passCount, const char* condition);
   void removeBreakpoint(const char* fileName, S32 line);
   void removeAllBreakpoints();
   Breakpoint* findBreakpoint(StringTableEntry fileName, U32 line);
   void deleteBreakpoint(Breakpoint* breakpoint);
   void setBreakOnNext(bool enabled);
   void stop();
   void evaluate(const char* tag, S32 frame, const char* expression);
   void sendFileList();
   void sendBreakList(const char* fileName);

   NetSocket mListenSocket;
   NetSocket mClientSocket;
   S32 mListenPort;
   char mPassword[MaxPasswordLength + 1];
   State mState; ///< changed through setState only
   /// The state, and the interpreter told whether notices are wanted (Connected).
   void setState(State state)
   {
      mState = state;
      setActive(state == Connected);
   }
   char mInput[MaxCommandLength];
   U32 mInputCount;
   NetSendQueue mOutput;
   std::vector<PendingLogin*> mPending;
   LoginGuard mGuard;
   bool mWaitForClient;
   std::vector<Breakpoint*> mBreakpoints; ///< newest first
   bool mPaused;
   bool mBreakOnNext;
   S32 mStepDepth;
};

/// The one debugger (null before create and after destroy).
extern TelnetDebugger* TelDebugger;
