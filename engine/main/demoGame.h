// The demo game: the program's game interface, with the start-up, main loop and shutdown of every library.
#pragma once

#include "platform/gameInterface.h"

class GuiCanvas;

class DemoGame : public GameInterface
{
public:
   S32 main(S32 argc, const char** argv) override;

   /// A display device going away and coming back: the texture manager's kill and resurrection.
   void releaseTextures() override;
   void restoreTextures() override;
   void suspendGameForVideoSwitch(bool clearRenderFlag) override;
   void resumeGameAfterVideoSwitch() override;
   void processQuitEvent() override;
   void processTimeEvent(TimeEvent* event) override;
   /// The action maps and the canvas (Gui::routeInputEvent); mouse moves to the canvas alone.
   void processInputEvent(InputEvent* event) override;
   void processMouseMoveEvent(MouseMoveEvent* event) override;
   void processConsoleEvent(ConsoleEvent* event) override;
   void processPacketEvent(PacketEvent* event) override;
   void processTcpAcceptEvent(TcpAcceptEvent* event) override;
   void processTcpReceiveEvent(TcpReceiveEvent* event) override;
   void processTcpNotifyEvent(TcpNotifyEvent* event) override;
   /// The random generators as at start-up; the process lists' and the tickables' clocks on a
   /// tick boundary; the script function "onJournalStart", when there is one.
   void startJournalRun() override;
};

bool initLibraries();
bool initGame(S32 argc, const char** argv);
bool runEntryScript(S32 argc, const char** argv);
void shutdownGame();
void shutdownLibraries();
void updateFps();
/// One frame of the canvas: the global frame counter rises, then the canvas draws (only its
/// pre-render pass on the frames "frameSkip" N > 0 skips); the frame count rises after.
void renderCanvasFrame(GuiCanvas* canvas, S32 frameSkip, U32& frameCount);
