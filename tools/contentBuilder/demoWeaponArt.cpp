// The blaster: a handful of boxes put together by TSShapeBuilder, a metal texture, and three sounds
// synthesised from sines and seeded noise, so the same bytes come out of every build.
#include "demoWeaponArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "demoSounds.h"
#include "dgl/gBitmap.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"

namespace
{
   typedef TSShapeBuilder::Mesh Mesh;

   struct Part
   {
      Point3F centre;
      Point3F half;
   };

   // The finer detail draws every part; the coarse one only the first three (receiver, barrel, grip).
   const Part BlasterParts[] = {
      { { 0.0f, 0.12f, 0.05f }, { 0.05f, 0.2f, 0.06f } },    // receiver
      { { 0.0f, 0.5f, 0.07f }, { 0.025f, 0.2f, 0.025f } },   // barrel
      { { 0.0f, 0.0f, -0.09f }, { 0.035f, 0.045f, 0.09f } }, // grip
      { { 0.0f, 0.19f, -0.07f }, { 0.03f, 0.05f, 0.07f } },  // magazine
      { { 0.0f, 0.36f, 0.07f }, { 0.045f, 0.06f, 0.045f } }, // charging coil
      { { 0.0f, 0.7f, 0.07f }, { 0.04f, 0.02f, 0.04f } },    // muzzle ring
      { { 0.0f, 0.08f, 0.13f }, { 0.012f, 0.05f, 0.02f } },  // sight
      { { 0.0f, -0.1f, 0.04f }, { 0.03f, 0.04f, 0.04f } },   // back cap
   };
   constexpr U32 CoarseParts = 3;

   /// Appends a box as six two-triangle faces, each face mapping the whole texture, wound clockwise
   /// seen from outside as the shapes draw their front faces.
   void addBox(Mesh& mesh, const Part& part)
   {
      static const F32 faces[6][3] = {
         { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 }
      };
      for (const auto& f : faces)
      {
         const Point3F n(f[0], f[1], f[2]);
         const Point3F u = std::fabs(n.z) > 0.5f ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
         const Point3F v = mCross(u, n);
         const U16 base = U16(mesh.vertices.size());
         const F32 corners[4][2] = { { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 } };
         for (const auto& c : corners)
         {
            const Point3F d = n + u * c[0] + v * c[1];
            mesh.vertices.push_back(Point3F(part.centre.x + d.x * part.half.x, part.centre.y + d.y * part.half.y,
                                            part.centre.z + d.z * part.half.z));
            mesh.normals.push_back(n);
            mesh.texCoords.push_back(Point2F(0.5f + 0.5f * c[0], 0.5f + 0.5f * c[1]));
         }
         const U16 start = U16(mesh.indices.size());
         for (U16 k : { U16(0), U16(1), U16(2), U16(2), U16(1), U16(3) })
            mesh.indices.push_back(U16(base + k));
         mesh.primitives.push_back({ start, 6, TSMesh::Primitive::Triangles | 0u });
      }
      mesh.verticesPerFrame = S32(mesh.vertices.size());
   }

   /// Noise from a fixed seed.
   struct Noise
   {
      U32 state;
      explicit Noise(U32 seed) : state(0x9E3779B9u ^ seed) {}
      F64 next()
      {
         state = state * 1664525u + 1013904223u;
         return F64(state >> 8) / F64(1u << 23) - 1.0;
      }
   };

   /// A metallic click: a short burst of bright noise with two ringing partials, starting at `at`.
   void addClick(std::vector<F64>& out, U32 rate, F64 at, F64 pitch, U32 seed)
   {
      Noise noise(seed);
      const size_t first = size_t(at * rate);
      const size_t length = std::min(out.size() - std::min(out.size(), first), size_t(rate * 0.06));
      F64 low = 0;
      for (size_t i = 0; i < length; i++)
      {
         const F64 t = F64(i) / rate;
         const F64 n = noise.next();
         low += (n - low) * 0.6;
         const F64 ring = 0.6 * std::sin(2 * M_PI * pitch * t) + 0.3 * std::sin(2 * M_PI * pitch * 2.76 * t);
         out[first + i] += ((n - low) * 0.8 + ring) * std::exp(-t * 90);
      }
   }

   /// The shot: a falling zap (a sweep from 2200 to 260 Hz with a buzzing overtone) over a puff of
   /// noise, 0.35 s.
   std::vector<F64> fireSound(U32 rate)
   {
      std::vector<F64> out(size_t(rate * 0.35));
      Noise noise(11);
      F64 phase = 0, low = 0;
      for (size_t i = 0; i < out.size(); i++)
      {
         const F64 t = F64(i) / rate;
         const F64 frequency = 260 + 1940 * std::exp(-t * 14);
         phase += 2 * M_PI * frequency / rate;
         const F64 tone = std::sin(phase) + 0.35 * std::sin(3 * phase) * std::sin(2 * M_PI * 55 * t);
         low += (noise.next() - low) * 0.3;
         out[i] = (0.75 * tone + 0.5 * low * std::exp(-t * 30)) * std::min(1.0, t / 0.002) * std::exp(-t * 9);
      }
      return out;
   }

   /// The reload: the magazine out (a click), a rising charging whine, the magazine home (a
   /// lower, harder click), 0.9 s.
   std::vector<F64> reloadSound(U32 rate)
   {
      std::vector<F64> out(size_t(rate * 0.9));
      F64 phase = 0;
      for (size_t i = 0; i < out.size(); i++)
      {
         const F64 t = F64(i) / rate;
         if (t < 0.15 || t > 0.75)
            continue;
         const F64 s = (t - 0.15) / 0.6;
         phase += 2 * M_PI * (300 + 900 * s) / rate;
         out[i] = 0.25 * std::sin(phase) * std::sin(M_PI * s);
      }
      addClick(out, rate, 0.02, 1900, 21);
      addClick(out, rate, 0.78, 1200, 22);
      return out;
   }

   /// The empty click: one dry tick, 0.1 s.
   std::vector<F64> drySound(U32 rate)
   {
      std::vector<F64> out(size_t(rate * 0.1));
      addClick(out, rate, 0.0, 2600, 31);
      return out;
   }
}

TSShape* DemoWeaponArt::makeBlaster()
{
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   b.addNode("mountPoint", root, Point3F(0, 0.0f, 0.0f));
   b.addNode("muzzlePoint", root, Point3F(0, 0.73f, 0.07f));
   b.addNode("ejectPoint", root, Point3F(0.06f, 0.15f, 0.08f));
   const S32 object = b.addObject("blaster", root, 2);
   const S32 first = b.objects[object].firstMesh;
   for (const Part& part : BlasterParts)
      addBox(b.meshes[first], part);
   for (U32 p = 0; p < CoarseParts; p++)
      addBox(b.meshes[first + 1], BlasterParts[p]);
   b.addSubshape();
   b.addDetail("detail128", 0, 0, 128.0f);
   b.addDetail("detail16", 0, 1, 16.0f);
   b.smallestVisibleDetail = 1;
   b.smallestVisibleSize = 16.0f;
   TSMaterialList* materials = new TSMaterialList;
   materials->push("blaster", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT);
   return b.build(materials);
}

TSShape* DemoWeaponArt::makeBlasterCell()
{
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   const S32 object = b.addObject("blasterCell", root, 1);
   addBox(b.meshes[b.objects[object].firstMesh], { { 0.0f, 0.0f, 0.25f }, { 0.2f, 0.12f, 0.25f } });
   b.addSubshape();
   b.addDetail("detail64", 0, 0, 64.0f);
   b.smallestVisibleDetail = 0;
   b.smallestVisibleSize = 64.0f;
   TSMaterialList* materials = new TSMaterialList;
   materials->push("blaster", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT);
   return b.build(materials);
}

GBitmap* DemoWeaponArt::makeBlasterTexture()
{
   GBitmap* bitmap = new GBitmap(64, 64, false, RGB);
   Noise noise(41);
   // Brushed streaks: a slow random walk along each row.
   F64 streak[64];
   for (F64& s : streak)
      s = noise.next();
   for (U32 y = 0; y < 64; y++)
   {
      F64 walk = streak[y] * 6;
      for (U32 x = 0; x < 64; x++)
      {
         walk = walk * 0.9 + noise.next() * 1.5;
         U8* p = bitmap->getAddress(x, y);
         // A bevel: lighter towards the top-left edge of each face, darker at the bottom-right.
         const F64 bevel = (x < 3 || y < 3) ? 22 : (x > 60 || y > 60) ? -28 : 0;
         const bool panelLine = y == 21 || y == 42 || (x == 32 && (y < 21 || y > 42));
         const bool rivet = (x == 8 || x == 55) && (y == 10 || y == 53);
         const bool glow = y >= 29 && y <= 34 && x > 6 && x < 57;
         F64 r = 78 + walk + streak[y] * 5 + bevel, g = 82 + walk + streak[y] * 5 + bevel, bl = 90 + walk + bevel;
         if (panelLine || rivet)
            r = g = bl = 34;
         if (glow)
         {
            const F64 core = 1.0 - std::fabs(F64(y) - 31.5) / 3.0;
            r = 60 + 80 * core;
            g = 170 + 80 * core;
            bl = 230 + 25 * core;
         }
         p[0] = U8(std::clamp(r, 0.0, 255.0));
         p[1] = U8(std::clamp(g, 0.0, 255.0));
         p[2] = U8(std::clamp(bl, 0.0, 255.0));
      }
   }
   return bitmap;
}

bool DemoWeaponArt::writeShapes(const char* directory)
{
   const std::string base = std::string(directory) + "/";
   TSShape* shape = makeBlaster();
   TSShape* cell = makeBlasterCell();
   GBitmap* texture = makeBlasterTexture();
   FileStream blaster, cellFile, png;
   const bool ok = blaster.open((base + "blaster.dts").c_str(), FileStream::Write) && shape->write(blaster) &&
                   cellFile.open((base + "blasterCell.dts").c_str(), FileStream::Write) && cell->write(cellFile) &&
                   png.open((base + "blaster.png").c_str(), FileStream::Write) && texture->writePNG(png);
   if (!ok)
      Con::errorf("DemoWeaponArt: cannot write the blaster's shapes into %s", directory);
   delete texture;
   delete cell;
   delete shape;
   return ok;
}

bool DemoWeaponArt::writeSounds(const char* directory)
{
   constexpr U32 Rate = 22050;
   const std::string folder(directory);
   return DemoSounds::writeWave(folder + "/blasterFire.wav", fireSound(Rate), 0.8, Rate) &&
          DemoSounds::writeWave(folder + "/blasterReload.wav", reloadSound(Rate), 0.8, Rate) &&
          DemoSounds::writeWave(folder + "/blasterDry.wav", drySound(Rate), 0.6, Rate);
}
