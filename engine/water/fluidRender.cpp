// The fluid's frame: the clock, texture flow and the blended passes over the shared mesh, either
// two texture units at a time masked by the depth-alpha maps, or one unit with generated
// coordinates.
#include <cmath>
#include <cstddef>

#include "console/objects/simBase.h"
#include "dgl/glBinding.h"
#include "water/fluid.h"

namespace
{
   constexpr GLsizei Stride = sizeof(FluidVertex);

   // Returns a client-memory address inside the shared vertex array, not a buffer offset. It is
   // valid only until that array is rebuilt or reallocated, so pointers are set afresh after
   // buildMesh in each frame.
   const GLvoid* at(std::size_t offset)
   {
      return reinterpret_cast<const U8*>(Fluid::getVertices().address()) + offset;
   }

   // An empty handle binds texture object 0 instead of leaving the previous pass's texture in
   // place.
   void bind(const TextureHandle& texture)
   {
      glBindTexture(GL_TEXTURE_2D, texture ? texture.getGLName() : 0);
   }

   /// One texture unit of a multi-texture pass: its array, texture and blending.
   void setUnit(GLenum unit, const TextureHandle& texture, std::size_t coordOffset, GLenum srcBlend, GLenum dstBlend)
   {
      // Server state (enable, environment, matrix) and client state (coordinate array) have
      // separate unit selectors, so both must move together. The vertex pointer and blend function
      // are not per unit: when two units are set up for one pass, the later call's blend factors
      // apply to both.
      glActiveTextureARB(unit);
      glClientActiveTextureARB(unit);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      bind(texture);
      glVertexPointer(3, GL_FLOAT, Stride, at(offsetof(FluidVertex, x)));
      glTexCoordPointer(2, GL_FLOAT, Stride, at(coordOffset));
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBlendFunc(srcBlend, dstBlend);
   }

   // Leaves the given unit selected. The colour array goes off too, so that a following pass with
   // a constant colour is not tinted by the previous pass's per-vertex colours.
   void clearUnit(GLenum unit)
   {
      glActiveTextureARB(unit);
      glClientActiveTextureARB(unit);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_BLEND);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_COLOR_ARRAY);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   }
}

void Fluid::drawTriangles()
{
   const Vector<U32>& indices = getIndices();
   if (!indices.empty())
      glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.address());
   // Counts the pass even when there are no indices and nothing was submitted.
   passesDrawn++;
}

bool Fluid::render()
{
   // Simulation time is in milliseconds; the result is seconds since baseTime. This replaces
   // whatever setTime stored, so a caller that wants a fixed time has to call buildMesh itself.
   time = F32(Sim::getCurrentTime()) / 1000.0f - baseTime;
   buildMesh();
   computeSpecular();
   passesDrawn = 0;

   F32 tx, ty;
   if (useDepthMask)
   {
      // The flow angle is in degrees and the shift grows linearly with time: angle 90, rate 0.5
      // and time 4 give an offset of about (0, 2). The offsets are kept in members for the getters
      // and are not updated in the other branch.
      const F32 a = flowAngle * F32(M_PI) / 180.0f;
      const F32 e = flowRate * time;
      flowOffsetX = std::cos(a) * e;
      flowOffsetY = std::sin(a) * e;
      tx = flowOffsetX;
      ty = flowOffsetY;
   }
   else
   {
      // Without the depth mask the flow settings are ignored: the texture drifts 0.02 per second
      // in one direction and sways by up to 0.03 in the other, with a period of 8 seconds. At time
      // 4 this gives (0.08, -0.03).
      tx = time * 0.02f;
      ty = std::cos(std::fmod(time * F32(M_PI) / 4.0f, 2.0f * F32(M_PI))) * 0.03f;
   }

   const Vector<FluidVertex>& vertices = getVertices();
   // The wire mesh is drawn twice: first translucent grey without the depth test, so hidden lines
   // show through, then yellow with it, so visible lines stand out. The normal passes still
   // follow, hence the return to filled polygons and the counter's reset.
   if (wireFrame && !vertices.empty())
   {
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, Stride, at(offsetof(FluidVertex, x)));
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_DEPTH_TEST);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
      drawTriangles();
      glDisable(GL_BLEND);
      glEnable(GL_DEPTH_TEST);
      glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
      drawTriangles();
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      passesDrawn = 0;
   }

   // Only the side facing the eye: the mesh winds counter-clockwise seen from above. The shapes
   // leave clockwise front faces behind them, so the winding is set here: with theirs, the
   // surface vanished from every view that drew a shape before it.
   glDepthMask(GL_FALSE);
   glFrontFace(GL_CCW);
   glEnable(GL_CULL_FACE);
   // Seen from below, the triangles appear clockwise and count as back faces, so the front ones
   // are culled instead.
   glCullFace(eyeUnderwater ? GL_FRONT : GL_BACK);

   // All three conditions must hold; otherwise the single-unit path runs. The flag is set even
   // when the mesh is empty and neither path draws.
   multiTexturePath = useDepthMask && gGLState.multitexture && !gRendererPrefs.disableARBMultitexture;
   if (!vertices.empty())
   {
      if (multiTexturePath)
         drawMultiTexture(tx, ty);
      else
         drawSingleTexture(tx, ty);
   }

   // Culling mode, depth writes and blending go back to GL's defaults; the winding stays
   // counter-clockwise, which is also GL's default.
   glCullFace(GL_BACK);
   glDisable(GL_CULL_FACE);
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_COLOR_ARRAY);
   return eyeUnderwater;
}

void Fluid::drawMultiTexture(F32 tx, F32 ty)
{
   // The environment texture of the side the eye is on: seen from below, the sky is underwater.
   const TextureHandle& environment = textures[eyeUnderwater ? EnvMapUnderTexture : EnvMapOverTexture];
   // The passes share the same positions, so locking lets the driver reuse transformed vertices
   // between them. The vertex data must not change until the unlock after the fog pass.
   const bool lockArrays = gGLState.compiledVertexArray && !gRendererPrefs.disableEXTCompiledVertexArray;
   if (lockArrays)
   {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, Stride, at(offsetof(FluidVertex, x)));
      glLockArraysEXT(0, GLsizei(getVertices().size()));
   }
   // The depth maps carry the shore fade; the surface's own opacity would fade it twice.
   surfaceOpacity = 1.0f;

   enum Matrix
   {
      Translate,
      RotateTranslate,
      RotateScale,
      Unchanged
   };
   // One row of the table below: unit 0 takes the texture, coordinates and matrix, while unit 1
   // multiplies in the depth map. colorArray is signed so that -1 can stand beside real offsets.
   struct Pass
   {
      TextureSlot texture;
      std::size_t coords;
      std::ptrdiff_t colorArray; ///< -1: the constant colour
      GLenum srcBlend, dstBlend;
      Matrix matrix;
      TextureSlot depth;
   };
   // Order matters because each pass blends over the last: two surface layers, then the shore,
   // then specular and environment, which use GL_ONE as destination factor and so only add light.
   const Pass passes[5] = {
      { SurfaceTexture, offsetof(FluidVertex, surfaceU), -1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, Translate,
        DepthTexture },
      { SurfaceTexture, offsetof(FluidVertex, surfaceU), -1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, RotateTranslate,
        DepthTexture },
      { ShoreTexture, offsetof(FluidVertex, shoreU), -1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, Translate,
        ShoreDepthTexture },
      { SpecularMaskTexture, offsetof(FluidVertex, surfaceU), offsetof(FluidVertex, specularColor), GL_SRC_ALPHA,
        GL_ONE, RotateScale, DepthTexture },
      { EnvMapOverTexture, offsetof(FluidVertex, envU), offsetof(FluidVertex, envColor), GL_SRC_ALPHA, GL_ONE,
        Unchanged, DepthTexture },
   };
   for (U32 p = 0; p < 5; p++)
   {
      const Pass& pass = passes[p];
      // Written as a negated comparison, so a NaN intensity skips the pass as well as zero or
      // less.
      if (p == 4 && !(envMapIntensity > 0.0f))
         continue;
      // The table's texture for the last pass is only a placeholder; the one picked for the eye's
      // side replaces it.
      const TextureHandle& texture = p == 4 ? environment : textures[pass.texture];
      setUnit(GL_TEXTURE0_ARB, texture, pass.coords, pass.srcBlend, pass.dstBlend);
      if (pass.colorArray >= 0)
      {
         glEnableClientState(GL_COLOR_ARRAY);
         glColorPointer(4, GL_FLOAT, Stride, at(std::size_t(pass.colorArray)));
      }
      else
         glColor4f(1.0f, 1.0f, 1.0f, surfaceOpacity);
      // The matrix stack belongs to the active unit, here unit 0, so the depth map's coordinates
      // on unit 1 stay unmoved and keep spanning the area.
      if (pass.matrix != Unchanged)
      {
         glMatrixMode(GL_TEXTURE);
         glPushMatrix();
         glLoadIdentity();
         if (pass.matrix == Translate)
            glTranslatef(tx, ty, 0.0f);
         else if (pass.matrix == RotateTranslate)
         {
            // GL applies the last call first: coordinates are shifted, then turned. With tx 0.4,
            // ty 0 and parallax 0.5, the shift of 0.2 ends up as about (0.17, 0.1), so this layer
            // slides across the first in another direction.
            glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
            glTranslatef(tx * surfaceParallax, ty * surfaceParallax, 0.0f);
         }
         else
         {
            // Coordinates shrink to a fifth, so the mask repeats five times less often than the
            // surface texture, and it does not move with the flow.
            glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
            glScalef(0.2f, 0.2f, 0.2f);
         }
         glMatrixMode(GL_MODELVIEW);
      }
      setUnit(GL_TEXTURE1_ARB, textures[pass.depth], offsetof(FluidVertex, depthU), pass.srcBlend, pass.dstBlend);
      if (pass.colorArray < 0)
         glColor4f(1.0f, 1.0f, 1.0f, surfaceOpacity);

      drawTriangles();

      // Unit 1 is cleared first so that unit 0 is left active: the matrix pop below must act on
      // the stack that was pushed.
      clearUnit(GL_TEXTURE1_ARB);
      clearUnit(GL_TEXTURE0_ARB);
      if (pass.matrix != Unchanged)
      {
         glMatrixMode(GL_TEXTURE);
         glPopMatrix();
         glMatrixMode(GL_MODELVIEW);
      }
   }

   // Fog over everything, from the per-vertex fog colour and alpha.
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_COLOR_ARRAY);
   glVertexPointer(3, GL_FLOAT, Stride, at(offsetof(FluidVertex, x)));
   glColorPointer(4, GL_FLOAT, Stride, at(offsetof(FluidVertex, fogColor)));
   glDisable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   drawTriangles();
   glDisable(GL_BLEND);
   glDisableClientState(GL_COLOR_ARRAY);
   if (lockArrays)
      glUnlockArraysEXT();
   glDisableClientState(GL_VERTEX_ARRAY);
}

void Fluid::drawSingleTexture(F32 tx, F32 ty)
{
   glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
   glEnableClientState(GL_VERTEX_ARRAY);
   glVertexPointer(3, GL_FLOAT, Stride, at(offsetof(FluidVertex, x)));
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

   glMatrixMode(GL_TEXTURE);
   glPushMatrix();
   glLoadIdentity();
   // Texture coordinates come from the object-space x and y, one repeat per six squares: with
   // squareSize 8 the scale is 1/48, a repeat every 48 units.
   const F32 scale = 1.0f / (6.0f * F32(squareSize));
   const F32 planeS[4] = { scale, 0.0f, 0.0f, 0.0f };
   const F32 planeT[4] = { 0.0f, scale, 0.0f, 0.0f };
   glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
   glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
   glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
   glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
   glEnable(GL_TEXTURE_GEN_S);
   glEnable(GL_TEXTURE_GEN_T);

   bind(textures[SurfaceTexture]);
   glTranslatef(tx, ty, 0.0f);
   glColor4f(1.0f, 1.0f, 1.0f, surfaceOpacity);
   drawTriangles();
   // This multiplies onto the first layer's translation without resetting it, so the second layer
   // is shifted by the parallax offset, turned, and then shifted by tx and ty as well.
   glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
   glTranslatef(tx * surfaceParallax, ty * surfaceParallax, 0.0f);
   drawTriangles();
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   // Generation overrides the coordinate array, so it must be off before the environment pass
   // supplies its own coordinates.
   glDisable(GL_TEXTURE_GEN_S);
   glDisable(GL_TEXTURE_GEN_T);

   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, Stride, at(offsetof(FluidVertex, envU)));
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   // The environment's strength is one constant alpha here, not the per-vertex envColor that the
   // other path uses.
   glColor4f(1.0f, 1.0f, 1.0f, envMapIntensity);
   bind(textures[eyeUnderwater ? EnvMapUnderTexture : EnvMapOverTexture]);
   drawTriangles();

   // The fog pass is untextured and takes its colour and alpha per vertex, so it goes last, over
   // everything already blended.
   glDisable(GL_TEXTURE_2D);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnableClientState(GL_COLOR_ARRAY);
   glColorPointer(4, GL_FLOAT, Stride, at(offsetof(FluidVertex, fogColor)));
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   drawTriangles();
   glDisableClientState(GL_COLOR_ARRAY);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
