// The terrain's frame: set-up from the GL camera, the walk, then per texture square batches of
// about 100 vertices drawn by the base pass with fog, the emboss bumps, the detail texture, and
// after all squares the dynamic-light pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureObject.h"
#include "platform/profiler.h"
#include "sceneGraph/lightInfo.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainLights.h"
#include "terrain/terrainRender.h"

namespace
{
   // The three buffers are carved from the frame allocator anew on each renderBlock call and
   // filled batch by batch. drawBatch, generateTexCoords and fadeColours read them unchecked, so
   // those may run only between that allocation and the end of the same renderBlock call.
   TerrainVertex* gPassVertices = nullptr;
   U8 (*gBumpColours)[4] = nullptr;
   U16* gPassIndices = nullptr;
   bool gPoolMade = false;
   // The hook's answer at the last drawn frame. It starts false, so a first frame with blended
   // lighting also takes the flush path in renderBlock.
   bool gLastBlendedLighting = false;
   bool gBlendedLighting = false;

   // Texture-coordinate planes, evaluated as x*X + y*Y + z*Z + d. The square and bump planes are
   // rewritten by squarePlanes for each square, the detail planes once per frame.
   PlaneF gSquareS, gSquareT, gBumpU, gBumpV, gDetailS, gDetailT;

   bool allowBlendedLighting()
   {
      const LightManagerHooks& hooks = getLightManagerHooks();
      return hooks.allowBlendedTerrainDynamicLighting && hooks.allowBlendedTerrainDynamicLighting();
   }

   // Selects both the server unit (binds, enables, texture environment) and the client unit
   // (coordinate arrays). The batch code often switches with glActiveTextureARB alone, which
   // leaves the coordinate pointer calls aimed at unit 0.
   void activeUnit(U32 unit)
   {
      glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
   }

   /// GL_COMBINE modulating colour and alpha, colour scaled by 2, on the current unit.
   void enableTexEnvScale2()
   {
      if (!gGLState.textureEnvCombine || gRendererPrefs.disableEXTTexEnvCombine)
         return;
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
      // The doubling makes 0.5 the neutral value: a light of 0.5 leaves a texel of 0.6 at 0.5 *
      // 0.6 * 2 = 0.6, and a brighter light lifts it above its own colour.
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
   }

   void disableTexEnvScale2()
   {
      if (!gGLState.textureEnvCombine || gRendererPrefs.disableEXTTexEnvCombine)
         return;
      // The scale stays with the unit when the mode changes, so one left at 2 would double the
      // result of a later GL_COMBINE set-up on that unit.
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   }

   void bind(const TextureHandle& texture)
   {
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
   }

   /// The texture-coordinate planes of a texture square (S, T) and of the bumps on it.
   void squarePlanes(const TextureSquare* square, S32 squareSize, F32 bumpScale)
   {
      // S and T run from 0 to 1 across the square. With squareSize 8, level 2 and globalX 12, span
      // is 32 and sx is 3, so S is 0 at x = 96 and 1 at x = 128.
      const F32 span = F32(squareSize << square->level);
      const F32 sx = F32(square->globalX >> square->level), sy = F32(square->globalY >> square->level);
      gSquareS = PlaneF(1.0f / span, 0.0f, 0.0f, -sx);
      gSquareT = PlaneF(0.0f, 1.0f / span, 0.0f, -sy);
      // c is the number of bump repeats across one square, so a bump scale of 8 gives 4. The
      // offsets are scaled by c too, which puts bump coordinate 0 at the square's corner.
      F32 c = 32.0f / bumpScale;
      // A scale of 0, no number or too small to divide by would make the bump planes NaN: unstretched.
      if (!std::isfinite(c))
         c = 0.0f;
      gBumpU = PlaneF(c / span, 0.0f, 0.0f, -sx * c);
      gBumpV = PlaneF(0.0f, c / span, 0.0f, -sy * c);
   }

   // Reads the vertex distance from v.v, the same field that generateTexCoords overwrites with a
   // texture coordinate. It must therefore run after the batch's chunks are emitted and before the
   // first pass that generates coordinates.
   void fadeColours(bool detail, bool bump)
   {
      const TerrainRender::Frame& f = TerrainRender::smFrame;
      const U32 count = TerrainRender::getVertexCount();
      for (U32 i = 0; i < count; i++)
      {
         TerrainVertex& v = gPassVertices[i];
         const F32 d = v.v;
         if (detail)
         {
            // Detail fades linearly to nothing at detailDistance and is thinned further by haze.
            // With a detail distance of 200, d = 50 and haze 0.2, the shade is 0.8 * 0.75 * 255 +
            // 0.5, stored as 153.
            const F32 fade = std::clamp((f.detailDistance - d) / f.detailDistance, 0.0f, 1.0f);
            const F32 haze = f.state ? f.state->getHazeAndFog(d, v.z) : 0.0f;
            const F32 shade = (1.0f - haze) * fade * 255.0f + 0.5f;
            // A fog of no number (a fog volume of no number) has no byte: no detail there.
            const U8 value = std::isnan(shade) ? 0 : U8(std::clamp(shade, 0.0f, 255.0f));
            // The alpha byte is the one the detail pass uses, as its interpolation weight.
            std::memset(v.colour, value, 4);
         }
         if (bump)
         {
            const F32 r = d / f.bumpDistance;
            // The alpha is 0 up to three quarters of bumpDistance, then climbs to 255 at the full
            // distance, 1020 being 255 / 0.25. At r = 0.875 it is 0.125 * 1020 + 0.5 = 128.
            const U8 alpha = r <= 0.75f ? 0 : U8((std::min(r, 1.0f) - 0.75f) * 1020.0f + 0.5f);
            // Mid grey is neutral under the doubling blend of the base pass, so covering the bumps
            // with it flattens them without darkening the terrain.
            gBumpColours[i][0] = gBumpColours[i][1] = gBumpColours[i][2] = 127;
            gBumpColours[i][3] = alpha;
         }
      }
   }

   bool hasGL(const TextureHandle& texture)
   {
      return texture.getGLName() != 0;
   }

   /// The view of the current GL camera in block space.
   TerrainRender::View viewFromGL(SceneState* state)
   {
      TerrainRender::View view;
      MatrixF modelview;
      dgl::getModelview(modelview);
      // Inverted in place: from here the matrix maps camera space to block space, its translation
      // is the camera position, and buildClipPlanes receives this inverse. The block's modelview
      // and projection must already be loaded in GL when renderBlock is called.
      modelview.inverse();
      view.camera = modelview.getPosition();
      view.farDistance = state->getVisibleDistance();
      view.worldToScreen = dgl::projectRadius(1.0f, 1.0f);
      F64 frustum[6];
      dgl::getFrustum(&frustum[0], &frustum[1], &frustum[2], &frustum[3], &frustum[4], &frustum[5]);
      TerrainRender::buildClipPlanes(view, frustum, modelview, state->isFlipCull());
      // Without a client scene graph the fog fields keep the values a new View starts with.
      if (gClientSceneGraph)
      {
         view.fogVisible = gClientSceneGraph->getVisibleDistance() * SceneGraph::smVisibleDistanceMod;
         view.fogInvVisible = gClientSceneGraph->getInvVisibleDistance();
         view.fogBase = gClientSceneGraph->getHeightRangeBase();
         view.fogInvRange = gClientSceneGraph->getInvHeightRange();
      }
      return view;
   }

   void setupBumpShift(TerrainBlock* block, Point2F& shift)
   {
      PROFILE_SCOPE("TerrainRenderBumpBuild");
      const LightManagerHooks& hooks = getLightManagerHooks();
      const LightInfo* sun = hooks.getSpecialLight ? hooks.getSpecialLight(0) : nullptr;
      // An empty sun slot holds the default light.
      const Point3F l = -(sun ? sun->direction : LightInfo().direction);
      const F32 size = block->getSquareSize();
      // The slope is sampled at block-space positions 255 units out (not grid points); an empty
      // square counts as height 0.
      F32 h0 = 0.0f, h1 = 0.0f;
      block->getHeight(Point2F(0.0f, 255.0f), &h0);
      block->getHeight(Point2F(255.0f, 0.0f), &h1);
      Point3F b(0.0f, h1 - h0, size);
      b.normalize();
      // The light direction is projected on the block's x axis and on b, then scaled to a texture
      // offset. When both heights are equal b is (0, 0, 1), so a sun direction of (0.6, 0, -0.8)
      // and a bump offset of 0.01 give a shift of (-0.006, 0.008).
      shift = Point2F(mDot(l, Point3F(1.0f, 0.0f, 0.0f)) * block->getBumpOffset(), mDot(l, b) * block->getBumpOffset());
   }

   void drawLightTriangles(TerrainBlock* block)
   {
      glEnable(GL_TEXTURE_2D);
      glDepthMask(GL_FALSE);
      glEnable(GL_BLEND);
      // Light is added to the finished terrain colour, weighted by alpha. Depth writes are off
      // because the triangles lie on terrain that is already drawn.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      bind(block->getDynLightTexture());
      if (gBlendedLighting)
      {
         activeUnit(1);
         glEnable(GL_TEXTURE_2D);
         // The alpha settings must follow this call, which sets alpha to modulate. They pass unit
         // 0's alpha through unchanged, so the terrain texture bound to unit 1 colours the light
         // but does not alter its blend weight.
         enableTexEnvScale2();
         glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
         glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
         glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
         activeUnit(0);
      }
      else
         enableTexEnvScale2();
      const S32 squareSize = TerrainRender::smFrame.squareSize;
      for (LightTriangle* t = TerrainRender::getLightTriangles(); t; t = t->next)
      {
         if (!t->lit)
            continue;
         if (gBlendedLighting)
         {
            // This overwrites the shared square planes, which is harmless here because the batches
            // that used them are finished. Neighbouring triangles may belong to different squares,
            // hence the planes and texture are set per triangle.
            squarePlanes(t->textureSquare, squareSize, block->getBumpScale());
            glActiveTextureARB(GL_TEXTURE1_ARB);
            bind(t->textureSquare->texture);
            glActiveTextureARB(GL_TEXTURE0_ARB);
         }
         glBegin(GL_TRIANGLES);
         glColor4fv(t->colour);
         for (const LightTriangle::Corner& c : t->corners)
         {
            // Coordinates come before glVertex3fv, since that call emits the vertex with whatever
            // coordinates and colour are current.
            glMultiTexCoord2fARB(GL_TEXTURE0_ARB, c.u, c.v);
            if (gBlendedLighting)
               glMultiTexCoord2fARB(GL_TEXTURE1_ARB, gSquareS.distToPlane(c.pos), gSquareT.distToPlane(c.pos));
            glVertex3fv(&c.pos.x);
         }
         glEnd();
      }
      disableTexEnvScale2();
      if (gBlendedLighting)
      {
         activeUnit(1);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
         glDisable(GL_TEXTURE_2D);
         activeUnit(0);
      }
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ZERO);
   }
}

void TerrainRender::shutdown()
{
   deleteWorkBitmap();
   flushCache();
   // Cleared so that a renderBlock after shutdown fills the texture pool again.
   gPoolMade = false;
   TerrainBlock::setRenderHooks(nullptr);
}

void TerrainRender::drawBatch()
{
   // The index buffer is a series of runs, each holding a primitive type, a count and then that
   // many indices. A run with count 4 takes 6 entries, so the next starts at pos + 6. An empty
   // batch draws nothing.
   for (U32 pos = 0; pos < getIndexLength();)
   {
      const U16 type = gPassIndices[pos];
      const U16 count = gPassIndices[pos + 1];
      glDrawElements(type, count, GL_UNSIGNED_SHORT, gPassIndices + pos + 2);
      pos += 2u + count;
   }
}

// Rewrites u and v in place for the whole batch. The passes share these two fields and one
// coordinate pointer, so each textured pass has to call this again before it draws, and the
// distance that emitting left in v is lost after the first call.
void TerrainRender::generateTexCoords(const PlaneF& s, const PlaneF& t)
{
   const U32 count = getVertexCount();
   for (U32 i = 0; i < count; i++)
   {
      TerrainVertex& v = gPassVertices[i];
      v.u = s.x * v.x + s.y * v.y + s.z * v.z + s.d;
      v.v = t.x * v.x + t.y * v.y + t.z * v.z + t.d;
   }
}

// Draws the emboss in one pass: unit 0 puts out the bump texture and unit 1 adds the inverted one,
// displaced by the shift. Where the two do not cancel out, a lit or shaded edge remains. Blending
// must be off on entry so the result replaces what is in the frame buffer.
void TerrainRender::renderBumpsGL(const Point2F& shift)
{
   PROFILE_SCOPE("TerrainRenderBumpsGL");
   TerrainBlock* block = smFrame.block;
   glColor3f(1.0f, 1.0f, 1.0f);
   generateTexCoords(gBumpU, gBumpV);
   bind(block->getBumpTexture());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   activeUnit(1);
   glEnable(GL_TEXTURE_2D);
   bind(block->getInvertedBumpTexture());
   glTexCoordPointer(2, GL_FLOAT, sizeof(TerrainVertex), &gPassVertices[0].u);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
   // Both units read the same u and v, so the displacement goes into unit 1's texture matrix. The
   // matrix mode must return to modelview, or later matrix calls would act on the texture stack.
   glMatrixMode(GL_TEXTURE);
   glPushMatrix();
   glTranslatef(shift.x, shift.y, 0.0f);
   drawBatch();
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
   // Gives unit 1 back its fog texture, decal mode and fog coordinates. renderBlock sets these
   // once before its loop, and without blended lighting the base pass of this batch depends on
   // them.
   bind(gClientSceneGraph ? gClientSceneGraph->getFogTexture() : TextureHandle());
   glTexCoordPointer(2, GL_FLOAT, sizeof(TerrainVertex), &gPassVertices[0].fogS);
   activeUnit(0);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
}

// Builds the same sum as renderBumpsGL in two draws on unit 0: the bump texture is written with
// blending off, then the inverted one is added. The shift goes into the planes' d terms instead of
// a texture matrix.
void TerrainRender::renderBumpsD3D(const Point2F& shift)
{
   PROFILE_SCOPE("TerrainRenderBumpsD3D");
   TerrainBlock* block = smFrame.block;
   glColor3f(1.0f, 1.0f, 1.0f);
   generateTexCoords(gBumpU, gBumpV);
   bind(block->getBumpTexture());
   drawBatch();
   generateTexCoords(PlaneF(gBumpU.x, gBumpU.y, gBumpU.z, gBumpU.d + shift.x),
                     PlaneF(gBumpV.x, gBumpV.y, gBumpV.z, gBumpV.d + shift.y));
   bind(block->getInvertedBumpTexture());
   glBlendFunc(GL_ONE, GL_ONE);
   glEnable(GL_BLEND);
   drawBatch();
   glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
}

void TerrainRender::renderBlock(TerrainBlock* block, SceneState* state)
{
   PROFILE_SCOPE("TerrainRender");
   if (!block->getFile() || !OpenGL::isLoaded())
      return;
   // Without these the draw calls below reach GL entry points that do not exist.
   if (!gGLState.multitexture || gGLState.maxTextureUnits < 3 || !gGLState.textureEnvCombine)
      return;
   const bool blended = allowBlendedLighting();
   // The base pass multiplies by the light map only with blended lighting, so work cached under
   // the other setting is dropped before this frame's set-up uses it.
   if (blended != gLastBlendedLighting)
   {
      block->deleteRendererWork();
      flushCache();
      gLastBlendedLighting = blended;
   }

   // Stands ahead of the batch buffers allocated below, which have no release of their own on
   // either way out of the function.
   FrameAllocatorMarker marker;
   PROFILE_START("TerrainRenderSetup");
   gGLState.metricsSlot = 1;
   createWorkBitmap();
   if (!gPoolMade)
   {
      fillTexturePool();
      gPoolMade = true;
   }
   const View view = viewFromGL(state);
   smFarDistance = view.farDistance;
   const TextureHandle fogTexture = gClientSceneGraph ? gClientSceneGraph->getFogTexture() : TextureHandle();
   setupFrame(block, view, state);
   if (smEnableDetails && hasGL(block->getDetailTexture()))
   {
      const F32 w = F32(block->getDetailTexture().getWidth()), h = F32(block->getDetailTexture().getHeight());
      // Subtracting the whole repeats at the camera keeps coordinates small nearby, where float
      // precision matters, and whole numbers do not move a repeating pattern. With w = 248 and the
      // camera at x = 1000 the offset is -250, so a vertex at x = 1010 gets 2.5 instead of 252.5.
      gDetailS = PlaneF(62.0f / w, 0.0f, 0.0f, -std::trunc(view.camera.x * 62.0f / w));
      gDetailT = PlaneF(0.0f, 62.0f / h, 0.0f, -std::trunc(view.camera.y * 62.0f / h));
   }
   else
   {
      gDetailS = PlaneF(1.0f, 0.0f, 0.0f, 0.0f);
      gDetailT = PlaneF(0.0f, 1.0f, 0.0f, 0.0f);
   }
   Point2F bumpShift(0.0f, 0.0f);
   bool openGLDevice = true;
   if (smEnableEmbossBumps && hasGL(block->getBumpTexture()))
   {
      const char* device = Con::getVariable("$pref::Video::displayDevice");
      // Only the exact string "OpenGL" selects the single-pass bumps; any other value takes the
      // two-draw path.
      openGLDevice = std::strcmp(device, "OpenGL") == 0;
      setupBumpShift(block, bumpShift);
   }
   TerrainLights::buildLightArray(*block);
   // Emptied before the walk so that the light pass at the end does not draw triangles from the
   // previous frame.
   clearLightTriangles();
   PROFILE_END();

   walkTiles();

   PROFILE_START("TerrainRenderEmit");
   const bool compiledArrays = gGLState.compiledVertexArray && !gRendererPrefs.disableEXTCompiledVertexArray &&
                               !gRendererPrefs.disableARBMultitexture;
   gBlendedLighting = blended;
   gPassVertices = static_cast<TerrainVertex*>(FrameAllocator::alloc(sizeof(TerrainVertex) * MaxBatchVertices));
   gBumpColours = static_cast<U8(*)[4]>(FrameAllocator::alloc(4 * MaxBatchVertices));
   gPassIndices = static_cast<U16*>(FrameAllocator::alloc(sizeof(U16) * MaxBatchIndices));
   // A full frame allocator gives no buffers, and writing through them would crash.
   if (!gPassVertices || !gBumpColours || !gPassIndices)
   {
      // The walk has already queued squares with chunks, so they are still taken off the list and
      // their chunk lists dropped before leaving. The batch GL state has not been touched yet and
      // needs no restoring.
      while (TextureSquare* square = takeFrameSquare())
         square->chunks = nullptr;
      freeChainedSquares();
      gGLState.metricsSlot = 0;
      PROFILE_END();
      return;
   }

   glFrontFace(GL_CW);
   glEnable(GL_CULL_FACE);
   glEnableClientState(GL_VERTEX_ARRAY);
   glVertexPointer(3, GL_FLOAT, sizeof(TerrainVertex), &gPassVertices[0].x);
   glEnable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);
   // With blended lighting unit 2 fogs only the base pass, which switches it on and off.
   const U32 fogUnit = blended ? 2 : 1;
   activeUnit(1);
   glEnable(GL_TEXTURE_2D);
   if (blended)
   {
      activeUnit(2);
      glDisable(GL_TEXTURE_2D);
   }
   activeUnit(fogUnit);
   bind(fogTexture);
   // With a texture that has alpha, decal mode blends the fog colour over the previous unit's
   // result: a fog alpha of 0.25 keeps 75% of the terrain colour. The fog unit comes after the
   // light map's unit, so light does not brighten the fog.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, sizeof(TerrainVertex), &gPassVertices[0].fogS);
   // Leaves both server and client on unit 0, which the batch loop relies on when it sets
   // coordinate and colour arrays.
   activeUnit(0);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, sizeof(TerrainVertex), &gPassVertices[0].u);
   glDisable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

   const bool bumpTextures = hasGL(block->getBumpTexture()) && hasGL(block->getInvertedBumpTexture());
   const bool detailTexture = hasGL(block->getDetailTexture());
   // Counts on across squares, so each batch of the frame gets its own number, starting from 1.
   U32 stamp = 0;
   while (TextureSquare* first = takeFrameSquare())
   {
      // Squares on one chain are all drawn with the head's texture, but each has its own position
      // and so its own planes. A batch therefore never spans two squares.
      for (TextureSquare* square = first; square; square = square->chain)
      {
         squarePlanes(square, smFrame.squareSize, block->getBumpScale());
         while (square->chunks)
         {
            beginBatch(gPassVertices, gPassIndices, ++stamp);
            bool wantDetail = false, wantBump = false;
            PROFILE_START("TerrainRenderBuild");
            // The limit is tested before a chunk is emitted, so a batch can pass it by up to one
            // chunk. MaxBatchVertices and MaxBatchIndices must leave room for that when either the
            // limit or the chunk size changes.
            while (square->chunks && getVertexCount() < BatchVertexLimit)
            {
               TerrainChunk* chunk = square->chunks;
               square->chunks = chunk->next;
               emitChunk(chunk);
               // One chunk that wants detail or bumps turns the pass on for the whole batch. The
               // vertex fades then hide it on the parts that are too far away.
               wantDetail = wantDetail || (chunk->detail && smEnableDetails);
               wantBump = wantBump || (chunk->bump && smEnableEmbossBumps);
            }
            const bool drawn = getIndexLength() > 0;
            if (drawn)
               fadeColours(wantDetail && detailTexture, wantBump && bumpTextures);
            PROFILE_END();
            // Off by default so the base pass overwrites the frame buffer. When bumps are drawn,
            // blending is left on for it instead.
            glDisable(GL_BLEND);
            if (wantBump && smEnableEmbossBumps && bumpTextures && drawn)
            {
               if (openGLDevice)
                  renderBumpsGL(bumpShift);
               else
                  renderBumpsD3D(bumpShift);
               glEnable(GL_BLEND);
               glDisable(GL_TEXTURE_2D);
               glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
               glDisableClientState(GL_TEXTURE_COORD_ARRAY);
               glEnableClientState(GL_COLOR_ARRAY);
               // The bump fade has its own array because v.colour already holds the detail shade
               // for the same batch. Both texture units are off for this draw, so the grey arrives
               // untextured and without fog.
               glColorPointer(4, GL_UNSIGNED_BYTE, 4, gBumpColours);
               glActiveTextureARB(GL_TEXTURE1_ARB);
               glDisable(GL_TEXTURE_2D);
               drawBatch();
               glEnable(GL_TEXTURE_2D);
               glActiveTextureARB(GL_TEXTURE0_ARB);
               glEnable(GL_TEXTURE_2D);
               glDisableClientState(GL_COLOR_ARRAY);
               glEnableClientState(GL_TEXTURE_COORD_ARRAY);
               // Makes the base pass compute 2 * texture * bump: a bump value of 0.5 leaves the
               // texture as it is and 0.6 brightens it by a fifth.
               glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
               // The current colour is undefined after a draw with a colour array, and unit 0
               // still modulates by it after renderBumpsGL, so it has to be white again.
               glColor3f(1.0f, 1.0f, 1.0f);
            }
            // The chunks were unlinked above, so skipping an empty batch still makes progress. It
            // also comes before the array lock, which keeps lock and unlock paired.
            if (!drawn)
               continue;
            if (blended)
            {
               glActiveTextureARB(GL_TEXTURE1_ARB);
               glEnable(GL_TEXTURE_2D);
               bind(block->getLightMapTexture());
               enableTexEnvScale2();
               // The light map spans 256 squares. With squareSize 8 that is 2048 units, so x =
               // 1024 maps to 0.5. Object-linear generation works from the untransformed vertex
               // position, so unit 1 needs no coordinate array.
               const F32 inv = 1.0f / (F32(smFrame.squareSize) * 256.0f);
               const F32 planeS[4] = { inv, 0.0f, 0.0f, 0.0f };
               const F32 planeT[4] = { 0.0f, inv, 0.0f, 0.0f };
               glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
               glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
               glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
               glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
               glEnable(GL_TEXTURE_GEN_S);
               glEnable(GL_TEXTURE_GEN_T);
               glActiveTextureARB(GL_TEXTURE2_ARB);
               glEnable(GL_TEXTURE_2D);
               glActiveTextureARB(GL_TEXTURE0_ARB);
            }
            {
               PROFILE_SCOPE("TerrainRenderBind");
               bind(first->texture);
               // Has to be redone here because the bump passes left their own coordinates in u and
               // v.
               generateTexCoords(gSquareS, gSquareT);
            }
            if (compiledArrays)
               glLockArraysEXT(0, GLsizei(getVertexCount()));
            {
               PROFILE_SCOPE("TerrainRenderXFRender");
               drawBatch();
            }
            if (blended)
            {
               glActiveTextureARB(GL_TEXTURE1_ARB);
               glDisable(GL_TEXTURE_GEN_S);
               glDisable(GL_TEXTURE_GEN_T);
               disableTexEnvScale2();
               glActiveTextureARB(GL_TEXTURE2_ARB);
               // Fog is off again so that it does not tint the detail pass or the next batch's
               // bumps.
               glDisable(GL_TEXTURE_2D);
               glActiveTextureARB(GL_TEXTURE0_ARB);
            }
            if (wantDetail && detailTexture)
            {
               PROFILE_SCOPE("TerrainRenderDetails");
               glEnableClientState(GL_COLOR_ARRAY);
               glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TerrainVertex), gPassVertices[0].colour);
               bind(block->getDetailTexture());
               generateTexCoords(gDetailS, gDetailT);
               glEnable(GL_BLEND);
               const F32 grey[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
               glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
               // The result is texture * a + 0.5 * (1 - a), with a the vertex alpha from
               // fadeColours. Under the doubling blend, a = 0 gives 0.5 and changes nothing, while
               // a texel of 0.8 at a = 0.5 gives 0.65 and brightens the terrain 1.3 times.
               glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
               glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, grey);
               glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
               glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
               glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
               glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
               glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
               glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
               glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
               glActiveTextureARB(GL_TEXTURE1_ARB);
               // Unit 1 carries fog or the light map, which the base pass has already applied.
               // Haze reaches this pass through the vertex alpha instead.
               glDisable(GL_TEXTURE_2D);
               drawBatch();
               glEnable(GL_TEXTURE_2D);
               glActiveTextureARB(GL_TEXTURE0_ARB);
               glDisable(GL_BLEND);
               glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
               glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
               glDisableClientState(GL_COLOR_ARRAY);
            }
            if (compiledArrays)
               glUnlockArraysEXT();
         }
      }
   }
   PROFILE_END();

   // Counts down so that unit 0 is the active one afterwards, as drawLightTriangles expects.
   for (U32 unit : { 2u, 1u, 0u })
   {
      activeUnit(unit);
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   }
   glDisableClientState(GL_VERTEX_ARRAY);

   // Must come before freeChainedSquares, since the triangles point at texture squares whose
   // position and texture are read with blended lighting.
   if (smDynamicLights && getLightTriangles())
      drawLightTriangles(block);

   freeChainedSquares();
   glDisable(GL_CULL_FACE);
   gGLState.metricsSlot = 0;
}
