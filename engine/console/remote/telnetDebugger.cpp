// The remote script debugger.
//
// Wire protocol: text lines over TCP. The front end ends lines with "\r" or "\n" (both, or several,
// are fine); the server ends every line with "\r\n". Fields are single words except the last one
// of a command, which takes the rest of the line.
//
// | front end sends                         | server answers                                      |
// |-----------------------------------------|-----------------------------------------------------|
// | the password (first line)               | "PASS Connected." or "PASS WrongPassword." and close |
// | CEVAL text                              | nothing; the text runs like a console line          |
// | BRKVARSET var n text / BRKVARCLR var    | "addVariableBreakpoint" / "removeVariableBreakpoint" |
// | BRKSET file line clear pass condition   | nothing, "BRKMOV file line newLine" or               |
// |                                         | "BRKCLR file line" (no breakable line there)         |
// | BRKCLR file line / BRKCLRALL            | nothing                                             |
// | BRKNEXT                                 | nothing; stops at the next line executed            |
// | CONTINUE / STEPIN / STEPOVER / STEPOUT  | "RUNNING" (not for the first CONTINUE or STEPIN)    |
// | EVAL tag frame expression               | "EVALOUT tag value" ("" for an empty value)          |
// | FILELIST                                | "FILELISTOUT name name ..."                          |
// | BREAKLIST file                          | "BREAKLISTOUT file n gap run gap run ..." or         |
// |                                         | "DBGERR No such file!"                              |
// | anything else                           | "DBGERR Invalid command!"                           |
//
// Unasked, once logged in: "BREAK file line function ..." (the stack, innermost first, when
// execution stops), "LOAD file" (a script file was loaded), "COUT text" (every console line).
//
// Before logging in, the limits in telnetDebugger.h hold: pending logins per address and in all
// (the quietest makes room), a login time, and one budget of wrong passwords for all connections
// (password lines wait, unanswered, while it is spent); accepting never stops.
#include "console/remote/telnetDebugger.h"

#include <cstdarg>
#include <cstring>

#include "console/core/console.h"
#include "console/core/namespace.h"
#include "console/remote/telnetConsole.h"
#include "console/core/variableDictionary.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"

TelnetDebugger* TelDebugger = nullptr;
U32 TelnetDebugger::smLoginTimeoutMs = 60000;

namespace
{
   /// Drops the line ends and zero bytes in front of the next line of `buffer`; the length of
   /// that line, or -1 when its end has not arrived.
   S32 findLine(char* buffer, U32& count)
   {
      U32 start = 0;
      while (start < count && (buffer[start] == 0 || buffer[start] == '\r' || buffer[start] == '\n'))
         start++;
      std::memmove(buffer, buffer + start, count - start);
      count -= start;
      U32 end = 0;
      while (end < count && buffer[end] != '\r' && buffer[end] != '\n')
         end++;
      return end == count ? -1 : S32(end);
   }

   /// Moves the line found by findLine into `line` (zero bytes inside become "_").
   void takeLine(char* buffer, U32& count, U32 length, char* line)
   {
      for (U32 i = 0; i < length; i++)
         line[i] = buffer[i] ? buffer[i] : '_';
      line[length] = 0;
      std::memmove(buffer, buffer + length + 1, count - length - 1);
      count -= length + 1;
   }

   /// Reads the fields of a command line the way the patterns "%s", "%d" and "%[^\n]" would.
   class FieldReader
   {
   public:
      explicit FieldReader(const char* text) : mText(text) {}

      bool word(char* out, U32 size)
      {
         skipSpace();
         U32 length = 0;
         while (mText[length] && !Str::isSpace(mText[length]))
            length++;
         if (!length || length >= size)
            return false;
         std::memcpy(out, mText, length);
         out[length] = 0;
         mText += length;
         return true;
      }

      bool number(S32* out)
      {
         skipSpace();
         const char* start = mText;
         if (*mText == '-' || *mText == '+')
            mText++;
         if (!Str::isDigit(*mText))
            return false;
         while (Str::isDigit(*mText))
            mText++;
         *out = Str::toInt(start);
         return true;
      }

      /// The rest of the line; never empty.
      bool rest(const char** out)
      {
         skipSpace();
         if (!*mText)
            return false;
         *out = mText;
         return true;
      }

   private:
      void skipSpace()
      {
         while (*mText && Str::isSpace(*mText))
            mText++;
      }

      const char* mText;
   };

   /// One reply line may not be split by the text it carries.
   void flattenLineEnds(char* text)
   {
      for (; *text; text++)
         if (*text == '\r' || *text == '\n')
            *text = ' ';
   }
}

//------------------------------------------------------------------------------

void TelnetDebugger::create()
{
   if (TelDebugger)
      return;
   TelDebugger = new TelnetDebugger;
   CodeBlock::setDebugger(TelDebugger);
}

void TelnetDebugger::destroy()
{
   if (CodeBlock::getDebugger() == TelDebugger)
      CodeBlock::setDebugger(nullptr);
   delete TelDebugger;
   TelDebugger = nullptr;
}

TelnetDebugger::TelnetDebugger()
   : mListenSocket(InvalidSocket), mClientSocket(InvalidSocket), mListenPort(-1), mState(NotConnected),
     mInputCount(0), mOutput(1024 * 1024), mGuard(MaxPendingLogins, MaxPendingPerAddress), mWaitForClient(false),
     mPaused(false), mBreakOnNext(false), mStepDepth(-1)
{
   mPassword[0] = 0;
   Con::setIntVariable("$dbgVersion", ProtocolVersion);
   Con::addConsumer(consoleConsumer);
}

TelnetDebugger::~TelnetDebugger()
{
   Con::removeConsumer(consoleConsumer);
   disconnect();
   while (!mPending.empty())
      closePending(0);
   closeListenSocket();
}

void TelnetDebugger::closeListenSocket()
{
   if (mListenSocket != InvalidSocket)
      Net::closeSocket(mListenSocket);
   mListenSocket = InvalidSocket;
}

bool TelnetDebugger::setParameters(S32 port, const char* password, bool waitForClient)
{
   closeListenSocket();
   mListenPort = port;
   mWaitForClient = waitForClient;

   if (Str::length(password) > MaxPasswordLength)
      password = "";
   // A front end logged in with another password goes.
   if (Str::compare(mPassword, password) != 0 && mState >= Initialize)
      disconnect();
   Str::copy(mPassword, password);

   if (port == 0 || port == -1)
      return true;
   // Without a password any front end could run script: the debugger does not listen.
   if (!mPassword[0])
      return false;
   // Another port than the one asked for would be opened.
   if (port < 0 || port > 65535)
      return false;
   mListenSocket = TelnetConsole::openListenSocket(U16(port));
   if (mListenSocket == InvalidSocket)
      return false;

   while (mWaitForClient && mListenSocket != InvalidSocket && mState != Connected)
   {
      Platform::sleep(StopPollMs);
      process();
   }
   return true;
}

//------------------------------------------------------------------------------
// Connection

void TelnetDebugger::acceptClients()
{
   // The listen backlog is short: take everything waiting (within reason) each step.
   for (U32 i = 0; i < MaxAcceptsPerStep; i++)
   {
      NetAddress address;
      NetSocket socket = Net::accept(mListenSocket, &address);
      if (socket == InvalidSocket)
         return;
      if (mClientSocket != InvalidSocket)
      {
         Net::closeSocket(socket);
         continue;
      }
      Con::printf("Debugger connection from %i.%i.%i.%i", address.netNum[0], address.netNum[1],
                  address.netNum[2], address.netNum[3]);
      U32 from = LoginGuard::addressKey(address);
      std::vector<LoginGuard::Pending> pending;
      for (PendingLogin* login : mPending)
         pending.push_back({ login->address, login->lastActivity });
      S32 victim = mGuard.chooseEviction(pending, from);
      if (victim >= 0)
         closePending(U32(victim));

      PendingLogin* login = new PendingLogin;
      login->socket = socket;
      login->address = from;
      login->connectTime = LoginGuard::now();
      login->lastActivity = login->connectTime;
      login->ticket = 0;
      login->inputCount = 0;
      Net::setBlocking(socket, false);
      mPending.push_back(login);
   }
}

void TelnetDebugger::closePending(U32 index)
{
   PendingLogin* login = mPending[index];
   Net::closeSocket(login->socket);
   mGuard.release(login->ticket);
   delete login;
   mPending.erase(mPending.begin() + index);
}

TelnetDebugger::PendingOutcome TelnetDebugger::servePending(PendingLogin* login, U32 now)
{
   if (LoginGuard::reached(now, login->connectTime + smLoginTimeoutMs))
      return Drop;
   for (;;)
   {
      S32 length = findLine(login->input, login->inputCount);
      if (length >= 0)
      {
         if (!mGuard.admitAttempt(login->ticket))
            return KeepWaiting;
         char line[MaxCommandLength + 1];
         takeLine(login->input, login->inputCount, U32(length), line);
         if (TelnetConsole::passwordMatches(line, U32(length), mPassword))
            return LoggedIn;
         mGuard.recordFailure();
         static const char wrong[] = "PASS WrongPassword.\r\n";
         Net::send(login->socket, reinterpret_cast<const U8*>(wrong), S32(sizeof(wrong) - 1));
         return Drop;
      }
      if (login->inputCount == MaxCommandLength)
         return Drop;
      S32 count = 0;
      Net::Error error = Net::recv(login->socket, reinterpret_cast<U8*>(login->input) + login->inputCount,
                                   S32(MaxCommandLength - login->inputCount), &count);
      if (error == Net::WouldBlock)
         return KeepWaiting;
      if (error != Net::NoError || count == 0)
         return Drop;
      login->inputCount += U32(count);
      login->lastActivity = now;
   }
}

void TelnetDebugger::processPending()
{
   U32 now = LoginGuard::now();
   for (U32 i = 0; i < mPending.size();)
   {
      switch (servePending(mPending[i], now))
      {
         case KeepWaiting:
            i++;
            break;
         case Drop:
            closePending(i);
            break;
         case LoggedIn:
            logIn(i);
            return;
      }
   }
}

void TelnetDebugger::logIn(U32 index)
{
   PendingLogin* login = mPending[index];
   mPending.erase(mPending.begin() + index);
   while (!mPending.empty())
      closePending(0);

   mClientSocket = login->socket;
   // Commands sent right behind the password are already here.
   std::memcpy(mInput, login->input, login->inputCount);
   mInputCount = login->inputCount;
   mOutput.clear();
   mGuard.release(login->ticket);
   delete login;
   setState(mWaitForClient ? Initialize : Connected);
   send("PASS Connected.\r\n");
}

void TelnetDebugger::disconnect()
{
   if (mClientSocket != InvalidSocket)
   {
      mOutput.flush(mClientSocket);
      Net::closeSocket(mClientSocket);
   }
   mClientSocket = InvalidSocket;
   mOutput.clear();
   mInputCount = 0;
   removeAllBreakpoints();
   setBreakOnNext(false);
   mStepDepth = -1;
   setState(NotConnected);
   mPaused = false;
}

void TelnetDebugger::process()
{
   if (mListenSocket != InvalidSocket)
      acceptClients();
   processPending();
   if (mClientSocket != InvalidSocket)
      readInput();
}

void TelnetDebugger::send(const char* text)
{
   if (mClientSocket == InvalidSocket)
      return;
   if (!mOutput.send(mClientSocket, text, Str::length(text)))
      disconnect();
}

void TelnetDebugger::sendf(const char* format, ...)
{
   char buffer[MaxCommandLength + 64];
   va_list args;
   va_start(args, format);
   Str::formatV(buffer, sizeof(buffer), format, args);
   va_end(args);
   send(buffer);
}

void TelnetDebugger::readInput()
{
   while (mClientSocket != InvalidSocket)
   {
      if (!mOutput.flush(mClientSocket))
      {
         disconnect();
         return;
      }

      // Every complete line first.
      for (S32 length; (length = findLine(mInput, mInputCount)) >= 0;)
      {
         char line[MaxCommandLength + 1];
         takeLine(mInput, mInputCount, U32(length), line);
         handleCommand(line);
         if (mClientSocket == InvalidSocket)
            return;
      }

      if (mInputCount == MaxCommandLength)
      {
         disconnect();
         return;
      }
      S32 count = 0;
      Net::Error error = Net::recv(mClientSocket, reinterpret_cast<U8*>(mInput) + mInputCount,
                                   S32(MaxCommandLength - mInputCount), &count);
      if (error == Net::WouldBlock)
         return;
      if (error != Net::NoError || count == 0)
      {
         disconnect();
         return;
      }
      mInputCount += U32(count);
   }
}

void TelnetDebugger::handleCommand(const char* line)
{
   char file[MaxCommandLength];
   char flag[MaxCommandLength];
   S32 number = 0, number2 = 0;
   const char* rest = nullptr;
   // A command is matched by its pattern: the keyword starts the line and its fields follow, the
   // blanks before each field optional (as a blank in a scanf pattern); a word command is the line.
   FieldReader args(line);
   auto pattern = [&](const char* keyword)
   {
      const U32 length = Str::length(keyword);
      if (std::strncmp(line, keyword, length) != 0)
         return false;
      args = FieldReader(line + length);
      return true;
   };
   auto wholeLine = [&](const char* keyword) { return !Str::compare(line, keyword); };
   U32 frames = gEvalState.getStackDepth();

   if (pattern("CEVAL") && args.rest(&rest))
   {
      // The text would overflow the console event's buffer; cut short, it would run another command.
      if (Str::length(rest) >= ConsoleEvent::MaxTextSize)
         return;
      ConsoleEvent event;
      U32 length = Str::length(rest);
      std::memcpy(event.data, rest, length + 1);
      event.size = U16(ConsoleEvent::HeaderSize + length + 1);
      Platform::postEvent(event);
   }
   else if (pattern("BRKVARSET") && args.word(file, sizeof(file)) && args.number(&number) && args.rest(&rest))
      send("addVariableBreakpoint\r\n");
   else if (pattern("BRKVARCLR") && args.word(file, sizeof(file)))
      send("removeVariableBreakpoint\r\n");
   else if (pattern("BRKSET") && args.word(file, sizeof(file)) && args.number(&number) &&
            args.word(flag, sizeof(flag)) && args.number(&number2) && args.rest(&rest))
      addBreakpoint(file, number, Str::toBool(flag), number2, rest);
   else if (pattern("BRKCLR") && args.word(file, sizeof(file)) && args.number(&number))
      removeBreakpoint(file, number);
   else if (wholeLine("BRKCLRALL"))
      removeAllBreakpoints();
   else if (wholeLine("BRKNEXT"))
   {
      if (mState == Connected && !mPaused)
         setBreakOnNext(true);
   }
   else if (wholeLine("CONTINUE"))
   {
      if (mState == Initialize)
      {
         setState(Connected);
         return;
      }
      setBreakOnNext(false);
      mStepDepth = -1;
      mPaused = false;
      send("RUNNING\r\n");
   }
   else if (wholeLine("STEPIN"))
   {
      setBreakOnNext(true);
      mStepDepth = -1;
      mPaused = false;
      if (mState == Initialize)
         setState(Connected);
      else
         send("RUNNING\r\n");
   }
   else if (wholeLine("STEPOVER"))
   {
      if (mState != Connected)
         return;
      setBreakOnNext(true);
      mStepDepth = S32(frames);
      mPaused = false;
      send("RUNNING\r\n");
   }
   else if (wholeLine("STEPOUT"))
   {
      if (mState != Connected)
         return;
      setBreakOnNext(false);
      mStepDepth = frames > 1 ? S32(frames) - 1 : -1;
      mPaused = false;
      send("RUNNING\r\n");
   }
   else if (pattern("EVAL") && args.word(file, sizeof(file)) && args.number(&number) && args.rest(&rest))
      evaluate(file, number, rest);
   else if (wholeLine("FILELIST"))
      sendFileList();
   else if (pattern("BREAKLIST") && args.word(file, sizeof(file)))
      sendBreakList(file);
   else
      send("DBGERR Invalid command!\r\n");
}

//------------------------------------------------------------------------------
// Breakpoints

TelnetDebugger::Breakpoint* TelnetDebugger::findBreakpoint(StringTableEntry fileName, U32 line)
{
   for (Breakpoint* breakpoint : mBreakpoints)
      if (breakpoint->fileName == fileName && breakpoint->lineNumber == line)
         return breakpoint;
   return nullptr;
}

void TelnetDebugger::deleteBreakpoint(Breakpoint* breakpoint)
{
   for (U32 i = 0; i < mBreakpoints.size(); i++)
      if (mBreakpoints[i] == breakpoint)
      {
         mBreakpoints.erase(mBreakpoints.begin() + i);
         break;
      }
   if (breakpoint->code)
      breakpoint->code->clearBreakLine(breakpoint->lineNumber);
   delete[] breakpoint->condition;
   delete breakpoint;
}

void TelnetDebugger::addBreakpoint(const char* fileName, S32 line, bool clearOnHit, S32 passCount,
                                   const char* condition)
{
   StringTableEntry file = gStringTable->insert(fileName);
   if (line < 0)
   {
      sendf("BRKCLR %s %d\r\n", file, line);
      return;
   }
   U32 lineNumber = U32(line);

   char* conditionCopy = new char[Str::length(condition) + 1];
   Str::copy(conditionCopy, condition);
   if (Breakpoint* existing = findBreakpoint(file, lineNumber))
   {
      delete[] existing->condition;
      existing->condition = conditionCopy;
      existing->passCount = passCount;
      existing->clearOnHit = clearOnHit;
      existing->hitCount = 0;
      return;
   }

   CodeBlock* code = CodeBlock::find(file);
   if (code)
   {
      U32 breakLine = code->findFirstBreakLine(lineNumber);
      if (!breakLine || (breakLine != lineNumber && findBreakpoint(file, breakLine)))
      {
         sendf("BRKCLR %s %d\r\n", file, line);
         delete[] conditionCopy;
         return;
      }
      if (breakLine != lineNumber)
         sendf("BRKMOV %s %d %d\r\n", file, line, S32(breakLine));
      lineNumber = breakLine;
      code->setBreakLine(lineNumber);
   }
   mBreakpoints.insert(mBreakpoints.begin(),
                       new Breakpoint{ file, code, lineNumber, passCount, 0, conditionCopy, clearOnHit });
}

void TelnetDebugger::removeBreakpoint(const char* fileName, S32 line)
{
   if (line < 0)
      return;
   if (Breakpoint* breakpoint = findBreakpoint(gStringTable->insert(fileName), U32(line)))
      deleteBreakpoint(breakpoint);
}

void TelnetDebugger::removeAllBreakpoints()
{
   while (!mBreakpoints.empty())
      deleteBreakpoint(mBreakpoints.front());
}

void TelnetDebugger::setBreakOnNext(bool enabled)
{
   if (enabled == mBreakOnNext)
      return;
   mBreakOnNext = enabled;
   for (CodeBlock* walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile)
   {
      if (enabled)
         walk->setAllBreaks();
      else
         walk->clearAllBreaks();
   }
   if (!enabled)
      for (Breakpoint* breakpoint : mBreakpoints)
         if (breakpoint->code)
            breakpoint->code->setBreakLine(breakpoint->lineNumber);
}

void TelnetDebugger::onCodeBlockLoaded(CodeBlock* block)
{
   if (mState < Initialize || !block->name)
      return;
   sendf("LOAD %s\r\n", block->name);

   std::vector<Breakpoint*> ofFile;
   for (Breakpoint* breakpoint : mBreakpoints)
      if (breakpoint->fileName == block->name)
         ofFile.push_back(breakpoint);
   for (Breakpoint* breakpoint : ofFile)
   {
      breakpoint->code = block;
      U32 line = breakpoint->lineNumber;
      U32 breakLine = block->findFirstBreakLine(line);
      if (!breakLine || (breakLine != line && findBreakpoint(block->name, breakLine)))
      {
         sendf("BRKCLR %s %d\r\n", block->name, S32(line));
         breakpoint->code = nullptr; // nothing was set in this block for it
         deleteBreakpoint(breakpoint);
         continue;
      }
      if (breakLine != line)
      {
         sendf("BRKMOV %s %d %d\r\n", block->name, S32(line), S32(breakLine));
         breakpoint->lineNumber = breakLine;
      }
      block->setBreakLine(breakLine);
   }
   if (mBreakOnNext)
      block->setAllBreaks();
}

void TelnetDebugger::onCodeBlockUnloaded(CodeBlock* block)
{
   for (Breakpoint* breakpoint : mBreakpoints)
      if (breakpoint->code == block)
         breakpoint->code = nullptr;
}

//------------------------------------------------------------------------------
// Stepping and stopping

void TelnetDebugger::pushStackFrame()
{
   if (mBreakOnNext && mStepDepth >= 0 && S32(gEvalState.getStackDepth()) > mStepDepth)
      setBreakOnNext(false);
}

void TelnetDebugger::popStackFrame()
{
   if (mState != NotConnected && mStepDepth >= 0 && S32(gEvalState.getStackDepth()) - 1 <= mStepDepth)
      setBreakOnNext(true);
}

void TelnetDebugger::executionStopped(CodeBlock* block, U32 lineNumber)
{
   if (mPaused)
      return;
   if (mBreakOnNext)
   {
      setBreakOnNext(false);
      stop();
      return;
   }

   Breakpoint* breakpoint = findBreakpoint(block->name, lineNumber);
   if (!breakpoint)
      return;

   mPaused = true;
   // The condition runs as script: it cannot stop itself while paused.
   Con::evaluatef("$Debug::result = %s;", breakpoint->condition);
   mPaused = false;
   if (!Con::getBoolVariable("$Debug::result"))
      return;
   // The condition may have changed the breakpoints (a front end command cannot run here, but
   // the script can reach dbgDisconnect).
   breakpoint = findBreakpoint(block->name, lineNumber);
   if (!breakpoint)
      return;
   breakpoint->hitCount++;
   if (breakpoint->hitCount < breakpoint->passCount)
      return;
   breakpoint->hitCount = 0;
   if (breakpoint->clearOnHit)
      deleteBreakpoint(breakpoint);
   stop();
}

void TelnetDebugger::stop()
{
   if (mClientSocket == InvalidSocket)
      return;

   std::vector<char> text;
   auto append = [&text](const char* piece) { text.insert(text.end(), piece, piece + Str::length(piece)); };
   append("BREAK");
   for (S32 i = S32(gEvalState.getStackDepth()) - 1; i >= 0; i--)
   {
      VariableDictionary* frame = gEvalState.stack[U32(i)];
      const char* file = frame->code && frame->code->name ? frame->code->name : "<none>";
      U32 line = 0, instruction = 0;
      if (frame->code)
         frame->code->findBreakLine(frame->ip, line, instruction);
      char number[16];
      Str::format(number, sizeof(number), " %d ", S32(line));
      append(" ");
      append(file);
      append(number);

      Namespace* ns = frame->scopeNamespace;
      if (ns && ns->mParent && ns->mParent->mPackage)
      {
         append(ns->mParent->mPackage);
         append("::");
      }
      if (ns && ns->mName)
      {
         append(ns->mName);
         append("::");
      }
      append(frame->scopeName ? frame->scopeName : "<none>");
   }
   append("\r\n");
   text.push_back(0);
   send(text.data());

   mPaused = true;
   while (mPaused)
   {
      Platform::sleep(StopPollMs);
      readInput();
      if (mClientSocket == InvalidSocket)
      {
         // The front end is gone: run on as after "CONTINUE".
         mPaused = false;
         break;
      }
   }
}

void TelnetDebugger::evaluate(const char* tag, S32 frame, const char* expression)
{
   S32 frames = S32(gEvalState.getStackDepth());
   if (frame >= frames)
      frame = frames - 1;
   if (frame < 0)
      frame = 0;

   U32 size = Str::length(expression) + 16;
   char* script = new char[size];
   Str::format(script, size, "return %s;", expression);
   ConsoleScriptEngine* engine = Con::getScriptEngine();
   const char* result = engine ? engine->evaluate(script, nullptr, frame) : "";
   delete[] script;

   U32 length = Str::length(result);
   char* value = new char[length + 1];
   Str::copy(value, result);
   flattenLineEnds(value);
   send("EVALOUT ");
   send(tag);
   send(" ");
   send(value[0] ? value : "\"\"");
   send("\r\n");
   delete[] value;
}

void TelnetDebugger::sendFileList()
{
   send("FILELISTOUT ");
   bool first = true;
   for (CodeBlock* walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile)
   {
      if (!walk->name)
         continue;
      if (!first)
         send(" ");
      send(walk->name);
      first = false;
   }
   send("\r\n");
}

void TelnetDebugger::sendBreakList(const char* fileName)
{
   CodeBlock* code = CodeBlock::find(gStringTable->insert(fileName));
   if (!code)
   {
      send("DBGERR No such file!\r\n");
      return;
   }
   U32 pairs = code->breakListSize >> 1;
   sendf("BREAKLISTOUT %s %d", code->name, S32(pairs));
   for (U32 i = 0; i < pairs; i++)
      sendf(" %d %d", S32(code->breakList[i * 2]), S32(code->breakList[i * 2 + 1]));
   send("\r\n");
}

//------------------------------------------------------------------------------
// Console output

void TelnetDebugger::onConsoleLine(const char* text)
{
   // Nothing reaches a front end before it has given the password.
   if (mState < Initialize || mClientSocket == InvalidSocket)
      return;
   U32 length = Str::length(text);
   char* line = new char[length + 8];
   Str::format(line, length + 8, "COUT %s", text);
   flattenLineEnds(line);
   send(line);
   send("\r\n");
   delete[] line;
}

void TelnetDebugger::consoleConsumer(U32, const char* text)
{
   if (TelDebugger)
      TelDebugger->onConsoleLine(text);
}
