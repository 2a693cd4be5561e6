// The demo's sky (box faces, a cloud layer and the material list that names them) and its water's
// textures, made at build time.
#pragma once

namespace DemoSky
{
   /// Writes "sky.dml" and the textures it names, and the water's "water_surface.png" and
   /// "water_env.png", into an existing directory; false (and a console error) when it cannot.
   bool writeAll(const char* directory);

   /// Writes the lighting's textures into an existing directory: "lightFalloffMono.png", the fading
   /// disc that dynamic lights draw with on terrain and interiors, and the plain whites
   /// "whiteAlpha255.png" and "whiteNoAlpha.png"; false (and a console error) when it cannot.
   bool writeLightFalloff(const char* directory);

   /// Writes the play view's "crosshair.png" and the GUI editor's sizing and moving cursors
   /// ("editorLeftRight.png", "editorUpDown.png", "editorNWSE.png", "editorNESW.png",
   /// "editorMove.png") into an existing directory; false (and a console error) when it cannot.
   bool writeHud(const char* directory);
}
