// The animated lights' sprites and the spinning sign's face, made at build time.
#pragma once

namespace DemoLights
{
   /// Writes the editor's light icon "fxlighticon.png" and the default flare "corona.png" into an
   /// existing directory (the lighting textures'); false (and a console error) when it cannot.
   bool writeLightSprites(const char* directory);

   /// Writes the render object's face "sign.png" into an existing directory (the shapes');
   /// false (and a console error) when it cannot.
   bool writeSign(const char* directory);
}
