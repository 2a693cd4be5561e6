// The surface passes of a detail level: light maps on a second texture unit or as vertex colours,
// fog by coordinate or by a textured pass, environment maps; batched into one shared vertex and
// index buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/materialList.h"
#include "dgl/textureHandle.h"
#include "interior/constructorSimpleMesh.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "platform/profiler.h"
#include "sceneGraph/lightInfo.h"
#include "sceneGraph/sceneState.h"

// Draws an interior's surfaces by turning their strips into indexed triangles in one shared
// buffer, which is flushed when a texture or light map changes or the room runs out. The GL's
// abilities and the preferences select one of four paths, and render sets up, walks the active
// surfaces and restores state according to it. Further passes add textured fog, environment maps,
// dynamic lights and static meshes. The fog colour, fog texture, camera point, buffers and texture
// planes are static state, so draws must not overlap. Fog switched on by setupFog has to be ended
// by clearFog under unchanged fog settings.
ColorF Interior::renderFogColor(0, 0, 0, 1);
// In the interior's object space, because the reflection code in render subtracts it from points
// that no matrix has moved.
Point3F Interior::renderCameraPoint(0, 0, 0);
U32 Interior::renderFogTexture = 0;
Interior::RenderPath Interior::lastRenderPath = Interior::PathARB;
const char* Interior::lastRenderBlock = nullptr;

namespace
{
   /// One vertex of the shared buffer; the two middle words change meaning with the path.
   struct RenderVertex
   {
      F32 position[3];
      U32 word12; ///< fog coordinate (light-mapped paths) or colour (vertex-coloured paths)
      F32 baseCoord[2];
      F32 word24[2]; ///< light-map coordinates, or the fog coordinate first
   };
   static_assert(sizeof(RenderVertex) == 32, "the vertex layout is 32 bytes");

   // Client memory that GL reads during the draw call, so it can be refilled as soon as flush
   // returns. The array pointers set in render stay valid across batches for the same reason.
   RenderVertex gVertices[Interior::MaxBatchVertices + 1];
   U32 gIndices[Interior::MaxBatchIndices + 1];
   // Four planes of four floats: base s at 0, base t at 4, light-map s at 8 and light-map t at 12.
   // The fill functions read them from here, so they must be loaded before a fill.
   F32 gTexGen[16];

   bool lockArraysAllowed()
   {
      return gGLState.compiledVertexArray && !gRendererPrefs.disableEXTCompiledVertexArray;
   }
   bool multitextureAllowed()
   {
      return gGLState.multitexture && !gRendererPrefs.disableARBMultitexture;
   }

   // Multiplies the active unit's texture by the colour arriving from the previous stage and
   // doubles the result, so a stored light value of 0.5 shows the texture at full brightness.
   // Alpha is multiplied without the doubling. A GL without combine gets a plain modulate at
   // single brightness. It works on whichever unit is active, so select the unit first.
   void enableDoubledColour()
   {
      if (!gGLState.textureEnvCombine)
      {
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         return;
      }
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
   }

   // The scale belongs to the unit and would outlast the change of mode, brightening the next
   // combine set up there. The mode ends as GL_REPLACE, not as what it was before, so a caller
   // that needs modulate has to set it again.
   void disableDoubledColour()
   {
      if (gGLState.textureEnvCombine)
         glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   }

   // Draws the triangles gathered so far through the arrays the caller has set. It leaves the
   // caller's counts alone, so these must be reset after the call or the next flush draws the
   // batch again.
   void flush(U32 indexCount, U32 vertexCount)
   {
      if (indexCount == 0)
         return;
      // The lock covers just the vertices filled for this batch, and they must not change until
      // the unlock.
      const bool lock = InteriorInstance::smLockArrays && lockArraysAllowed();
      if (lock)
         glLockArraysEXT(0, GLsizei(vertexCount));
      glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT, gIndices);
      if (lock)
         glUnlockArraysEXT();
   }

   // Writes eight floats, the s plane and then the t plane. Passing gTexGen sets the base
   // coordinates, passing gTexGen + 8 the light-map ones.
   void copyTexGen(const InteriorTexGen& texGen, F32* out)
   {
      const PlaneF* planes[2] = { &texGen.planeX, &texGen.planeY };
      for (U32 i = 0; i < 2; i++)
      {
         out[i * 4] = planes[i]->x;
         out[i * 4 + 1] = planes[i]->y;
         out[i * 4 + 2] = planes[i]->z;
         out[i * 4 + 3] = planes[i]->d;
      }
   }

   inline F32 applyPlane(const F32* plane, const InteriorPoint& p)
   {
      return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
   }

   // Looks up each winding entry's point and evaluates all four planes there. renderWithGLLighting
   // loads just the base planes; its light-map coordinates are then leftovers, which no array
   // reads.
   void fillLightMapped(RenderVertex* out, const U32* winding, U32 count, const InteriorPoint* points)
   {
      for (U32 i = 0; i < count; i++, out++)
      {
         const InteriorPoint& p = points[winding[i]];
         out->position[0] = p.x;
         out->position[1] = p.y;
         out->position[2] = p.z;
         // Copied bit for bit, because the fog coordinate array reads this integer word back as a
         // float.
         std::memcpy(&out->word12, &p.fogCoord, 4);
         out->baseCoord[0] = applyPlane(gTexGen, p);
         out->baseCoord[1] = applyPlane(gTexGen + 4, p);
         out->word24[0] = applyPlane(gTexGen + 8, p);
         out->word24[1] = applyPlane(gTexGen + 12, p);
      }
   }

   // Colours are matched to winding entries, not to points, so a point shared by two surfaces can
   // have a different colour in each. The caller passes colours that begin at the same offset as
   // the winding.
   void fillVertexColoured(RenderVertex* out, const U32* winding, U32 count, const InteriorPoint* points,
                           const ColorI* colors, bool fogged)
   {
      for (U32 i = 0; i < count; i++, out++)
      {
         const InteriorPoint& p = points[winding[i]];
         out->position[0] = p.x;
         out->position[1] = p.y;
         out->position[2] = p.z;
         // Laid out as bytes in memory, which is how glColorPointer reads four unsigned bytes, so
         // the result does not depend on the machine's byte order.
         const U8 rgba[4] = { colors[i].red, colors[i].green, colors[i].blue, colors[i].alpha };
         std::memcpy(&out->word12, rgba, 4);
         out->baseCoord[0] = applyPlane(gTexGen, p);
         out->baseCoord[1] = applyPlane(gTexGen + 4, p);
         if (fogged)
            out->word24[0] = p.fogCoord;
      }
   }

   // A null handle and a handle without a texture object both give 0, which GL takes as its
   // default texture.
   U32 textureName(const TextureHandle* texture)
   {
      return texture && texture->getObject() ? texture->getGLName() : 0;
   }

   /// The light map a surface shows for this instance, 0 when there is none.
   U32 lightMapName(const Interior* detail, S32 instanceHandle, U32 index)
   {
      // The handles are tested first because the list is looked up with them. An index of ~0u,
      // which render uses for a surface without an entry, fails the size test and gives 0.
      if (detail->lmHandle == InteriorLMManager::NoHandle || instanceHandle == InteriorLMManager::NoHandle ||
          index >= InteriorLMManager::getHandles(detail->lmHandle, instanceHandle).size())
         return 0;
      return textureName(InteriorLMManager::getHandle(detail->lmHandle, instanceHandle, index));
   }

   /// The fog texture drawn over the surfaces with the detail level's fog coordinates.
   void texturedFogPass(const Interior* detail, bool touchUnit1, bool offset)
   {
      // Leaves the batch buffer and reads the detail level's own points, so the windings serve
      // directly as indices. fogTexCoords is indexed the same way and must hold an entry for each
      // point used.
      glVertexPointer(3, GL_FLOAT, sizeof(InteriorPoint), detail->points.address());
      if (touchUnit1)
      {
         // Unit 1's coordinate array still points into the batch buffer, and point indices can run
         // past its end.
         glClientActiveTextureARB(GL_TEXTURE1_ARB);
         glDisableClientState(GL_TEXTURE_COORD_ARRAY);
         glClientActiveTextureARB(GL_TEXTURE0_ARB);
      }
      glTexCoordPointer(2, GL_FLOAT, 8, Interior::fogTexCoords.address());
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      if (touchUnit1)
      {
         glActiveTextureARB(GL_TEXTURE1_ARB);
         glDisable(GL_TEXTURE_2D);
         glActiveTextureARB(GL_TEXTURE0_ARB);
      }
      glBindTexture(GL_TEXTURE_2D, Interior::renderFogTexture);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(Interior::renderFogColor.red, Interior::renderFogColor.green, Interior::renderFogColor.blue, 1.0f);
      if (offset)
      {
         // A negative offset pulls the fog layer towards the viewer, so it is not lost to small
         // depth differences against the surface it covers.
         glEnable(GL_POLYGON_OFFSET_FILL);
         glPolygonOffset(-1.0f, -1.0f);
      }
      const bool lock = lockArraysAllowed();
      if (lock)
         glLockArraysEXT(0, GLsizei(detail->points.size()));
      // One texture serves the whole pass, so the strips are drawn straight from the windings
      // without batching.
      for (U16 s : Interior::activeSurfaces)
      {
         const InteriorSurface& surface = detail->surfaces[s];
         glDrawElements(GL_TRIANGLE_STRIP, GLsizei(surface.windingCount), GL_UNSIGNED_INT,
                        &detail->windings[surface.windingStart]);
      }
      if (lock)
         glUnlockArraysEXT();
      if (offset)
         glDisable(GL_POLYGON_OFFSET_FILL);
      if (touchUnit1)
      {
         // Texturing on unit 1 comes back, but its coordinate array stays off; render disables
         // that array next in any case.
         glActiveTextureARB(GL_TEXTURE1_ARB);
         glEnable(GL_TEXTURE_2D);
         glActiveTextureARB(GL_TEXTURE0_ARB);
      }
   }
}

// Light maps need a second texture unit, so lacking multitexture, or preferring vertex lighting,
// leads to the vertex colour paths. Fog coordinates then decide whether fog is applied while the
// surfaces are drawn or in a textured pass afterwards.
Interior::RenderPath Interior::chooseRenderPath()
{
   const bool fogCoord = useFogCoordinates();
   if (!multitextureAllowed() || InteriorInstance::smVertexLighting)
      return fogCoord ? PathVCFC : PathVCTF;
   return fogCoord ? PathARBFC : PathARB;
}

void Interior::setupFog(SceneState* state)
{
   // Stored before the early return, because the textured fog pass uses the colour when fog
   // coordinates are not available.
   renderFogColor = state->getFogColor();
   if (!fogActive || !useFogCoordinates())
      return;
   glEnable(GL_FOG);
   glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT);
   const GLfloat color[4] = { renderFogColor.red, renderFogColor.green, renderFogColor.blue, 1.0f };
   glFogfv(GL_FOG_COLOR, color);
   // Linear fog from 0 to 1 makes the coordinate the fog fraction itself: 0.25 keeps three
   // quarters of the surface colour and adds a quarter of the fog colour.
   glFogi(GL_FOG_MODE, GL_LINEAR);
   glFogf(GL_FOG_START, 0.0f);
   glFogf(GL_FOG_END, 1.0f);
}

void Interior::clearFog()
{
   // The same test as in setupFog. If either condition changed between the two calls, fog would
   // stay switched on.
   if (!fogActive || !useFogCoordinates())
      return;
   // Back to GL's default source, so that later fog is computed from depth and not from a leftover
   // coordinate.
   glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FRAGMENT_DEPTH_EXT);
   glDisable(GL_FOG);
}

// Works out the vertex and index counts of the batches by the same room test as render, without
// drawing. Textures and light maps are not considered, so render can flush more often than this
// predicts. A surface of 6 winding points counts as 6 vertices and 12 indices.
void Interior::planBatches(const U16* surfaceList, U32 count, Vector<U32>& vertexCounts, Vector<U32>& indexCounts) const
{
   U32 v = 0, n = 0;
   auto cut = [&]
   {
      // A batch without triangles is dropped, which also covers an empty list and a cut before the
      // first surface.
      if (n)
      {
         vertexCounts.push_back(v);
         indexCounts.push_back(n);
      }
      v = n = 0;
   };
   for (U32 i = 0; i < count; i++)
   {
      const U32 w = surfaces[surfaceList[i]].windingCount;
      const U32 tris = w >= 3 ? w - 2 : 0;
      if (v + w > MaxBatchVertices || n + 3 * tris > MaxBatchIndices)
         cut();
      v += w;
      n += 3 * tris;
   }
   cut();
}

// Draws activeSurfaces in list order, so neighbours that share a texture and light map save
// flushes. Setup, batch walk, fog and environment maps follow one another, and the teardown
// between them matters: the later passes use other vertex data. Blending ends off with the blend
// function at GL_ONE, GL_ZERO.
void Interior::render(bool alarm, MaterialList* materials, S32 instanceHandle, const Vector<ColorI>* normalColors,
                      const Vector<ColorI>* alarmColors)
{
   const RenderPath path = chooseRenderPath();
   lastRenderPath = path;
   const bool lightMapped = path == PathARB || path == PathARBFC;
   const bool fogCoord = path == PathARBFC || path == PathVCFC;
   const Vector<ColorI>* colors = alarm ? alarmColors : normalColors;
   // The fill takes a colour for each winding entry, so a shorter list would be read past its end.
   // The return comes before any GL state has changed, and nothing is drawn.
   if (!lightMapped && (!colors || colors->size() < windings.size()))
      return;
   // An alarm without alarm light maps falls back to the normal ones, while the vertex colours
   // above follow the alarm flag alone.
   const Vector<U32>& lightMapIndices = alarm && hasAlarmState ? alarmLMapIndices : normalLMapIndices;
   // Vertex colours with fog by texture have two blocks: one for a GL without multitexture, one
   // for vertex lighting chosen by preference.
   static ProfilerRoot blocks[] = { ProfilerRoot("IRO_RenderARB"), ProfilerRoot("IRO_RenderARB_FC"),
                                    ProfilerRoot("IRO_Render_VC_TF"), ProfilerRoot("IRO_Render_VC_FC"),
                                    ProfilerRoot("Render_VC_TF") };
   // The path's value indexes the first four blocks, so their order has to match the enum.
   ProfilerRoot* root = path == PathVCTF && !multitextureAllowed() ? &blocks[4] : &blocks[path];
   lastRenderBlock = root->mName;
   ProfilerScope block(root);

   // State and arrays.
   if (lightMapped)
   {
      // Unit 0 carries the light map and unit 1 the base texture. The doubling sits on unit 1, so
      // it applies to the product of the two.
      glActiveTextureARB(GL_TEXTURE0_ARB);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBlendFunc(GL_ONE, GL_ZERO);
      enableDoubledColour();
      glActiveTextureARB(GL_TEXTURE0_ARB);

      glVertexPointer(3, GL_FLOAT, sizeof(RenderVertex), gVertices);
      glEnableClientState(GL_VERTEX_ARRAY);
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      // The coordinate arrays follow the units: unit 1 reads the base coordinates here, unit 0 the
      // light-map coordinates from word24 below.
      glTexCoordPointer(2, GL_FLOAT, sizeof(RenderVertex), &gVertices[0].baseCoord);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      glTexCoordPointer(2, GL_FLOAT, sizeof(RenderVertex), &gVertices[0].word24);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glColor4f(1, 1, 1, 1);
      if (fogCoord && fogActive)
      {
         glFogCoordPointerEXT(GL_FLOAT, sizeof(RenderVertex), &gVertices[0].word12);
         glEnableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
      }
   }
   else
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBlendFunc(GL_ONE, GL_ZERO);
      enableDoubledColour();
      glVertexPointer(3, GL_FLOAT, sizeof(RenderVertex), gVertices);
      glEnableClientState(GL_VERTEX_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, sizeof(RenderVertex), &gVertices[0].baseCoord);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(RenderVertex), &gVertices[0].word12);
      glEnableClientState(GL_COLOR_ARRAY);
      if (fogCoord && fogActive)
      {
         // word12 holds the colour on this path, so the fog coordinate is read from word24, where
         // fillVertexColoured puts it.
         glFogCoordPointerEXT(GL_FLOAT, sizeof(RenderVertex), &gVertices[0].word24);
         glEnableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
      }
   }
   const U32 whiteName = path == PathARBFC ? textureName(whiteAlphaTexture) : 0;

   // Detail textures ride on units 2 and 3 with the base coordinates.
   const InteriorRenderHooks& hooks = InteriorInstance::getRenderHooks();
   // Made once, on the first light-mapped draw that has materials and both hooks. Requiring the
   // release hook up front, and keeping it beside the object, means nothing is created that could
   // not be released.
   if (lightMapped && !detailMapping && materialList && hooks.createDetailMapping && hooks.releaseDetailMapping)
   {
      detailMapping = hooks.createDetailMapping(materialList);
      releaseDetailMapping = hooks.releaseDetailMapping;
   }
   // The three hooks are required together, so that detail arrays are not enabled without a way to
   // turn them off again.
   const bool detailed = lightMapped && detailMapping && hooks.enableDetailMapping && hooks.setupDetailTexture &&
                         hooks.disableDetailMapping;
   if (detailed)
      hooks.enableDetailMapping(detailMapping, &gVertices[0].baseCoord, S32(sizeof(RenderVertex)));

   // The batch walk.
   U32 v = 0, n = 0;
   U32 boundTexture = ~0u, boundLightMap = ~0u, boundDetail = ~0u;
   U32 lastTexGen = ~0u;
   for (U16 s : activeSurfaces)
   {
      const InteriorSurface& surface = surfaces[s];
      const U32 w = surface.windingCount;
      const TextureHandle* texture = materials && surface.textureIndex < materials->size()
                                        ? &materials->getMaterial(surface.textureIndex)
                                        : nullptr;
      const U32 name = textureName(texture);
      if (name != boundTexture)
      {
         // The waiting triangles belong to the old texture and must be drawn before the new one is
         // bound. The same order holds for the detail texture and the light map below.
         flush(n, v);
         v = n = 0;
         boundTexture = name;
         if (lightMapped)
         {
            glActiveTextureARB(GL_TEXTURE1_ARB);
            glBindTexture(GL_TEXTURE_2D, name);
            glActiveTextureARB(GL_TEXTURE0_ARB);
         }
         else
            glBindTexture(GL_TEXTURE_2D, name);
      }
      // Compared by material index and not by GL name, since two materials can share a texture
      // name. If the base texture has just changed, the batch is empty and this flush does
      // nothing.
      if (detailed && surface.textureIndex != boundDetail)
      {
         flush(n, v);
         v = n = 0;
         boundDetail = surface.textureIndex;
         hooks.setupDetailTexture(detailMapping, surface.textureIndex);
         // Selects unit 0 again for the light-map bind below, whatever unit the hook left active.
         glActiveTextureARB(GL_TEXTURE0_ARB);
      }
      if (lightMapped)
      {
         const U32 index = s < lightMapIndices.size() ? lightMapIndices[s] : ~0u;
         if (index != boundLightMap)
         {
            flush(n, v);
            v = n = 0;
            boundLightMap = index;
            U32 lm = lightMapName(this, instanceHandle, index);
            // On PathARBFC a surface without a light map gets the white texture, which leaves the
            // base texture unshaded; if that is missing too, the current binding stays. PathARB
            // binds 0 instead.
            if (lm == 0 && path == PathARBFC)
               lm = whiteName;
            if (lm || path == PathARB)
               glBindTexture(GL_TEXTURE_2D, lm);
         }
      }
      const U32 tris = w >= 3 ? w - 2 : 0;
      // Tested before anything is written, so a surface is not divided between batches. A winding
      // longer than the whole buffer also fails this test, which guarantees an empty batch before
      // its pieces overwrite the buffer from the start.
      if (v + w > MaxBatchVertices || n + 3 * tris > MaxBatchIndices)
      {
         flush(n, v);
         v = n = 0;
      }
      // New texture planes need no flush: coordinates are computed as the vertices are written, so
      // one batch can mix planes.
      if (surface.texGenIndex != lastTexGen)
      {
         copyTexGen(texGens[surface.texGenIndex], gTexGen);
         lastTexGen = surface.texGenIndex;
      }
      // Light-map planes are stored per surface, not shared by index, so they are copied each
      // time.
      if (lightMapped)
         copyTexGen(lmTexGens[s], gTexGen + 8);
      if (w > MaxBatchVertices)
      {
         // Longer than the buffer: the strip in pieces that start at even points, so that every
         // triangle keeps its winding.
         constexpr U32 Piece = MaxBatchVertices - 1;
         // Neighbouring pieces share two points, since a strip triangle needs the two points
         // before it. If Piece were 8, a winding of 12 would go out as points 0 to 7 and 6 to 11,
         // six and four triangles, the same ten as the whole strip. Piece - 2 has to be even, or
         // every second piece would turn its triangles round.
         for (U32 start = 0; start + 2 < w; start += Piece - 2)
         {
            const U32 piece = w - start < Piece ? w - start : Piece;
            const U32* winding = &windings[surface.windingStart + start];
            if (lightMapped)
               fillLightMapped(gVertices, winding, piece, points.address());
            else
               fillVertexColoured(gVertices, winding, piece, points.address(), &(*colors)[surface.windingStart + start],
                                  fogCoord);
            U32 count = 0;
            for (U32 k = 2; k < piece; k++)
            {
               // Indices count from 0 and not from v, because a piece is written at the start of
               // the buffer.
               gIndices[count++] = k % 2 ? k - 1 : k - 2;
               gIndices[count++] = k % 2 ? k - 2 : k - 1;
               gIndices[count++] = k;
            }
            flush(count, piece);
         }
         // v and n are still 0 here, so the next surface starts a fresh batch.
         continue;
      }
      for (U32 k = 2; k < w; k++)
      {
         // A strip's triangles alternate in direction, so odd k swaps the first two corners to
         // keep one facing. With v at 10, four points give 10 11 12 and 12 11 13. A winding of
         // fewer than three points adds no indices.
         gIndices[n++] = k % 2 ? v + k - 1 : v + k - 2;
         gIndices[n++] = k % 2 ? v + k - 2 : v + k - 1;
         gIndices[n++] = v + k;
      }
      const U32* winding = &windings[surface.windingStart];
      if (lightMapped)
         fillLightMapped(gVertices + v, winding, w, points.address());
      else
         fillVertexColoured(gVertices + v, winding, w, points.address(), &(*colors)[surface.windingStart], fogCoord);
      v += w;
   }
   // Draws what the last surfaces left in the buffer; the walk itself flushes just on a change or
   // when room runs out.
   flush(n, v);
   // Off before the fog pass: its indices run past the batch buffer the detail arrays point at.
   if (detailed)
      hooks.disableDetailMapping(detailMapping);

   if (fogCoord && fogActive)
      glDisableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
   if (lightMapped)
   {
      // Runs before the arrays are disabled, because the fog pass sets a new vertex pointer but
      // relies on the vertex array still being enabled.
      if (path == PathARB && fogActive)
         texturedFogPass(this, true, false);
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
      glActiveTextureARB(GL_TEXTURE1_ARB);
      disableDoubledColour();
      glActiveTextureARB(GL_TEXTURE0_ARB);

      if (InteriorInstance::smShowEnvironmentMaps && !envMapSurfaces.empty())
      {
         const bool fogged = path == PathARBFC;
         glActiveTextureARB(GL_TEXTURE0_ARB);
         glEnable(GL_TEXTURE_2D);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         glActiveTextureARB(GL_TEXTURE1_ARB);
         glEnable(GL_TEXTURE_2D);
         // Replaces the colour with the environment map's. By GL's rules a texture without an
         // alpha channel lets the alpha from unit 0 through, and the blend uses that as the
         // reflection's strength.
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
         glActiveTextureARB(GL_TEXTURE0_ARB);
         glEnable(GL_BLEND);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         if (fogged)
         {
            // The reflection is faded through its alpha below. GL fog would instead tint this
            // layer with the fog colour on top of the already fogged surface.
            glDisable(GL_FOG);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1.0f, -1.0f);
         }
         U32 boundBase = ~0u, boundEnv = ~0u;
         for (U16 s : envMapSurfaces)
         {
            const InteriorSurface& surface = surfaces[s];
            const U32 base = materialList ? textureName(&materialList->getMaterial(surface.textureIndex)) : 0;
            if (base != boundBase)
               glBindTexture(GL_TEXTURE_2D, boundBase = base);
            // Environment textures and factors are looked up by the surface's material index. Past
            // the end of the lists the texture is 0 and the factor 1.
            const U32 env =
               surface.textureIndex < envMapTextures.size() ? textureName(envMapTextures[surface.textureIndex]) : 0;
            if (env != boundEnv)
            {
               glActiveTextureARB(GL_TEXTURE1_ARB);
               glBindTexture(GL_TEXTURE_2D, boundEnv = env);
               glActiveTextureARB(GL_TEXTURE0_ARB);
            }
            const F32 factor = surface.textureIndex < envMapFactors.size() ? envMapFactors[surface.textureIndex] : 1.0f;
            const PlaneF plane = getPlane(surface.planeIndex);
            const Point3F N(plane.x, plane.y, plane.z);
            copyTexGen(texGens[surface.texGenIndex], gTexGen);
            glBegin(GL_TRIANGLE_STRIP);
            for (U32 i = 0; i < surface.windingCount; i++)
            {
               const InteriorPoint& p = points[windings[surface.windingStart + i]];
               // Fog thins the reflection: a factor of 0.8 at fog coordinate 0.25 gives an alpha
               // of 0.6, and full fog gives 0.
               const F32 alpha = fogged ? (1.0f - p.fogCoord) * factor : factor;
               glColor4f(1, 1, 1, alpha);
               glMultiTexCoord2fARB(GL_TEXTURE0_ARB, applyPlane(gTexGen, p), applyPlane(gTexGen + 4, p));
               const Point3F E = Point3F(p.x, p.y, p.z) - renderCameraPoint;
               // Mirrors the view vector in the surface plane. The normal enters twice, so its
               // sign does not matter.
               const Point3F R = E - N * (2.0f * mDot(N, E));
               // The sphere-map formula turns the mirrored vector into a position on the texture:
               // R of (0, 0, 1) gives m = 4 and the centre, (0.5, 0.5).
               F32 m = 2.0f * std::sqrt(R.x * R.x + R.y * R.y + (R.z + 1) * (R.z + 1));
               // m is 0 just for R = (0, 0, -1), where x and y are 0 as well; dividing by 1 then
               // gives the centre of the map instead of a division of zero by zero.
               if (m == 0.0f)
                  m = 1.0f;
               glMultiTexCoord2fARB(GL_TEXTURE1_ARB, R.x / m + 0.5f, R.y / m + 0.5f);
               glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
         }
         if (fogged)
            glDisable(GL_POLYGON_OFFSET_FILL);
      }
   }
   else
   {
      disableDoubledColour();
      // Off before the fog pass, whose point indices can run past the batch buffer this array
      // points into, and so that the constant colour applies again.
      glDisableClientState(GL_COLOR_ARRAY);
      if (path == PathVCTF && fogActive)
         texturedFogPass(this, false, true);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   }
   glDisable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);
}

//--- one dynamic light, the GL-lighting path ----------------------------------------------------------

bool Interior::computeLightTexCoords(const InteriorSurface& surface, const Point3F& light, F32 radius, bool backFaces,
                                     LightSurfaceSetup& out) const
{
   const PlaneF& plane = planes[planeIndexOf(surface.planeIndex)];
   const Point3F N(plane.x, plane.y, plane.z);
   const F32 dist = mDot(N, light) + plane.d;
   // The plane is stored once for both orientations, so a reversed surface flips the sign. This
   // value is used just to tell front from back; the geometry below keeps the signed dist.
   const F32 facing = planeIsReversed(surface.planeIndex) ? -dist : dist;
   // Rejecting a distance equal to the radius also keeps the square root below above zero. The
   // test knows the plane and not the surface's outline, so a surface far off to the side on a
   // near plane still passes.
   if ((facing < 0.0f && !backFaces) || std::fabs(dist) >= radius)
      return false;
   // The light's sphere cuts the plane in a circle, and scale is one over that circle's radius. A
   // radius of 5 at distance 3 gives a circle of 4, a scale of 0.25 and an alpha of 0.4.
   out.scale = 1.0f / std::sqrt(radius * radius - dist * dist);
   out.alpha = (radius - std::fabs(dist)) / radius;
   const Point3F centre = light - N * dist;
   // Both choices are perpendicular to N. The second shrinks towards zero length as N nears the z
   // axis and could not be normalized there, hence the switch at 0.9.
   Point3F a = std::fabs(N.z) >= 0.9f ? Point3F(-N.z, 0.0f, N.x) : Point3F(N.y, -N.x, 0.0f);
   a.normalize();
   Point3F b;
   mCross(N, a, &b);
   b.normalize();
   // Both planes pass through the light's foot on the surface plane, so a point's distance to each
   // is its offset from the centre of the circle.
   out.planeA = PlaneF(centre, a);
   out.planeB = PlaneF(centre, b);
   return true;
}

// Adds one light over surfaces already drawn: the falloff on unit 0 is coloured by the light,
// multiplied by the base texture on unit 1, doubled and blended additively. Entries of surfaceList
// beyond the surfaces are skipped.
void Interior::renderLight(const LightInfo* light, const MatrixF& worldToObject, const Point3F& scale, U32 count,
                           const U32* surfaceList)
{
   const F32 radius = light->radius;
   const ColorF& color = light->color;
   const bool backFaces = light->doubleSidedAmbient;
   Point3F L;
   worldToObject.mulP(light->pos, &L);
   // The points are stored unscaled, so the light is brought to them by dividing by the scale,
   // none of whose components may be zero. The radius is used as given.
   L = Point3F(L.x / scale.x, L.y / scale.y, L.z / scale.z);
   const U32 falloff = lightFalloffTexture ? textureName(lightFalloffTexture) : 0;
   if (!multitextureAllowed())
      return;

   glActiveTextureARB(GL_TEXTURE1_ARB);
   glDisable(GL_TEXTURE_2D);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, falloff);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glActiveTextureARB(GL_TEXTURE1_ARB);
   glEnable(GL_TEXTURE_2D);
   enableDoubledColour();
   glBindTexture(GL_TEXTURE_2D, falloff);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glEnable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(-0.075f, -0.075f);
   // The layer is offset in depth, and these shifted depths must not reach the depth buffer.
   glDepthMask(GL_FALSE);
   // Unit 1 stays active through the loop, so the base texture binds land there. The coordinate
   // calls name their unit themselves.
   glActiveTextureARB(GL_TEXTURE1_ARB);

   U32 bound = ~0u;
   for (U32 i = 0; i < count; i++)
   {
      if (surfaceList[i] >= U32(surfaces.size()))
         continue;
      const InteriorSurface& surface = surfaces[surfaceList[i]];
      LightSurfaceSetup setup;
      if (!computeLightTexCoords(surface, L, radius, backFaces, setup))
         continue;
      // The level's own materials: a reskinned copy is not what the light falls on.
      const U32 name = materialList && surface.textureIndex < materialList->size()
                          ? textureName(&materialList->getMaterial(surface.textureIndex))
                          : 0;
      if (name != bound)
         glBindTexture(GL_TEXTURE_2D, bound = name);
      copyTexGen(texGens[surface.texGenIndex], gTexGen);
      glColor4f(color.red, color.green, color.blue, setup.alpha);
      glBegin(GL_TRIANGLE_STRIP);
      for (U32 k = 0; k < surface.windingCount; k++)
      {
         const InteriorPoint& p = points[windings[surface.windingStart + k]];
         const Point3F v(p.x, p.y, p.z);
         // Maps the circle to 0 to 1: with a circle of 4, offsets of -4, 0 and 4 give 0, 0.5 and
         // 1. Points outside the circle get coordinates beyond that range.
         glMultiTexCoord2fARB(GL_TEXTURE0_ARB, (setup.planeA.distToPlane(v) * setup.scale + 1.0f) * 0.5f,
                              (setup.planeB.distToPlane(v) * setup.scale + 1.0f) * 0.5f);
         glMultiTexCoord2fARB(GL_TEXTURE1_ARB, applyPlane(gTexGen, p), applyPlane(gTexGen + 4, p));
         glVertex3f(p.x, p.y, p.z);
      }
      glEnd();
   }

   glDisable(GL_POLYGON_OFFSET_FILL);
   glDepthMask(GL_TRUE);
   glActiveTextureARB(GL_TEXTURE1_ARB);
   disableDoubledColour();
   glDisable(GL_TEXTURE_2D);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);
}

// Draws all surfaces, not just the active ones, lit by GL lights in place of light maps. No light
// is set here, so the caller must have done that.
void Interior::renderWithGLLighting()
{
   glEnable(GL_LIGHTING);
   const GLfloat material[4] = { 1.0f, 1.0f, 1.0f, 0.0f };
   glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glBlendFunc(GL_ONE, GL_ZERO);
   glVertexPointer(3, GL_FLOAT, sizeof(RenderVertex), gVertices);
   glEnableClientState(GL_VERTEX_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, sizeof(RenderVertex), &gVertices[0].baseCoord);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   const bool fogged = fogActive && useFogCoordinates();
   if (fogged)
   {
      glFogCoordPointerEXT(GL_FLOAT, sizeof(RenderVertex), &gVertices[0].word12);
      glEnableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
   }
   glColor4f(1, 1, 1, 1);

   U32 bound = ~0u, lastTexGen = ~0u;
   for (const InteriorSurface& surface : surfaces)
   {
      const PlaneF plane = getPlane(surface.planeIndex);
      // No normal array is enabled, so GL uses this one normal for the whole draw. That suits a
      // flat surface, but it means surfaces cannot share a batch.
      glNormal3f(plane.x, plane.y, plane.z);
      const U32 name = materialList && surface.textureIndex < materialList->size()
                          ? textureName(&materialList->getMaterial(surface.textureIndex))
                          : 0;
      if (name != bound)
         glBindTexture(GL_TEXTURE_2D, bound = name);
      if (surface.texGenIndex != lastTexGen)
         copyTexGen(texGens[lastTexGen = surface.texGenIndex], gTexGen);
      // A winding longer than the buffer is drawn in strip pieces that start at even points.
      constexpr U32 Piece = MaxBatchVertices - 1;
      // The pieces overlap by two points as in render, but go out as strips without indices. A
      // winding of fewer than three points does not enter the loop.
      for (U32 start = 0; start + 2 < surface.windingCount; start += Piece - 2)
      {
         const U32 piece = std::min(surface.windingCount - start, Piece);
         fillLightMapped(gVertices, &windings[surface.windingStart + start], piece, points.address());
         glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(piece));
      }
   }

   glDisable(GL_LIGHTING);
   if (fogged)
      glDisableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);
   renderStaticMeshesGLLit(true, false, 0);
}

// Needs the interior's matrix on top of the camera's on the stack: it is popped for the duration
// and a matrix is pushed again at the end. Without multitexture it returns before the pop, so the
// stack stays balanced either way.
void Interior::renderStaticMeshes(InteriorInstance* instance)
{
   if (!multitextureAllowed())
      return;
   const InteriorRenderHooks& hooks = InteriorInstance::getRenderHooks();
   glActiveTextureARB(GL_TEXTURE1_ARB);
   glEnable(GL_TEXTURE_2D);
   enableDoubledColour();
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glEnable(GL_TEXTURE_2D);
   if (gGLState.textureEnvCombine)
   {
      // Texture plus the lights' colour; the texture's alpha.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   }
   glEnable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);
   // The meshes are placed in the world below, from the camera's matrix.
   glPopMatrix();

   const MatrixF& placement = instance->getRenderTransform();
   const Point3F& scale = instance->getScale();
   const GLfloat white[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
   auto pass = [&](bool alphaPass)
   {
      for (const ConstructorSimpleMesh* mesh : staticMeshes)
      {
         // A mesh with both solid and translucent parts is drawn in both passes.
         if (!(alphaPass ? mesh->hasTranslucency : mesh->hasSolid))
            continue;
         // Runs while the camera's matrix is on top. GL transforms a light position by the matrix
         // current when it is set, so a position set here is read in world space.
         if (hooks.setupBoxGLLights)
         {
            // The box takes the same steps as the vertices: mesh scale, mesh transform, instance
            // scale, placement. The matrix calls below are written in reverse, because GL applies
            // the last one first.
            Box3F box(mesh->bounds.min * mesh->scale, mesh->bounds.max * mesh->scale);
            mesh->transform.mul(box);
            box = Box3F(box.min * scale, box.max * scale);
            placement.mul(box);
            // Static lights are in the light maps of opaque primitives already.
            hooks.setupBoxGLLights(instance, box, alphaPass);
         }
         glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
         // Without lights the primary colour adds nothing: the texture and its light map alone.
         glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
         glPushMatrix();
         dgl::multMatrix(placement);
         glScalef(scale.x, scale.y, scale.z);
         dgl::multMatrix(mesh->transform);
         glScalef(mesh->scale.x, mesh->scale.y, mesh->scale.z);
         mesh->render(alphaPass, true, true, true, lmHandle, instance->getLightMapHandle());
         glPopMatrix();
         // Lights were chosen for this mesh's box and must not carry over to the next mesh.
         if (hooks.resetGLLights)
            hooks.resetGLLights();
      }
   };
   // Opaque parts go first, so that the translucent ones blend over finished colours.
   pass(false);
   glEnable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(-0.075f, -0.075f);
   glDisable(GL_CULL_FACE);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   pass(true);

   // Back as the render path expects it: its matrix to pop, unit 0 active.
   glPushMatrix();
   glActiveTextureARB(GL_TEXTURE1_ARB);
   disableDoubledColour();
   glDisable(GL_TEXTURE_2D);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_CULL_FACE);
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisable(GL_BLEND);
   // Set back to zero so that code which enables the offset without giving values is not shifted.
   glPolygonOffset(0.0f, 0.0f);
   glDisable(GL_POLYGON_OFFSET_FILL);
}

// Draws the meshes under the caller's current matrix, with no change to the stack beyond each
// mesh's own push and pop. Every mesh goes through both passes, without the solid and translucent
// test of renderStaticMeshes. doubledColour has an effect only with light maps on.
void Interior::renderStaticMeshesGLLit(bool doubledColour, bool lightMapsOn, S32 instanceHandle)
{
   const bool units = multitextureAllowed();
   if (units)
   {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      if (lightMapsOn)
      {
         glEnable(GL_TEXTURE_2D);
         if (doubledColour)
            enableDoubledColour();
         else
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      }
      else
         glDisable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
   }
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glBlendFunc(GL_ONE, GL_ZERO);
   auto drawAll = [&](bool alphaPass)
   {
      for (const ConstructorSimpleMesh* mesh : staticMeshes)
      {
         glPushMatrix();
         dgl::multMatrix(mesh->transform);
         glScalef(mesh->scale.x, mesh->scale.y, mesh->scale.z);
         // Light maps need both the request and a second texture unit.
         mesh->render(alphaPass, true, lightMapsOn && units, false, lmHandle, instanceHandle);
         glPopMatrix();
      }
   };
   drawAll(false);
   glEnable(GL_BLEND);
   glDisable(GL_CULL_FACE);
   glEnable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(-1.0f, -1.0f);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Translucent parts test depth but do not write it, so one drawn early does not hide another
   // drawn later behind it.
   glDepthMask(GL_FALSE);
   drawAll(true);
   if (units)
   {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      disableDoubledColour();
      glDisable(GL_TEXTURE_2D);
   }
   // Must come back on: the mask also governs clearing, so the next depth clear would otherwise do
   // nothing.
   glDepthMask(GL_TRUE);
   glDisable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(0.0f, 0.0f);
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisable(GL_BLEND);
}
