// The constructor simple mesh record of an interior stream.
//
// Layout (little-endian; booleans one byte, 0 or 1):
//   #  item            form
//   1  primitives      U32 n, n x {U8 alpha, U32 texS, U32 texT, U32 diffuseIndex, U32 lightMapIndex,
//                      U32 start, U32 count, 4 F32 light-map equation x, 4 F32 equation y,
//                      2 U32 light-map offset, 2 U32 light-map size}
//   2  indices         U32 n, n x U16
//   3  vertices        U32 n, n x 3 F32
//   4  normals         U32 n, n x 3 F32
//   5  diffuse UVs     U32 n, n x 2 F32
//   6  light-map UVs   U32 n, n x 2 F32
//   7  material list   U8 flag; 1: the shape material list at shape version 25
//   8  textures        U32 n (at most the material count), n x {U8 flag; 1: a PNG}
//   9  kinds           U8 hasSolid, U8 hasTranslucency
//   10 bounds          3 F32 min, 3 F32 max
//   11 transform       16 F32, row-major
//   12 scale           3 F32
#include "interior/constructorSimpleMesh.h"

#include <algorithm>

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorResObjects.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"

namespace
{
   // The material list's layout depends on TSShape::readVersion, so read() sets this value around
   // the list and then puts the old one back.
   constexpr S32 MaterialListShapeVersion = 25;

   bool meshStreamOk(Stream& stream)
   {
      return stream.getStatus() == Stream::StreamOk;
   }

   // Reads a counted table: the count first, then each element through the callback. minBytes is
   // the stored size of one element, not its size in memory, so it must change whenever the
   // callback reads more or fewer bytes.
   template <class T, class Fn> bool readTable(Stream& s, Vector<T>& v, U32 minBytes, const char* what, Fn&& element)
   {
      U32 n = 0;
      s.read(&n);
      // The count is tested against the stream before setSize, so a damaged count is refused
      // before it can cause a huge allocation.
      if (!interiorCountFits(s, n, minBytes, what))
         return false;
      v.setSize(n);
      for (T& e : v)
         element(e);
      // Element reads are not tested one by one. The stream status after the loop decides, so a
      // stream that ends inside the table still fails here.
      return meshStreamOk(s);
   }

   // Writes the count and then the elements. After the first failure the && keeps the callback
   // from running again, and the result stays false.
   template <class T, class Fn> bool writeTable(Stream& s, const Vector<T>& v, Fn&& element)
   {
      bool all = s.write(U32(v.size()));
      for (const T& e : v)
         all = all && element(e);
      return all;
   }

   void readPlane(Stream& s, PlaneF& p)
   {
      s.read(&p.x), s.read(&p.y), s.read(&p.z), s.read(&p.d);
   }
   bool writePlane(Stream& s, const PlaneF& p)
   {
      return s.write(p.x) && s.write(p.y) && s.write(p.z) && s.write(p.d);
   }
   void readMeshPoint(Stream& s, Point3F& p)
   {
      s.read(&p.x), s.read(&p.y), s.read(&p.z);
   }
   bool writeMeshPoint(Stream& s, const Point3F& p)
   {
      return s.write(p.x) && s.write(p.y) && s.write(p.z);
   }
   void readPoint2(Stream& s, Point2F& p)
   {
      s.read(&p.x), s.read(&p.y);
   }
   bool writePoint2(Stream& s, const Point2F& p)
   {
      return s.write(p.x) && s.write(p.y);
   }
}

ConstructorSimpleMesh::ConstructorSimpleMesh() = default;

ConstructorSimpleMesh::~ConstructorSimpleMesh()
{
   delete materialList;
}

bool ConstructorSimpleMesh::read(Stream& stream)
{
   // The && chain follows the order of the layout, and each table starts where the one before it
   // ended. The first table that fails stops the rest. The 73 bytes of a primitive are 1 for
   // alpha, 6 x 4 for the U32 fields, 2 x 16 for the equations and 2 x 8 for offset and size.
   const bool tables =
      readTable(stream, primitives, 73, "mesh primitives",
                [&](Primitive& p)
                {
                   U8 alpha = 0;
                   stream.read(&alpha);
                   p.alpha = alpha != 0;
                   stream.read(&p.texS), stream.read(&p.texT), stream.read(&p.diffuseIndex);
                   stream.read(&p.lightMapIndex), stream.read(&p.start), stream.read(&p.count);
                   readPlane(stream, p.lightMapEquationX);
                   readPlane(stream, p.lightMapEquationY);
                   stream.read(&p.lightMapOffset.x), stream.read(&p.lightMapOffset.y);
                   stream.read(&p.lightMapSize.x), stream.read(&p.lightMapSize.y);
                }) &&
      readTable(stream, indices, 2, "mesh indices", [&](U16& i) { stream.read(&i); }) &&
      readTable(stream, verts, 12, "mesh vertices", [&](Point3F& p) { readMeshPoint(stream, p); }) &&
      readTable(stream, norms, 12, "mesh normals", [&](Point3F& p) { readMeshPoint(stream, p); }) &&
      readTable(stream, diffuseUVs, 8, "mesh texture coordinates", [&](Point2F& p) { readPoint2(stream, p); }) &&
      readTable(stream, lightmapUVs, 8, "mesh light-map coordinates", [&](Point2F& p) { readPoint2(stream, p); });
   if (!tables)
      return false;

   U8 hasList = 0;
   stream.read(&hasList);
   // A list left by an earlier read is released first. Clearing the pointer matters because the
   // failures below return early, and the destructor would otherwise delete the same list twice.
   delete materialList;
   materialList = nullptr;
   if (hasList)
   {
      // The list reads as in a shape of the current version, whatever shape was read last.
      const S32 savedVersion = TSShape::readVersion;
      TSShape::readVersion = MaterialListShapeVersion;
      materialList = new TSMaterialList;
      const bool listRead = materialList->read(stream);
      // readVersion is shared static state, so it is restored before the result is tested. A
      // failed list then leaves no changed version behind for the next shape.
      TSShape::readVersion = savedVersion;
      if (!listRead)
         return false;
   }
   U32 textureCount = 0;
   stream.read(&textureCount);
   // Without a list the count is 0, so a nonzero texture count is refused below. The loop can
   // therefore use materialList without a null test.
   const U32 materialCount = materialList ? materialList->size() : 0;
   if (!meshStreamOk(stream) || textureCount > materialCount)
   {
      Con::errorf("ConstructorSimpleMesh::read: %u textures for %u materials.", textureCount, materialCount);
      return false;
   }
   for (U32 i = 0; i < textureCount; i++)
   {
      U8 hasBitmap = 0;
      stream.read(&hasBitmap);
      // A zero flag has no picture after it, and the material keeps whatever texture the list gave
      // it.
      if (!hasBitmap)
         continue;
      GBitmap* bitmap = new GBitmap;
      if (!bitmap->readPNG(stream))
      {
         // The bitmap has not been handed to a texture handle yet, so this path has to free it.
         delete bitmap;
         Con::errorf("ConstructorSimpleMesh::read: texture %u is not a readable PNG.", i);
         return false;
      }
      // The inline picture becomes the material's texture (kept only where textures exist).
      if (TextureManager::isCreated())
         materialList->setMaterialTexture(i, TextureHandle(materialList->getMaterialName(i), bitmap, false));
      else
         delete bitmap;
   }

   U8 solid = 0, translucent = 0;
   stream.read(&solid);
   stream.read(&translucent);
   hasSolid = solid != 0;
   hasTranslucency = translucent != 0;
   // The stored bounds are replaced at the end, but they must still be read so that the transform
   // and scale are taken from the right place.
   readMeshPoint(stream, bounds.min);
   readMeshPoint(stream, bounds.max);
   for (F32& f : transform.m)
      stream.read(&f);
   readMeshPoint(stream, scale);
   // Validation waits until the whole record is in, as it compares the tables with each other and
   // with the material list. On failure the object keeps what it has read, so the caller must not
   // draw it.
   if (!meshStreamOk(stream) || !validate())
      return false;
   computeBounds();
   return true;
}

bool ConstructorSimpleMesh::write(Stream& stream) const
{
   // Fields go out in exactly the order read() takes them. A change to one side needs the same
   // change on the other and in the 73-byte element size.
   bool all = writeTable(stream, primitives,
                         [&](const Primitive& p)
                         {
                            return stream.write(U8(p.alpha ? 1 : 0)) && stream.write(p.texS) && stream.write(p.texT) &&
                                   stream.write(p.diffuseIndex) && stream.write(p.lightMapIndex) &&
                                   stream.write(p.start) && stream.write(p.count) &&
                                   writePlane(stream, p.lightMapEquationX) && writePlane(stream, p.lightMapEquationY) &&
                                   stream.write(p.lightMapOffset.x) && stream.write(p.lightMapOffset.y) &&
                                   stream.write(p.lightMapSize.x) && stream.write(p.lightMapSize.y);
                         }) &&
              writeTable(stream, indices, [&](U16 i) { return stream.write(i); }) &&
              writeTable(stream, verts, [&](const Point3F& p) { return writeMeshPoint(stream, p); }) &&
              writeTable(stream, norms, [&](const Point3F& p) { return writeMeshPoint(stream, p); }) &&
              writeTable(stream, diffuseUVs, [&](const Point2F& p) { return writePoint2(stream, p); }) &&
              writeTable(stream, lightmapUVs, [&](const Point2F& p) { return writePoint2(stream, p); });
   all = all && stream.write(U8(materialList ? 1 : 0));
   if (materialList)
   {
      // The texture count written is the material count, the largest that read() accepts. Each
      // material thus gets a flag, even when it has no bitmap.
      all = all && materialList->write(stream) && stream.write(U32(materialList->size()));
      for (U32 i = 0; i < materialList->size() && all; i++)
      {
         const TextureHandle& texture = materialList->getMaterial(i);
         // An unset handle or one without a bitmap gives null, which is written as a 0 flag with
         // no PNG after it.
         const GBitmap* bitmap = texture ? texture.getBitmap() : nullptr;
         all = stream.write(U8(bitmap ? 1 : 0)) && (!bitmap || bitmap->writePNG(stream));
      }
   }
   else
      all = all && stream.write(U32(0));
   all = all && stream.write(U8(hasSolid ? 1 : 0)) && stream.write(U8(hasTranslucency ? 1 : 0)) &&
         writeMeshPoint(stream, bounds.min) && writeMeshPoint(stream, bounds.max);
   for (F32 f : transform.m)
      all = all && stream.write(f);
   return all && writeMeshPoint(stream, scale);
}

// read() accepts a record only if this passes, and render() relies on it, since it hands the
// arrays to GL without further range tests. Light-map indices are not covered here because the
// mesh does not know the interior's light maps; Interior::validate() checks those.
bool ConstructorSimpleMesh::validate() const
{
   // Silent, as the reader has no message for it: an index out of range would be read past its array.
   auto fault = [](const char*, U32) { return false; };
   // GL reads every per-vertex array at each index.
   if (norms.size() != verts.size() || diffuseUVs.size() != verts.size() || lightmapUVs.size() != verts.size())
      return fault("per-vertex array of length", norms.size());
   for (U32 i = 0; i < indices.size(); i++)
      if (indices[i] >= verts.size())
         return fault("index", i);
   const U32 materialCount = materialList ? materialList->size() : 0;
   for (U32 i = 0; i < primitives.size(); i++)
   {
      const Primitive& p = primitives[i];
      // The sum is made in 64 bits because it could wrap in 32: start 0xFFFFFFFF with count 2
      // would become 1 and pass. An empty strip may start right at the end of the indices.
      if (U64(p.start) + p.count > indices.size())
         return fault("strip of primitive", i);
      // With no material list the index is not tested, which is harmless to drawing because
      // render() returns at once in that case.
      if (materialList && p.diffuseIndex >= materialCount)
         return fault("material of primitive", i);
   }
   return true;
}

void ConstructorSimpleMesh::computeBounds()
{
   // The box starts inside out, so the first vertex sets both corners and later ones only widen
   // it. With no vertices it stays inside out.
   bounds = Box3F(F32_MAX, F32_MAX, F32_MAX, -F32_MAX, -F32_MAX, -F32_MAX);
   for (const Point3F& p : verts)
      bounds.extend(p);
}

void ConstructorSimpleMesh::render(bool alphaPass, bool textureOn, bool lightMapOn, bool swapUnits,
                                   S32 interiorLightMapHandle, S32 instanceLightMapHandle) const
{
   // Each strip looks up its material in the list, and an empty vertex table has no arrays to
   // point GL at.
   if (!materialList || verts.empty())
      return;
   const GLenum materialUnit = swapUnits ? GL_TEXTURE1_ARB : GL_TEXTURE0_ARB;
   const GLenum lightMapUnit = swapUnits ? GL_TEXTURE0_ARB : GL_TEXTURE1_ARB;
   // GL keeps only pointers into these vectors, with the first two arrays shared by both units, so
   // the tables must not be resized before the draw calls are done.
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glVertexPointer(3, GL_FLOAT, 0, verts.address());
   glNormalPointer(GL_FLOAT, 0, norms.address());
   // The client-side unit chosen here governs the coordinate arrays only. Texture binding follows
   // the separate glActiveTextureARB selection used in the loop.
   glClientActiveTextureARB(materialUnit);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, 0, diffuseUVs.address());
   glClientActiveTextureARB(lightMapUnit);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, 0, lightmapUVs.address());

   // All bits set stands for nothing bound yet. Zero would not do, as it is the name used for a
   // missing texture, and the first such strip would then skip its bind.
   U32 lastTexture = ~0u, lastLightMap = ~0u;
   for (const Primitive& p : primitives)
   {
      if (p.alpha != alphaPass)
         continue;
      if (textureOn)
      {
         const TextureHandle& texture = materialList->getMaterial(p.diffuseIndex);
         const U32 name = texture ? texture.getGLName() : 0;
         if (name != lastTexture)
         {
            glActiveTextureARB(materialUnit);
            glBindTexture(GL_TEXTURE_2D, name);
            // Wrap modes belong to the bound texture object, so they have to be set after the bind
            // and while the material unit is still active.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(p.texS));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(p.texT));
            glActiveTextureARB(GL_TEXTURE0_ARB);
            lastTexture = name;
         }
      }
      if (lightMapOn && interiorLightMapHandle != InteriorLMManager::NoHandle)
      {
         // The index is held against the number of handles under instance 0 before the instance's
         // own light map is fetched. An index past them binds texture 0 instead.
         const TextureHandle* lightMap =
            p.lightMapIndex < InteriorLMManager::getHandles(interiorLightMapHandle, 0).size()
               ? InteriorLMManager::getHandle(interiorLightMapHandle, instanceLightMapHandle, p.lightMapIndex)
               : nullptr;
         const U32 name = lightMap && *lightMap ? lightMap->getGLName() : 0;
         if (name != lastLightMap)
         {
            glActiveTextureARB(lightMapUnit);
            glBindTexture(GL_TEXTURE_2D, name);
            glActiveTextureARB(GL_TEXTURE0_ARB);
            lastLightMap = name;
         }
      }
      // start counts indices, not bytes, as the addition is on a U16 pointer. A strip of n indices
      // gives n - 2 triangles, so a count of 5 draws 3.
      glDrawElements(GL_TRIANGLE_STRIP, GLsizei(p.count), GL_UNSIGNED_SHORT, indices.address() + p.start);
   }

   // Both units had their coordinate arrays enabled, with or without swapUnits, so both are
   // disabled. Unit 0 comes last so that it is left as the active client unit.
   glClientActiveTextureARB(GL_TEXTURE1_ARB);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glClientActiveTextureARB(GL_TEXTURE0_ARB);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
}
