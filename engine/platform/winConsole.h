// The text console on the terminal: echo of console lines, and a line editor whose lines become console events.
#pragma once

#include <string>

#include "platform/types.h"

/// The terminal beside the game ("enableWinConsole"). While enabled, every console line is shown
/// there, and lines typed there (with backspace, a ten-line history on the arrow keys and tab
/// completion) are posted as ConsoleEvents.
class WinConsole
{
public:
   enum
   {
      MaxLineLength = 512, ///< with the terminator
      HistorySize   = 10,
   };

   /// Makes the one, disabled console and registers its echo; destroy undoes both.
   static void create();
   static void destroy();
   static WinConsole* get() { return smConsole; }

   /// Reads standard input and writes standard output by default; tests hand in a terminal.
   void setStreams(int inputFd, int outputFd);

   bool isEnabled() const { return mEnabled; }
   /// The input a waiting main loop watches: -1 when the console is off or its input ended.
   int getWaitFd() const { return mEnabled && !mInputClosed ? mInputFd : -1; }
   /// On: puts a terminal input into raw mode, sets the title from "Con::WindowTitle" and prints
   /// the prompt. Off: stops echo and input and restores the terminal.
   void enable(bool enabled);
   /// Reads the keys waiting on the input, without blocking; a finished line is posted.
   void process();
   /// Writes a console line above the line being typed, which is shown again after the prompt.
   void printLine(const char* line);
   /// Formats (4096 bytes), turns tabs into '^', strips colour codes and writes.
   void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

   const char* getInputLine() const { return mInput; }
   const char* getHistory(U32 slot) const { return slot < HistorySize ? mHistory[slot] : ""; }

private:
   WinConsole();
   ~WinConsole();

   static void consumer(U32 level, const char* text);

   void handleByte(U8 c);
   void eraseInput();
   void setInput(const char* text);
   void submitLine();
   void historyUp();
   void historyDown();
   void complete(bool forward);
   void echo(const char* text);
   void write(const char* text, size_t length);
   const char* prompt() const;
   void setRawMode(bool raw);

   static WinConsole* smConsole;

   bool mEnabled;
   int mInputFd;
   int mOutputFd;
   bool mInputClosed;
   char mInput[MaxLineLength];
   U32 mInputLength;
   char mHistory[HistorySize][MaxLineLength];
   U32 mHistoryIndex;
   U32 mEscapeState;     ///< escape sequences may arrive split across passes
   bool mLastWasReturn;  ///< a line feed right after a carriage return ends no second line
   std::string mEcho;    ///< gathered during a pass, written once at its end
};
