// What the game does around a focus change of its window: input, rendering and the canvas.
#pragma once

namespace Gui
{
   /// Input stops and its device manager is disabled; with the flag (a full-screen display that
   /// loses its device) nothing is drawn until the resume.
   void suspendForVideoSwitch(bool clearRenderFlag);
   /// The device manager is enabled and input active again, drawing resumes and the canvas
   /// forgets the regions it kept for the frame before.
   void resumeAfterVideoSwitch();
}
