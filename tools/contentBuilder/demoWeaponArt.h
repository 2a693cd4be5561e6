// The blaster's art, made in code: the gun's shape and its metal texture, and its shot, reload and
// empty-click sounds.
#pragma once

class TSShape;
class GBitmap;

namespace DemoWeaponArt
{
   /// The blaster along +y: grip, receiver, magazine, charging coil, barrel and sight, with the
   /// nodes "mountPoint" (where the hand holds it), "muzzlePoint" and "ejectPoint".
   TSShape* makeBlaster();
   /// A blaster cell, the ammunition lying about: a block with the blaster's texture.
   TSShape* makeBlasterCell();
   /// The texture of both: brushed dark metal with panel lines and a glowing strip (RGB, 64 x 64).
   GBitmap* makeBlasterTexture();

   /// Writes "blaster.dts", "blasterCell.dts" and "blaster.png" into an existing directory; false (and a console
   /// error) when it cannot.
   bool writeShapes(const char* directory);
   /// Writes "blasterFire.wav", "blasterReload.wav" and "blasterDry.wav" (16-bit mono, 22050 Hz)
   /// into an existing directory; false when it cannot.
   bool writeSounds(const char* directory);
}
