// Objects that draw their own editing aids over the world editor's view (the AI path graph's links).
#pragma once

class EditorOverlayObject
{
public:
   virtual ~EditorOverlayObject() = default;
   /// Called once a frame while the world editor draws its overlay, in world space, depth test on.
   virtual void renderEditorOverlay() = 0;
};
