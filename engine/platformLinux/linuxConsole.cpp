// The text console on a POSIX terminal: raw keyboard input, line editing, history and echo.
#include "platform/winConsole.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/conOutput.h"
#include "platform/event.h"

WinConsole* WinConsole::smConsole = nullptr;

namespace
{
   /// What the console above supplies: prompt, title, completion, colour stripping, echo.
   const Platform::ConsoleHooks& hooks()
   {
      return Platform::getConsoleHooks();
   }

   enum EscapeState
   {
      EscapeNone     = 0,
      EscapeStarted  = 1, ///< ESC seen
      EscapeSequence = 2, ///< ESC [ or ESC O seen: parameters until a final byte
   };

   // The terminal's settings before raw mode, restored at exit even when the program ends early.
   struct SavedTerminal
   {
      bool saved = false;
      int fd = -1;
      termios settings{};
   };
   SavedTerminal gSavedTerminal;
   bool gRestoreAtExitInstalled = false;

   void restoreTerminal()
   {
      if (gSavedTerminal.saved)
      {
         tcsetattr(gSavedTerminal.fd, TCSANOW, &gSavedTerminal.settings);
         gSavedTerminal.saved = false;
      }
   }
}

//------------------------------------------------------------------------------

void WinConsole::create()
{
   if (smConsole)
      return;
   smConsole = new WinConsole();
   if (hooks().registerConsumer)
      hooks().registerConsumer(consumer, true);
}

void WinConsole::destroy()
{
   if (!smConsole)
      return;
   if (hooks().registerConsumer)
      hooks().registerConsumer(consumer, false);
   delete smConsole;
   smConsole = nullptr;
}

WinConsole::WinConsole()
   : mEnabled(false), mInputFd(STDIN_FILENO), mOutputFd(STDOUT_FILENO), mInputClosed(false),
     mInput{}, mInputLength(0), mHistory{}, mHistoryIndex(0), mEscapeState(EscapeNone),
     mLastWasReturn(false)
{
}

WinConsole::~WinConsole()
{
   setRawMode(false);
}

void WinConsole::setStreams(int inputFd, int outputFd)
{
   bool wasEnabled = mEnabled;
   if (wasEnabled)
      setRawMode(false);
   mInputFd = inputFd;
   mOutputFd = outputFd;
   mInputClosed = false;
   if (wasEnabled)
      setRawMode(true);
}

void WinConsole::enable(bool enabled)
{
   if (enabled == mEnabled)
      return;
   mEnabled = enabled;
   if (!enabled)
   {
      setRawMode(false);
      return;
   }

   setRawMode(true);
   const char* title = hooks().getVariable ? hooks().getVariable("Con::WindowTitle") : nullptr;
   if (title && title[0] && isatty(mOutputFd))
   {
      std::string sequence = std::string("\x1b]0;") + title + "\x07";
      write(sequence.data(), sequence.size());
   }
   const char* p = prompt();
   write(p, std::strlen(p));
}

void WinConsole::setRawMode(bool raw)
{
   if (!raw)
   {
      if (gSavedTerminal.saved && gSavedTerminal.fd == mInputFd)
         restoreTerminal();
      return;
   }
   if (gSavedTerminal.saved || !isatty(mInputFd))
      return;

   termios settings;
   if (tcgetattr(mInputFd, &settings) != 0)
      return;
   gSavedTerminal.settings = settings;
   gSavedTerminal.fd = mInputFd;
   gSavedTerminal.saved = true;
   if (!gRestoreAtExitInstalled)
   {
      std::atexit(restoreTerminal);
      gRestoreAtExitInstalled = true;
   }

   // Keys one by one, without the terminal's echo; interrupt keys keep working.
   settings.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
   settings.c_iflag &= ~tcflag_t(ICRNL | INLCR | IXON);
   settings.c_cc[VMIN] = 1;
   settings.c_cc[VTIME] = 0;
   tcsetattr(mInputFd, TCSANOW, &settings);
}

const char* WinConsole::prompt() const
{
   const char* p = hooks().getVariable ? hooks().getVariable("Con::Prompt") : nullptr;
   return p ? p : "";
}

void WinConsole::write(const char* text, size_t length)
{
   while (length > 0)
   {
      ssize_t put = ::write(mOutputFd, text, length);
      if (put < 0 && errno == EINTR)
         continue;
      if (put <= 0)
         return;
      text += put;
      length -= size_t(put);
   }
}

void WinConsole::echo(const char* text)
{
   mEcho += text;
}

//--- output -------------------------------------------------------------------------------------

void WinConsole::consumer(U32 level, const char* text)
{
   if (smConsole && smConsole->mEnabled)
      smConsole->printLine(text);
}

void WinConsole::printLine(const char* line)
{
   if (!mEnabled)
      return;
   // Back to the start of the typed line, the output, then the prompt and the typed text again.
   std::string out = "\r";
   if (isatty(mOutputFd))
      out += "\x1b[K";
   std::string text = line ? line : "";
   if (hooks().stripColorChars)
   {
      std::string copy = text;
      hooks().stripColorChars(copy.data());
      text = copy.c_str();
   }
   // The terminal shows tabs as '^', as written text does.
   for (char& c : text)
      if (c == '\t')
         c = '^';
   out += text;
   out += "\n";
   out += prompt();
   out.append(mInput, mInputLength);
   write(out.data(), out.size());
}

void WinConsole::printf(const char* format, ...)
{
   char buffer[4096];
   va_list args;
   va_start(args, format);
   std::vsnprintf(buffer, sizeof(buffer), format, args);
   va_end(args);
   for (char* p = buffer; *p; p++)
      if (*p == '\t')
         *p = '^';
   if (hooks().stripColorChars)
      hooks().stripColorChars(buffer);
   write(buffer, std::strlen(buffer));
}

//--- input --------------------------------------------------------------------------------------

void WinConsole::process()
{
   if (!mEnabled || mInputClosed || mInputFd < 0)
      return;

   mEcho.clear();
   U8 buffer[256];
   for (;;)
   {
      pollfd waiting = { mInputFd, POLLIN, 0 };
      int ready = poll(&waiting, 1, 0);
      if (ready < 0 && errno == EINTR)
         continue;
      if (ready <= 0 || !(waiting.revents & (POLLIN | POLLHUP | POLLERR)))
         break;
      ssize_t got = ::read(mInputFd, buffer, sizeof(buffer));
      if (got < 0 && errno == EINTR)
         continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
         break;
      if (got <= 0)
      {
         // The end of the input (or a terminal that went away): nothing more can be typed.
         mInputClosed = true;
         break;
      }
      for (ssize_t i = 0; i < got; i++)
         handleByte(buffer[i]);
      if (size_t(got) < sizeof(buffer))
         break;
   }
   if (!mEcho.empty())
      write(mEcho.data(), mEcho.size());
   mEcho.clear();
}

void WinConsole::handleByte(U8 c)
{
   bool afterReturn = mLastWasReturn;
   mLastWasReturn = false;

   if (mEscapeState == EscapeStarted)
   {
      mEscapeState = (c == '[' || c == 'O') ? EscapeSequence : EscapeNone;
      return;
   }
   if (mEscapeState == EscapeSequence)
   {
      // Parameter and intermediate bytes go by; the final byte names the key.
      if (c >= 0x40 && c <= 0x7E)
      {
         mEscapeState = EscapeNone;
         if (c == 'A')
            historyUp();
         else if (c == 'B')
            historyDown();
         else if (c == 'Z')
            complete(false);
      }
      else if (c < 0x20 || c > 0x7E)
         mEscapeState = EscapeNone;
      return;
   }

   switch (c)
   {
      case 0x1B:
         mEscapeState = EscapeStarted;
         return;
      case '\r':
         submitLine();
         mLastWasReturn = true;
         return;
      case '\n':
         if (!afterReturn)
            submitLine();
         return;
      case 0x7F:
      case 0x08:
         if (mInputLength > 0)
         {
            // A UTF-8 character goes as a whole: its continuation bytes with it.
            do
               mInputLength--;
            while (mInputLength > 0 && (U8(mInput[mInputLength]) & 0xC0) == 0x80);
            mInput[mInputLength] = 0;
            echo("\b \b");
         }
         return;
      case '\t':
         complete(true);
         return;
      default:
         break;
   }

   if (c < 0x20)
      return;
   // A full line takes no more characters.
   if (mInputLength >= MaxLineLength - 1)
      return;
   mInput[mInputLength++] = char(c);
   mInput[mInputLength] = 0;
   char one[2] = { char(c), 0 };
   echo(one);
}

// The echo gathered before an erase is kept: dropped, the erase would wipe the prompt instead of the typed text.
void WinConsole::eraseInput()
{
   // One column per character: UTF-8 continuation bytes take none.
   for (U32 i = 0; i < mInputLength; i++)
      if ((U8(mInput[i]) & 0xC0) != 0x80)
         echo("\b \b");
}

void WinConsole::setInput(const char* text)
{
   std::strncpy(mInput, text, MaxLineLength - 1);
   mInput[MaxLineLength - 1] = 0;
   mInputLength = U32(std::strlen(mInput));
   echo(mInput);
}

void WinConsole::submitLine()
{
   echo("\n");

   ConsoleEvent event;
   std::memcpy(event.data, mInput, mInputLength + 1);
   event.size = U16(ConsoleEvent::HeaderSize + mInputLength + 1);
   Platform::postEvent(event);

   if (mHistoryIndex >= HistorySize)
      mHistoryIndex = 0;
   std::memcpy(mHistory[mHistoryIndex], mInput, mInputLength + 1);
   mHistoryIndex = (mHistoryIndex + 1) % HistorySize;

   echo(prompt());
   mInputLength = 0;
   mInput[0] = 0;
}

void WinConsole::historyUp()
{
   U32 index = (mHistoryIndex + HistorySize - 1) % HistorySize;
   if (!mHistory[index][0])
      return;
   mHistoryIndex = index;
   eraseInput();
   setInput(mHistory[mHistoryIndex]);
}

void WinConsole::historyDown()
{
   if (mHistory[mHistoryIndex][0])
      mHistoryIndex = (mHistoryIndex + 1) % HistorySize;
   eraseInput();
   setInput(mHistory[mHistoryIndex]);
}

void WinConsole::complete(bool forward)
{
   if (!hooks().tabComplete)
      return;
   eraseInput();
   // The whole line is room: the echo has its own, and 512 - 3 x typed would go below 0 past 170 characters.
   hooks().tabComplete(mInput, mInputLength, MaxLineLength, forward);
   mInput[MaxLineLength - 1] = 0;
   mInputLength = U32(std::strlen(mInput));
   echo(mInput);
}
