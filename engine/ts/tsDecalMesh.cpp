// Decal record (v: file version; "16" marks the 16-bit part):
//   v < 20: checkpoint, then 15 words passed over
//   S32 p          primitives; 16: p x {start, elementCount}; p x U32 material words
//   S32 i          indices; 16: i x U16
//   v < 20: 3 words passed over, then a checkpoint
//   S32 f          decal frames; f x S32 first primitive of each
//   v >= 19: f x 4 F32 S planes, then f x 4 F32 T planes
//   S32            material word
//   checkpoint
#include "ts/tsDecalMesh.h"

#include <cstdio>
#include <new>

#include "dgl/glBinding.h"
#include "ts/tsShapeAlloc.h"
#include "ts/tsShapeInstance.h"

// One path serves three passes: with a destination the object is built inside the block; when
// counting or skipping, a stack record runs the same decode so the stream advances equally. The
// null result then is no failure, so callers must look at ok.
TSDecalMesh* TSDecalMesh::decodeDecal(TSMeshDecodeContext& context, bool& ok)
{
   const bool inPlace = context.alloc.hasDestination() && !context.skip;
   // Reserving before decode puts the object ahead of its arrays. The counting pass reserves too,
   // so both passes ask for the same sizes in the same order.
   void* at = context.skip ? nullptr : context.alloc.reserve(sizeof(TSDecalMesh));
   if (inPlace)
   {
      ok = at != nullptr;
      if (!ok)
         return nullptr;
      // Placement new: the block owns the storage, so this pointer must not be deleted. It is
      // returned even when decode fails.
      TSDecalMesh* decal = new (at) TSDecalMesh;
      ok = decal->decode(context);
      return decal;
   }
   TSDecalMesh scratch;
   ok = scratch.decode(context);
   return nullptr;
}

bool TSDecalMesh::decode(TSMeshDecodeContext& context)
{
   TSShapeAlloc& alloc = context.alloc;
   const bool skip = context.skip;
   if (context.version < 20 && (!alloc.checkGuards() || !alloc.skip32(15)))
      return false;
   const S32 p = alloc.getCount16(2, "decal primitive");
   // Each primitive also needs a 32-bit material word, so a count above the 32-bit words left
   // cannot be real. The test comes before 2 * p is formed below.
   if (p > S32(alloc.left32()))
      alloc.fail("bad decal primitive count");
   if (p < 0 || alloc.failed())
      return false;
   // Start and count pairs lie in the 16-bit part and material words in the 32-bit part, so both
   // raw lists are located first and merged afterwards.
   const U16* rawPrims = static_cast<const U16*>(alloc.skip16(2 * p));
   const U32* rawWords = static_cast<const U32*>(alloc.skip32(p));
   if (alloc.failed())
      return false;
   TSMesh::Primitive* prims =
      skip ? nullptr : static_cast<TSMesh::Primitive*>(alloc.reserve(sizeof(TSMesh::Primitive) * p));
   // Null while skipping or counting, when there is nowhere to write. Otherwise raw values 0, 6,
   // 6, 3 become two primitives: start 0 with 6 elements, then start 6 with 3.
   if (prims)
      for (S32 k = 0; k < p; k++)
         prims[k] = { rawPrims[2 * k], rawPrims[2 * k + 1], rawWords[k] };
   primitives.set(prims, p);
   const S32 i = alloc.getCount16(1, "decal index");
   if (i < 0)
      return false;
   // A skipped list must still be stepped over, or the reads after it would start at the wrong
   // place.
   if (skip)
      alloc.skip16(i);
   else
      indices.set(static_cast<U16*>(alloc.copy16(i, true)), i);
   if (context.version < 20 && (!alloc.skip32(3) || !alloc.checkGuards()))
      return false;
   // From version 19 a frame takes nine words: one start plus four for each of its two planes.
   // Older records hold only the start.
   const S32 f = alloc.getCount32(context.version >= 19 ? 9 : 1, "decal frame");
   if (f < 0)
      return false;
   if (skip)
      alloc.skip32(context.version >= 19 ? 9 * f : f);
   else
   {
      frameStartPrimitive.set(static_cast<S32*>(alloc.copy32(f, true)), f);
      // Older records leave both plane lists empty, and render draws nothing for such a decal.
      if (context.version >= 19)
      {
         texGenS.set(static_cast<Point4F*>(alloc.copy32(4 * f, true)), f);
         texGenT.set(static_cast<Point4F*>(alloc.copy32(4 * f, true)), f);
      }
   }
   decalMaterial = alloc.get32();
   return alloc.checkGuards();
}

// Writes the layout decode expects from version 20 on: no leading checkpoint or passed-over words,
// and planes for each frame.
void TSDecalMesh::encode(TSBufferWriter& out) const
{
   out.write32(primitives.count);
   for (const TSMesh::Primitive& prim : primitives)
   {
      // The cast keeps the 16 bits: a start of 40000 goes out as -25536 and decode reads it back
      // unsigned as 40000.
      out.write16(S16(prim.start));
      out.write16(S16(prim.elementCount));
   }
   for (const TSMesh::Primitive& prim : primitives)
      out.writeU32(prim.materialWord);
   out.write32(indices.count);
   out.copy16(indices.address, indices.count);
   out.write32(frameStartPrimitive.count);
   out.copy32(frameStartPrimitive.address, frameStartPrimitive.count);
   // Both plane lists have one entry per frame; a decal without planes writes zero planes.
   for (S32 k = 0; k < frameStartPrimitive.count; k++)
   {
      const Point4F plane = k < texGenS.count ? texGenS[k] : Point4F(0.0f, 0.0f, 0.0f, 0.0f);
      out.copy32(&plane, 4);
   }
   for (S32 k = 0; k < frameStartPrimitive.count; k++)
   {
      const Point4F plane = k < texGenT.count ? texGenT[k] : Point4F(0.0f, 0.0f, 0.0f, 0.0f);
      out.copy32(&plane, 4);
   }
   out.write32(decalMaterial);
   out.writeGuards();
}

// Stops at the first problem and puts its text in message, cut to size; message is left untouched
// on success.
bool TSDecalMesh::validate(const TSMesh* target, S32 materialCount, char* message, U32 size) const
{
   auto refuse = [&](const char* what)
   {
      std::snprintf(message, size, "%s", what);
      return false;
   };
   // With 6 indices, start 4 and 3 elements reach 7 and are refused; start 3 reaches 6 and passes.
   for (const TSMesh::Primitive& prim : primitives)
      if (S32(prim.start) + prim.elementCount > indices.count)
         return refuse("a decal primitive runs past its indices");
   // A start equal to the primitive count is allowed: as the last frame it is simply empty.
   for (S32 start : frameStartPrimitive)
      if (start < 0 || start > primitives.count)
         return refuse("a decal frame starts at a missing primitive");
   // render reads target vertices by these indices without a further test, so a decal checked
   // without a target has not had this rule applied.
   if (target)
      for (U16 index : indices)
         if (index >= target->verticesPerFrame)
            return refuse("a decal index names a missing vertex");
   // The material number is range-checked only when the NoMaterial bit is clear.
   if (!(U32(decalMaterial) & TSMesh::Primitive::NoMaterial) &&
       S32(U32(decalMaterial) & TSMesh::Primitive::MaterialMask) >= materialCount)
      return refuse("a decal names a missing material");
   return true;
}

//------------------------------------------------------------------------------

namespace
{
   // What initDecalMaterials changed, for resetDecalMaterials.
   F32 gSavedOverrideAlpha = 1.0f;
   S32 gSavedFogMode = TSRenderState::NoFog;
   F32 gSavedFadeValue = 1.0f;
}

// Expects to run between initDecalMaterials and resetDecalMaterials, which switch the vertex
// arrays on and off and prepare the material state.
void TSDecalMesh::render(S32 frame, S32 decalFrame, TSMaterialList* list)
{
   if (!targetMesh || texGenS.count == 0 || texGenT.count == 0 || indices.count == 0)
      return;
   const TSMesh& target = *targetMesh;
   const S32 vpf = target.verticesPerFrame;
   // Vertex frames lie end to end, so frame 2 of a target with 100 vertices per frame needs at
   // least 300 vertices.
   if (vpf < 1 || frame < 0 || target.vertices.count < (frame + 1) * vpf || decalFrame < 0 ||
       decalFrame >= frameStartPrimitive.count || decalFrame >= texGenS.count || decalFrame >= texGenT.count)
      return;
   if (target.meshFlags & TSMesh::MeshBillboard)
      target.applyBillboard();

   // Class-wide scratch for one target frame's coordinates, kept between draws.
   static Vector<Point2F> scratch;
   // GL reads these coordinates from client memory during the draw calls, so the buffer must not
   // be resized before the last one.
   scratch.setSize(U32(vpf));
   Point2F* texCoords = scratch.address();
   const Point3F* v = target.vertices.address + frame * vpf;
   const Point4F& planeS = texGenS[decalFrame];
   const Point4F& planeT = texGenT[decalFrame];
   // Indices were checked against the target's frame size at load.
   for (U16 index : indices)
   {
      const Point3F& p = v[index];
      // Each coordinate is a plane equation: plane (0.5, 0, 0, 0.25) at x = 2 gives 1.25. Vertices
      // shared by several indices are recomputed to the same value.
      texCoords[index].x = planeS.x * p.x + planeS.y * p.y + planeS.z * p.z + planeS.w;
      texCoords[index].y = planeT.x * p.x + planeT.y * p.y + planeT.z * p.z + planeT.w;
   }
   glVertexPointer(3, GL_FLOAT, 0, v);
   glNormalPointer(GL_FLOAT, 0, target.frameNormals(frame * vpf));
   glTexCoordPointer(2, GL_FLOAT, 0, texCoords);

   const U32 word = U32(decalMaterial);
   // The XOR leaves only differing bits, so setMaterial runs just when the material number or the
   // NoMaterial bit changes; other flag differences are ignored.
   if ((word ^ TSMesh::smMaterialState.currentMaterial) &
       (TSMesh::Primitive::NoMaterial | TSMesh::Primitive::MaterialMask))
      TSMesh::setMaterial(word, list);
   const S32 first = frameStartPrimitive[decalFrame];
   // A frame ends where the next begins, and the last runs to the end of the table. Starts 0, 2, 5
   // make frame 1 draw primitives 2 to 4.
   const S32 end = decalFrame + 1 < frameStartPrimitive.count ? frameStartPrimitive[decalFrame + 1] : primitives.count;
   for (S32 p = first; p < end && p < primitives.count; p++)
   {
      const TSMesh::Primitive& prim = primitives[p];
      // Indices need no frame offset, because the vertex pointer already starts at the chosen
      // frame.
      glDrawElements(prim.isStrip() ? GL_TRIANGLE_STRIP : GL_TRIANGLES, prim.elementCount, GL_UNSIGNED_SHORT,
                     indices.address + prim.start);
   }
}

// Pair with resetDecalMaterials and do not nest: there is one set of saved values, and a second
// call would overwrite it with the decal settings.
void TSDecalMesh::initDecalMaterials()
{
   TSRenderState& rs = TSShapeInstance::smRenderState;
   TSMesh::MaterialState& ms = TSMesh::smMaterialState;
   // Decals fade through fadeAlpha, not through the combiner that overrideAlpha sets up.
   ms.fadeAlpha = TSMesh::overrideAlpha;
   // Both copies must be taken before overrideAlpha becomes 1.
   gSavedOverrideAlpha = TSMesh::overrideAlpha;
   TSMesh::overrideAlpha = 1.0f;
   ms.currentMaterialFlags = 3;
   // With no material current, the first decal that has one differs from this and so gets it set.
   ms.currentMaterial = TSMesh::Primitive::NoMaterial;
   rs.environmentMapMode = TSRenderState::NoEnvironmentMap;
   rs.detailMapMode = TSRenderState::NoDetailMap;
   rs.lightMapMode = TSRenderState::NoLightMap;
   rs.extraUnits = 0;
   glEnable(GL_CULL_FACE);
   glFrontFace(GL_CW);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glEnable(GL_POLYGON_OFFSET_FILL);
   // Negative offsets pull the decal's depth toward the eye, so it wins over the coplanar target
   // surface.
   glPolygonOffset(-2.0f, -2.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
   glDisable(GL_TEXTURE_2D);
   // Must be saved before fogMode is replaced below.
   gSavedFogMode = rs.fogMode;
   gSavedFadeValue = rs.fadeValue;
   // Translucent decals fade by the fog amount as the separate pass does.
   rs.fogMode = TSRenderState::FogPassColor;
}

// GL switches go to fixed values, not to those found by initDecalMaterials: culling, blending and
// texturing end up off and depth writes on.
void TSDecalMesh::resetDecalMaterials()
{
   TSRenderState& rs = TSShapeInstance::smRenderState;
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_POLYGON_OFFSET_FILL);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
   glDisable(GL_CULL_FACE);
   TSMesh::overrideAlpha = gSavedOverrideAlpha;
   rs.fogMode = gSavedFogMode;
   if (gSavedFogMode != TSRenderState::NoFog)
      rs.fadeValue = gSavedFadeValue;
}
