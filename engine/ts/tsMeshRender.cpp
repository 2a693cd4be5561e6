// TSMesh drawing: vertex arrays, the per-primitive material state machine, the separate passes,
// sorted meshes in view order and the shadow mask.
#include <algorithm>
#include <cmath>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/profiler.h"
#include "ts/bitRender.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsSkinMesh.h"
#include "ts/tsSortedMesh.h"

// Draws shape meshes through fixed-function OpenGL as a state machine. initMaterials sets up the
// texture units and smMaterialState from TSShapeInstance::smRenderState, then render calls set the
// arrays and walk the primitives, and resetMaterials undoes the setup, so the render state's modes
// must not change in between. drawPrimitives calls setMaterial when the material changes, and
// setMaterial alters GL mostly where its record differs, so that record must keep matching GL. The
// separate passes have their own init, render and reset trios, with a small function that prepares
// each material. Skinned meshes wrap the base drawing with a pose update, and sorted meshes feed
// it clusters of primitives in an order chosen from the eye position.
F32 TSMesh::overrideAlpha = 1.0f;
TSMesh::MaterialState TSMesh::smMaterialState;
TSLightingHooks TSMesh::smLightingHooks;

namespace
{
   // Scratch for frameNormals, which hands out a pointer into it. The next decoded frame
   // overwrites it, so a mesh must be drawn before another one's normals are fetched.
   Vector<Point3F> gDecodedNormals;
   // Holds the original normals from blendCollapseNormals until render has drawn and puts them
   // back.
   Vector<Point3F> gSavedCollapseNormals;
   /// Neighbouring primitives of one material as one triangle list, up to this many indices.
   Vector<U16> gJoinedTriangles;
   // Compared with the primitives' element counts before strips are expanded. Two strips of 512
   // elements pass, and become 2 x 510 triangles, or 3060 list indices.
   constexpr U32 JoinedIndexLimit = 1024;

   // Asked before GL_COMBINE state is touched in the scale-2 functions, resetUnit and the
   // overrideAlpha step. The driver must offer the extension and the preferences must not switch
   // it off.
   bool combineAvailable()
   {
      return gGLState.textureEnvCombine && !gRendererPrefs.disableEXTTexEnvCombine;
   }

   bool compiledArraysAvailable()
   {
      return gGLState.compiledVertexArray && !gRendererPrefs.disableEXTCompiledVertexArray;
   }

   // Selects the unit that texture binds, enables, environments and the texture matrix apply to.
   // Without multitexture it does nothing and all of these go to the single unit.
   void activeUnit(S32 unit)
   {
      if (gGLState.multitexture)
         glActiveTextureARB(GL_TEXTURE0_ARB + unit);
   }

   // Selects the unit for texture coordinate pointers and array enables. GL keeps this choice
   // apart from the active unit, so code that sets up both kinds of state has to move both.
   void clientUnit(S32 unit)
   {
      if (gGLState.multitexture)
         glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
   }

   U32 textureName(const TextureHandle& handle) { return handle.getGLName(); }

   /// The texture of a material slot named by a map index (-1: none gives 0).
   U32 mapTexture(TSMaterialList* list, const Vector<S32>& maps, U32 index)
   {
      // The index is checked before maps[index] is read, and the slot it names before the list is
      // asked. Callers take the result 0 as "no map".
      if (!list || index >= maps.size() || maps[index] < 0 || U32(maps[index]) >= list->size())
         return 0;
      return textureName(list->getMaterial(U32(maps[index])));
   }

   F32 detailScaleOf(TSMaterialList* list, U32 index)
   {
      return list && index < list->detailScales.size() ? list->detailScales[index] : 1.0f;
   }

   /// One combiner stage of the current unit: RGB and alpha each a function of up to three
   /// (source, operand) arguments.
   struct CombineArg
   {
      GLenum source = GL_PREVIOUS;
      GLenum operand = GL_SRC_COLOR;
   };

   // Sets the active unit's whole RGB stage. Arguments left out fall back to the previous colour,
   // which functions with fewer inputs do not read.
   void combineRGB(GLenum function, CombineArg a0, CombineArg a1 = {}, CombineArg a2 = {}, F32 scale = 1.0f)
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(function));
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GLint(a0.source));
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GLint(a0.operand));
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GLint(a1.source));
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GLint(a1.operand));
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GLint(a2.source));
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GLint(a2.operand));
      // Written even when it is 1, so that a doubling left by an earlier setup of the unit does
      // not carry over.
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
   }

   // Sets the alpha half without touching the environment mode, so combineRGB has to put the unit
   // into GL_COMBINE first. The defaults name GL_SRC_ALPHA because GL accepts no colour operand
   // for an alpha argument.
   void combineAlpha(GLenum function, CombineArg a0, CombineArg a1 = {GL_PREVIOUS, GL_SRC_ALPHA},
                     CombineArg a2 = {GL_PREVIOUS, GL_SRC_ALPHA})
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(function));
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GLint(a0.source));
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GLint(a0.operand));
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GLint(a1.source));
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GLint(a1.operand));
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, GLint(a2.source));
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GLint(a2.operand));
   }

   const CombineArg kPrevious{GL_PREVIOUS, GL_SRC_COLOR};
   const CombineArg kPreviousAlpha{GL_PREVIOUS, GL_SRC_ALPHA};
   const CombineArg kTexture{GL_TEXTURE, GL_SRC_COLOR};
   const CombineArg kTextureAlpha{GL_TEXTURE, GL_SRC_ALPHA};
   const CombineArg kPrimary{GL_PRIMARY_COLOR, GL_SRC_COLOR};
   const CombineArg kPrimaryAlpha{GL_PRIMARY_COLOR, GL_SRC_ALPHA};

   /// The last unit of the fading detail: previous x primary colour, doubled, and the alphas multiplied.
   void modulateWithPrimary()
   {
      combineRGB(GL_MODULATE, kPrevious, kPrimary, {}, 2.0f);
      combineAlpha(GL_MODULATE, kPreviousAlpha, kPrimaryAlpha);
   }

   // These read the GL_TEXTURE_ENV_COLOR of the unit that uses them, so that colour must be set on
   // the same unit.
   const CombineArg kConstant{GL_CONSTANT, GL_SRC_COLOR};
   const CombineArg kConstantAlpha{GL_CONSTANT, GL_SRC_ALPHA};

   // Generates S and T from the eye-space normals on the active unit, which therefore needs no
   // coordinate array but does depend on correct normals.
   void sphereMapOn()
   {
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
   }

   /// A unit back to its resting state: replace, untextured, no generation, scale 1.
   void resetUnit(S32 unit)
   {
      // The unit stays active on return. Callers that go on to other state must select their own
      // unit again.
      activeUnit(unit);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      if (combineAvailable())
         glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
   }

   /// Detail maps tile over their material (textures load clamped).
   void bindDetail(U32 texture)
   {
      // Wrap modes belong to the bound texture object, not to the unit, so the bind has to come
      // first.
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
   }

   // Works on the texture matrix of the active unit and leaves the matrix mode at GL_MODELVIEW,
   // which the other code expects. A scale of 4 repeats the detail four times across the range 0
   // to 1.
   void setTextureScale(F32 scale)
   {
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      if (std::fabs(scale - 1.0f) > 0.001f)
         glScalef(scale, scale, scale);
      glMatrixMode(GL_MODELVIEW);
   }

   GLenum primitiveMode(const TSMesh::Primitive& prim)
   {
      return prim.isStrip() ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
   }

   /// A primitive's triangles, each with its vertices in the order GL gives a strip's (every second
   /// one with its first two swapped), so that the pixels do not change.
   void appendTriangles(Vector<U16>& out, const U16* at, U32 count, bool strip)
   {
      if (!strip)
      {
         // GL leaves out a list's incomplete last triangle; joined, it would shift the next ones.
         for (U32 i = 0; i < count - count % 3; i++)
            out.push_back(at[i]);
         return;
      }
      // Written as i + 2 < count because count is unsigned: count - 2 would wrap around for strips
      // of 0 or 1 elements. Five elements give three triangles.
      for (U32 i = 0; i + 2 < count; i++)
      {
         // For a strip a b c d, triangle 0 is a b c and triangle 1 is c b d. Without the swap
         // every second triangle would face the other way and be culled.
         const U32 odd = i & 1;
         out.push_back(at[i + odd]);
         out.push_back(at[i + 1 - odd]);
         out.push_back(at[i + 2]);
      }
   }

   bool isTranslucent(U32 flags) { return (flags & TSMaterialList::MatTranslucent) != 0; }
   bool isAdditiveOrSubtractive(U32 flags)
   {
      return (flags & (TSMaterialList::MatAdditive | TSMaterialList::MatSubtractive)) != 0;
   }

   /// Blends the collapsing normals toward their targets and saves the originals.
   void blendCollapseNormals(TSMesh& mesh, Point3F* normals, F32 intra)
   {
      const S32 n = mesh.collapseTargets.count;
      if (n == 0)
         return;
      // The collapsing vertices are the last n of the frame. With 100 vertices and 20 targets, a
      // is 80 and target i belongs to vertex 80 + i.
      const S32 a = mesh.verticesPerFrame - n;
      gSavedCollapseNormals.setSize(U32(n));
      for (S32 i = 0; i < n; i++)
         gSavedCollapseNormals[i] = normals[a + i];
      // A target may itself be a collapsing vertex that this loop has already overwritten, so such
      // targets are read from the saved copy. The result then does not depend on the order of the
      // vertices.
      for (S32 i = 0; i < n; i++)
      {
         const S32 t = mesh.collapseTargets[i];
         const Point3F target = t < a ? normals[t] : gSavedCollapseNormals[t - a];
         // intra 1 keeps the vertex's own normal and 0 gives the target's; 0.25 takes a quarter of
         // its own. The mix can be shorter than unit length, which render leaves to GL_NORMALIZE.
         normals[a + i] = gSavedCollapseNormals[i] * intra + target * (1.0f - intra);
      }
   }
}

/// Materials send colour 0.5 lit or not: the texture environment doubles it back. The lighting
/// system owns this state when it installs its hooks; without them the combiner does it here.
void TSMesh::enableTexEnvScale2()
{
   // An installed hook replaces the local setup completely. The enable and disable hooks are
   // tested separately, so a set of hooks should supply both or neither.
   if (smLightingHooks.enableTexEnvScale2)
   {
      smLightingHooks.enableTexEnvScale2();
      return;
   }
   if (!combineAvailable())
      return;
   // Acts on the active unit. A texel of 0.8 under a primary colour of 0.5 comes out as 0.8 x 0.5
   // x 2 = 0.8.
   combineRGB(GL_MODULATE, kTexture, kPrimary, {}, 2.0f);
   combineAlpha(GL_MODULATE, kTextureAlpha, kPrimaryAlpha);
}

void TSMesh::disableTexEnvScale2()
{
   if (smLightingHooks.disableTexEnvScale2)
   {
      smLightingHooks.disableTexEnvScale2();
      return;
   }
   if (!combineAvailable())
      return;
   glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Copies the hooks, so the caller's struct need not outlive the call; null puts back a
// default-constructed set. Changing hooks between initMaterials and resetMaterials would pair one
// system's enable with another's disable.
void TSMesh::setLightingHooks(const TSLightingHooks* hooks) { smLightingHooks = hooks ? *hooks : TSLightingHooks(); }

// Multiplies the four alpha factors and sends the product to GL. The fade factor comes from the
// pass setup, the object factor from setFade, and the material and fog factors from the material
// in use. With 0.5, 1, 0.8 and 1 the result is 0.4.
void TSMesh::updateCombinedAlpha(bool force)
{
   MaterialState& ms = smMaterialState;
   const F32 alpha = ms.fadeAlpha * ms.objectAlpha * ms.materialAlpha * ms.fogAlpha;
   // The comparison is with the value last sent, not the last one computed, so a fade made of
   // steps below 0.001 still gets through once they add up.
   if (!force && std::fabs(alpha - ms.combinedAlpha) <= 0.001f)
      return;
   ms.combinedAlpha = alpha;
   const GLfloat colour[4] = {1.0f, 1.0f, 1.0f, alpha};
   // The current colour serves unlit drawing and the material colour serves lit drawing, so both
   // carry the alpha. RGB becomes white here, which is why setMaterial sets its own colour for
   // unlit materials afterwards.
   glColor4fv(colour);
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
}

// Takes the index of the frame's first vertex, not the frame number. The result points either into
// the mesh's own normals or into the shared scratch, so it must not be kept past the draw.
const Point3F* TSMesh::frameNormals(S32 firstVertex) const
{
   // The codes are used when they cover the whole frame; otherwise the stored normals are the
   // fallback.
   if ((meshFlags & MeshEncodedNormals) && normalCodes.count >= firstVertex + verticesPerFrame)
   {
      gDecodedNormals.setSize(U32(verticesPerFrame));
      for (S32 i = 0; i < verticesPerFrame; i++)
         gDecodedNormals[i] = getEncodedNormal(normalCodes[firstVertex + i]);
      return gDecodedNormals.address();
   }
   return getNormals(firstVertex);
}

// Replaces the current modelview matrix without pushing it, so the caller has to save the matrix
// if it is needed afterwards.
void TSMesh::applyBillboard() const
{
   MatrixF m;
   dgl::getModelview(m);
   const Point3F position = m.getPosition();
   if (meshFlags & MeshBillboardZ)
   {
      // Keep the object's Z axis and turn X and Y toward the eye (the view axis is Y in camera space).
      Point3F z = m.getColumn(2);
      z.normalize();
      Point3F view(0.0f, 1.0f, 0.0f);
      // When Z nearly lies along the view axis their cross product is close to zero and cannot be
      // normalized, so another axis stands in for it.
      if (std::fabs(mDot(z, view)) > 0.99f)
         view.set(0.0f, 0.0f, 1.0f);
      // With z = (0,0,1) and view = (0,1,0) this gives x = (1,0,0) and then y = (0,1,0), which is
      // the unrotated object.
      Point3F x = mCross(view, z);
      x.normalize();
      const Point3F y = mCross(z, x);
      m.setColumn(0, x);
      m.setColumn(1, y);
      m.setColumn(2, z);
   }
   else
      m.identity();
   // Puts the translation back after the rotation has been replaced; identity() above would
   // otherwise move the mesh to the camera.
   m.setColumn(3, position);
   dgl::loadMatrix(m);
   // The new axes have unit length, so the object's scale was lost with the old ones and is
   // applied again. A null pointer means there is none.
   const Point3F* scale = TSShapeInstance::smRenderState.objectScale;
   if (scale)
      glScalef(scale->x, scale->y, scale->z);
}

// Draws one geometry frame with one frame of texture coordinates. It relies on initMaterials
// having enabled the arrays and on the client unit being extraUnits, where the material's own
// coordinates go.
void TSMesh::render(S32 frame, S32 materialFrame, TSMaterialList* list)
{
   if (verticesPerFrame < 1)
      return;
   // Frames are stored back to back: with 50 vertices per frame, frame 2 starts at vertex 100.
   const S32 firstVertex = frame * verticesPerFrame;
   const S32 firstTexCoord = materialFrame * verticesPerFrame;
   S32 texCount = 0;
   const Point2F* texCoords = getTexCoords(&texCount);
   // Frames beyond the arrays come from file data: draw nothing rather than read past them.
   if (frame < 0 || materialFrame < 0 || vertices.count < firstVertex + verticesPerFrame || !texCoords ||
       texCount < firstTexCoord + verticesPerFrame)
      return;

   if (meshFlags & MeshBillboard)
      applyBillboard();
   // Blended normals and a scaled modelview both give normals that are not of unit length, which
   // would falsify lighting and sphere mapping.
   glEnable(GL_NORMALIZE);

   // Must run before the address comparison below, because decoding resizes the scratch and may
   // move it.
   const Point3F* frameNormalsIn = frameNormals(firstVertex);
   Point3F* blendable = const_cast<Point3F*>(frameNormalsIn);
   // Tells whether the blend writes into the mesh's own data, which has to be restored after the
   // draw. Decoded normals are scratch and can be left changed.
   const bool ownNormals = frameNormalsIn != gDecodedNormals.address();
   blendCollapseNormals(*this, blendable, TSShapeInstance::smRenderState.intraDetail);

   // GL reads these arrays while drawing, not here, so the blended normals must stay in place
   // until drawPrimitives has returned.
   glVertexPointer(3, GL_FLOAT, 0, vertices.address + firstVertex);
   glNormalPointer(GL_FLOAT, 0, blendable);
   glTexCoordPointer(2, GL_FLOAT, 0, texCoords + firstTexCoord);
   setExtraTexCoords(texCoords + firstTexCoord, materialFrame);

   // Locking comes after all pointers are set, since the lock covers the arrays as they stand. The
   // range starts at 0 because the pointers already begin at the frame.
   const bool locked = compiledArraysAvailable();
   if (locked)
      glLockArraysEXT(0, verticesPerFrame);
   drawPrimitives(0, primitives.count, list);
   if (locked)
      glUnlockArraysEXT();

   // Without this the next draw would blend normals that are already blended, and they would drift
   // toward their targets.
   if (ownNormals && collapseTargets.count > 0)
   {
      const S32 a = verticesPerFrame - collapseTargets.count;
      for (S32 i = 0; i < collapseTargets.count; i++)
         blendable[a + i] = gSavedCollapseNormals[i];
   }
   glDisable(GL_NORMALIZE);
}

// initMaterials enables the coordinate arrays of the extra units; this gives those units the
// mesh's pointers, so it has to run again for each mesh and frame.
void TSMesh::setExtraTexCoords(const Point2F* texCoords, S32 materialFrame) const
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   if (rs.detailMapMode == TSRenderState::DetailMapUnit || rs.detailMapMode == TSRenderState::DetailMapFading)
   {
      clientUnit(rs.detailMapUnit);
      glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
   }
   // The unit between these two holds the sphere map, whose coordinates are generated.
   if (rs.environmentMapMode == TSRenderState::EnvironmentMapCombined)
   {
      // The reflectance map and the material's alpha are read with the material's coordinates.
      clientUnit(rs.environmentMapUnit);
      glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
      clientUnit(rs.environmentMapUnit + 2);
      glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
   }
   if (rs.lightMapMode == TSRenderState::LightMapUnit)
   {
      S32 count = 0;
      const Point2F* lightCoords = static_cast<const Point2F*>(findVertexAttribute(LightMapAttribute, &count));
      clientUnit(rs.lightMapUnit);
      // A mesh without light-map coordinates shows the light map's corner rather than reading past.
      if (lightCoords && count >= (materialFrame + 1) * verticesPerFrame)
      {
         // Enabled again here because an earlier mesh without light-map coordinates may have
         // switched the array off.
         glEnableClientState(GL_TEXTURE_COORD_ARRAY);
         glTexCoordPointer(2, GL_FLOAT, 0, lightCoords + materialFrame * verticesPerFrame);
      }
      else
         glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   }
   // Returns to the material's own unit, which the next mesh's glTexCoordPointer call takes for
   // granted.
   clientUnit(rs.extraUnits);
}

// Draws primitives first up to but not including end, with both clamped to the array. A range that
// is empty after clamping draws nothing.
void TSMesh::drawPrimitives(S32 first, S32 end, TSMaterialList* list, bool rewriteDepth) const
{
   const S32 stop = std::min(end, primitives.count);
   for (S32 p = std::max(first, 0); p < stop; p++)
   {
      const Primitive& prim = primitives[p];
      // The XOR leaves the bits that differ and the mask drops the rest, so a change from strip to
      // list alone does not set up the material again.
      if ((prim.materialWord ^ smMaterialState.currentMaterial) & (Primitive::NoMaterial | Primitive::MaterialMask))
      {
         setMaterial(prim.materialWord, list);
         // setMaterial turns depth writes off for translucent materials, so a caller that needs
         // them has to get them back after each change of material.
         if (rewriteDepth)
            glDepthMask(GL_TRUE);
      }
      // The run's last primitive comes back, and the loop's increment steps to the one after it.
      p = drawMaterialRun(p, stop);
   }
}

// Draws the primitive at first and any directly following ones that share its material, and
// returns the index of the last one drawn. The material must already be set.
S32 TSMesh::drawMaterialRun(S32 first, S32 stop) const
{
   // The software driver's cost per draw call (lit draws most) far outweighs joining a short run.
   constexpr U32 MaterialBits = Primitive::NoMaterial | Primitive::MaterialMask;
   const Primitive& prim = primitives[first];
   S32 last = first;
   U32 joined = prim.elementCount;
   // Stops at the first primitive with another material, so the drawing order is kept. With counts
   // 600, 400 and 30 the first two join at 1000, and the third would make 1030 and starts a new
   // run. A primitive above the limit is drawn alone.
   while (last + 1 < stop && !((primitives[last + 1].materialWord ^ prim.materialWord) & MaterialBits) &&
          joined + primitives[last + 1].elementCount <= JoinedIndexLimit)
      joined += primitives[++last].elementCount;
   // A lone primitive is drawn straight from the mesh's indices in its own mode, without the cost
   // of expanding a strip.
   if (last == first)
   {
      glDrawElements(primitiveMode(prim), prim.elementCount, GL_UNSIGNED_SHORT, indices.address + prim.start);
      return last;
   }
   gJoinedTriangles.clear();
   for (S32 q = first; q <= last; q++)
      appendTriangles(gJoinedTriangles, indices.address + primitives[q].start, primitives[q].elementCount,
                      primitives[q].isStrip());
   glDrawElements(GL_TRIANGLES, GLsizei(gJoinedTriangles.size()), GL_UNSIGNED_SHORT, gJoinedTriangles.address());
   return last;
}

// Sends positions and no material state, so blending, colour and texturing must have been set up
// by the caller.
void TSMesh::renderFog(S32 frame, TSMaterialList* list)
{
   if (verticesPerFrame < 1 || frame < 0 || vertices.count < (frame + 1) * verticesPerFrame)
      return;
   if (meshFlags & MeshBillboard)
      applyBillboard();
   glVertexPointer(3, GL_FLOAT, 0, vertices.address + frame * verticesPerFrame);
   const bool locked = compiledArraysAvailable();
   if (locked)
      glLockArraysEXT(0, verticesPerFrame);
   for (S32 p = 0; p < primitives.count; p++)
   {
      const Primitive& prim = primitives[p];
      if (prim.materialWord & Primitive::NoMaterial)
         continue;
      const U32 flags = list ? list->getFlags(prim.materialWord & Primitive::MaterialMask) : 0;
      // Translucent materials get their fog through fogAlpha in setMaterial instead of this pass.
      if (flags & (TSMaterialList::MatTranslucent | TSMaterialList::MatAdditive))
         continue;
      // The run joins primitives of one material, so the flag test made on its first primitive
      // holds for all of them.
      p = drawMaterialRun(p, primitives.count);
   }
   if (locked)
      glUnlockArraysEXT();
}

// Prepares the extra units chosen by the render state first and the material's own unit last. It
// has to run before any render or setFade call, since it resets the whole material record.
void TSMesh::initMaterials()
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   MaterialState& ms = smMaterialState;
   ms.fadeAlpha = rs.fadeValue;
   ms.currentDetailScale = 1.0f;
   ms.objectFadeOn = false;
   ms.overrideMatrixPushed = false;
   // Starting values only; updateCombinedAlpha(true) below computes the real product with the fade
   // in it.
   ms.objectAlpha = ms.materialAlpha = ms.fogAlpha = ms.combinedAlpha = 1.0f;

   if (rs.detailMapMode == TSRenderState::DetailMapUnit)
   {
      clientUnit(rs.detailMapUnit);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      activeUnit(rs.detailMapUnit);
      glEnable(GL_TEXTURE_2D);
      // Doubling makes a detail texel of 0.5 neutral: brighter ones lighten the surface and darker
      // ones darken it. Alpha passes through unchanged.
      combineRGB(GL_MODULATE, kPrevious, kTexture, {}, 2.0f);
      combineAlpha(GL_REPLACE, kPreviousAlpha);
   }
   else if (rs.detailMapMode == TSRenderState::DetailMapFading)
   {
      // The detail fades toward neutral grey (0.5, which the doubling of the next unit leaves
      // alone) as detailMapAlpha falls.
      clientUnit(rs.detailMapUnit);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      activeUnit(rs.detailMapUnit);
      glEnable(GL_TEXTURE_2D);
      // detailMapAlpha 1 gives x = 0, 0.5 gives 0.25 and 0 gives 0.5.
      const F32 x = (1.0f - rs.detailMapAlpha) * 0.5f;
      const GLfloat constant[4] = {x, x, x, 1.0f - x};
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
      // GL_INTERPOLATE computes a0 x a2 + a1 x (1 - a2), here (1 - x) x detail + x x (1 - detail).
      // At x = 0 that is the detail itself, at x = 0.25 it is 0.25 + detail / 2, and at x = 0.5 it
      // is 0.5 whatever the texel.
      combineRGB(GL_INTERPOLATE, kConstantAlpha, kConstant, kTexture);
      combineAlpha(GL_REPLACE, kConstantAlpha);
      activeUnit(rs.detailMapUnit + 1);
      glEnable(GL_TEXTURE_2D);
      // This is the unit setMaterial binds the material's texture to: faded detail times material,
      // doubled, so that a detail of 0.5 leaves the material as it is.
      combineRGB(GL_MODULATE, kPrevious, kTexture, {}, 2.0f);
      // The alpha arriving from the detail unit is just its constant, so the material texture's
      // alpha takes its place here.
      combineAlpha(GL_REPLACE, kTextureAlpha);
      // The primary colour comes last, doubled as the lighting's scale-2 environment would.
      activeUnit(rs.detailMapUnit + 2);
      glEnable(GL_TEXTURE_2D);
      modulateWithPrimary();
   }

   if (rs.environmentMapMode == TSRenderState::EnvironmentMapSameUnit)
   {
      // The reflection shows through the material's own alpha.
      activeUnit(rs.environmentMapUnit);
      glEnable(GL_TEXTURE_2D);
      sphereMapOn();
      // Reflection x alpha + surface x (1 - alpha): an alpha of 0.25 shows a quarter of the
      // reflection.
      combineRGB(GL_INTERPOLATE, kTexture, kPrevious, kPreviousAlpha);
      combineAlpha(GL_REPLACE, kPreviousAlpha);
      glBindTexture(GL_TEXTURE_2D, rs.environmentMapTexture);
      ms.materialAlpha = rs.environmentMapAlpha;
   }
   else if (rs.environmentMapMode == TSRenderState::EnvironmentMapCombined)
   {
      // Unit 1 carries the material's alpha times the reflection strength, unit 2 mixes the
      // reflection in by it, unit 3 restores the material texture's own alpha.
      for (S32 u = 0; u < 3; u += 2)
      {
         // Covers the first and third unit. The one between them generates its coordinates.
         clientUnit(rs.environmentMapUnit + u);
         glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      activeUnit(rs.environmentMapUnit);
      glEnable(GL_TEXTURE_2D);
      combineRGB(GL_REPLACE, kPrevious);
      // The primary alpha is the combined alpha, which contains the current material's reflection
      // amount, so the strength follows the material without this unit being set up again.
      combineAlpha(GL_MODULATE, kPreviousAlpha, kPrimaryAlpha);
      activeUnit(rs.environmentMapUnit + 1);
      glEnable(GL_TEXTURE_2D);
      sphereMapOn();
      combineRGB(GL_INTERPOLATE, kTexture, kPrevious, kPreviousAlpha);
      combineAlpha(GL_REPLACE, kPreviousAlpha);
      glBindTexture(GL_TEXTURE_2D, rs.environmentMapTexture);
      activeUnit(rs.environmentMapUnit + 2);
      glEnable(GL_TEXTURE_2D);
      const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
      combineRGB(GL_REPLACE, kPrevious);
      // With the constant at 1 this computes p + t x (1 - p) from the previous alpha p and the
      // texture alpha t. Both at 0.5 give 0.75, and an opaque texel stays at 1.
      combineAlpha(GL_INTERPOLATE, kConstantAlpha, kTextureAlpha, kPreviousAlpha);
      ms.materialAlpha = rs.environmentMapAlpha;
   }

   if (rs.fogMode == TSRenderState::FogTextureUnit)
   {
      activeUnit(rs.fogUnit);
      glEnable(GL_TEXTURE_2D);
      // fogAmount sits in the constant's alpha, where the combiner can use it as the mixing
      // weight.
      const GLfloat colour[4] = {rs.fogColor.x, rs.fogColor.y, rs.fogColor.z, rs.fogAmount};
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      // The weight between the surface and the bound fog texture's colour comes from that
      // texture's alpha or from the constant fogAmount. A weight of 0.25 gives a quarter fog and
      // three quarters surface.
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, TSShapeInstance::smFogTexture ? GL_TEXTURE : GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      glBindTexture(GL_TEXTURE_2D, textureName(rs.fogTexture));
   }

   if (rs.lightMapMode == TSRenderState::LightMapUnit)
   {
      clientUnit(rs.lightMapUnit);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      activeUnit(rs.lightMapUnit);
      glEnable(GL_TEXTURE_2D);
      // No doubling here: a light map of 1 leaves the surface unchanged and 0.5 halves it.
      combineRGB(GL_MODULATE, kPrevious, kTexture);
      combineAlpha(GL_REPLACE, kPreviousAlpha);
   }

   // From here on the calls set up the material's own unit, which setMaterial expects to find
   // active.
   activeUnit(rs.extraUnits);
   clientUnit(rs.extraUnits);
   // setMaterial acts on the flag bits that differ from this record, so the value and the GL state
   // set below belong together; change one only with the other.
   ms.currentMaterialFlags = 3;
   // Texturing is switched off at the end of this method, which is the state of a primitive
   // without a material. The first one that has a material differs in this bit and therefore goes
   // through setMaterial.
   ms.currentMaterial = Primitive::NoMaterial;
   glEnable(GL_CULL_FACE);
   glFrontFace(GL_CW);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // The fading detail's units already hold the material's combiner and the doubling.
   if (rs.detailMapMode != TSRenderState::DetailMapFading)
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      enableTexEnvScale2();
   }
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
   // Remembered because self-illuminating materials switch lighting off, and both setMaterial and
   // resetMaterials must know whether to switch it on again.
   ms.lightingWasOn = glIsEnabled(GL_LIGHTING);
   // Forced, because the record says nothing yet about the colour GL currently holds.
   updateCombinedAlpha(true);
   glDisable(GL_TEXTURE_2D);
}

// Undoes initMaterials unit by unit, choosing the units from the same render state, which must
// still hold the same modes and unit numbers.
void TSMesh::resetMaterials()
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   MaterialState& ms = smMaterialState;
   if (rs.detailMapMode == TSRenderState::DetailMapUnit || rs.detailMapMode == TSRenderState::DetailMapFading)
   {
      activeUnit(rs.detailMapUnit);
      // The texture matrix belongs to the active unit, so the detail unit is selected before this.
      if (std::fabs(ms.currentDetailScale - 1.0f) > 0.001f)
         setTextureScale(1.0f);
      ms.currentDetailScale = 1.0f;
      resetUnit(rs.detailMapUnit);
      if (rs.detailMapMode == TSRenderState::DetailMapFading)
      {
         // Goes to the detail unit, which resetUnit has left active, so it must come before the
         // next two units are reset.
         const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
         glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero);
         resetUnit(rs.detailMapUnit + 1);
         resetUnit(rs.detailMapUnit + 2);
      }
      clientUnit(rs.detailMapUnit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   }
   if (rs.environmentMapMode == TSRenderState::EnvironmentMapSameUnit)
      resetUnit(rs.environmentMapUnit);
   else if (rs.environmentMapMode == TSRenderState::EnvironmentMapCombined)
      for (S32 u = 0; u < 3; u++)
      {
         resetUnit(rs.environmentMapUnit + u);
         clientUnit(rs.environmentMapUnit + u);
         glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
   if (rs.fogMode == TSRenderState::FogTextureUnit || rs.fogMode == TSRenderState::FogMapUnit)
      resetUnit(rs.fogUnit);
   if (rs.lightMapMode == TSRenderState::LightMapUnit)
   {
      resetUnit(rs.lightMapUnit);
      clientUnit(rs.lightMapUnit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   }
   // disableTexEnvScale2 works on the active unit, so the material's unit is selected first.
   activeUnit(rs.extraUnits);
   clientUnit(rs.extraUnits);
   disableTexEnvScale2();
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDisable(GL_CULL_FACE);
   glDepthMask(GL_TRUE);
   // The last material drawn may have been self-illuminating and have left lighting off.
   if (ms.lightingWasOn && !glIsEnabled(GL_LIGHTING))
      glEnable(GL_LIGHTING);
   if (rs.extraUnits != 0)
   {
      activeUnit(0);
      clientUnit(0);
   }
   if (ms.overrideMatrixPushed)
   {
      glMatrixMode(GL_TEXTURE);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      ms.overrideMatrixPushed = false;
   }
}

// Makes the material of a primitive current. Blending, depth writes and lighting change when the
// flags differ from the recorded ones, while textures, wrap modes and alpha are handled for each
// material. Its blocks select other units for a moment and return to extraUnits, which the code
// after them relies on.
void TSMesh::setMaterial(U32 word, TSMaterialList* list)
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   MaterialState& ms = smMaterialState;

   // True when either the old or the new primitive has no material, the two cases in which
   // texturing is switched on or off.
   if ((word | ms.currentMaterial) & Primitive::NoMaterial)
   {
      if (word & Primitive::NoMaterial)
      {
         glDisable(GL_TEXTURE_2D);
         glDisable(GL_BLEND);
         glDepthMask(GL_TRUE);
         ms.currentMaterial = word;
         // Blending was just switched off, so the record has to say so. Otherwise a following
         // translucent material would look unchanged and be drawn opaque.
         ms.currentMaterialFlags &= ~TSMaterialList::MatTranslucent;
         return;
      }
      glEnable(GL_TEXTURE_2D);
   }

   const U32 index = word & Primitive::MaterialMask;
   const U32 ownFlags = list ? list->getFlags(index) : 0;
   U32 flags = ownFlags;
   // A fading object needs blending even for opaque materials. ownFlags keeps the material's real
   // flags for the choice of the override texture.
   if (rs.fadeOn || ms.objectFadeOn)
      flags |= TSMaterialList::MatTranslucent;
   U32 changed = flags ^ ms.currentMaterialFlags;
   // Only the same-unit reflection can be switched per material here, so for the other modes this
   // bit is no reason to touch GL.
   if (rs.environmentMapMode != TSRenderState::EnvironmentMapSameUnit)
      changed &= ~TSMaterialList::MatNeverEnvMap;
   ms.currentMaterialFlags = flags;
   ms.currentMaterial = index;

   // A translucent material keeps its own texture; an opaque one takes the override even while it
   // fades, because the fade is not in ownFlags.
   const bool useOverride = rs.overrideTextureOn && !isTranslucent(ownFlags);
   const bool hasTexture = list && index < list->size();
   const U32 ownTexture = hasTexture ? textureName(list->getMaterial(index)) : 0;
   const U32 materialTexture = useOverride ? textureName(rs.overrideTexture) : ownTexture;
   glBindTexture(GL_TEXTURE_2D, materialTexture);

   if (changed)
   {
      if ((changed & TSMaterialList::MatNeverEnvMap) && !useOverride)
      {
         activeUnit(rs.environmentMapUnit);
         if (flags & TSMaterialList::MatNeverEnvMap)
            glDisable(GL_TEXTURE_2D);
         else
            glEnable(GL_TEXTURE_2D);
         activeUnit(rs.extraUnits);
      }
      const bool fogUnitMode = rs.fogMode == TSRenderState::FogTextureUnit || rs.fogMode == TSRenderState::FogMapUnit;
      const bool fogPassMode = rs.fogMode == TSRenderState::FogPassColor || rs.fogMode == TSRenderState::FogPassMap;
      {
         if (isTranslucent(flags))
         {
            // A fog pass drawn by renderFog leaves translucent materials out, so they are thinned
            // instead: a fogAmount of 0.3 gives a fogAlpha of 0.7.
            if (fogPassMode)
               ms.fogAlpha = 1.0f - rs.fogAmount;
            else if (fogUnitMode && isAdditiveOrSubtractive(flags))
            {
               // Mixing fog colour into an additive surface would add that colour to the picture,
               // so the fog unit is switched off and the surface grows fainter with the fog.
               activeUnit(rs.fogUnit);
               glDisable(GL_TEXTURE_2D);
               activeUnit(rs.extraUnits);
               ms.fogAlpha = 1.0f - rs.fogAmount;
            }
            glEnable(GL_BLEND);
            // Without this a translucent surface would hide whatever is drawn behind it later.
            glDepthMask(GL_FALSE);
         }
         else
         {
            if (fogPassMode)
               ms.fogAlpha = 1.0f;
            else if (fogUnitMode && isAdditiveOrSubtractive(flags))
            {
               activeUnit(rs.fogUnit);
               glEnable(GL_TEXTURE_2D);
               activeUnit(rs.extraUnits);
               ms.fogAlpha = 1.0f;
            }
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
         }
      }
      // Additive adds the source weighted by its alpha. Subtractive darkens the screen by the
      // source colour and ignores alpha: a source of 0.25 keeps 0.75 of what is there. Additive
      // wins when both flags are set.
      if (changed & (TSMaterialList::MatAdditive | TSMaterialList::MatSubtractive))
      {
         if (flags & TSMaterialList::MatAdditive)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
         else if (flags & TSMaterialList::MatSubtractive)
            glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
         else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      if (changed & TSMaterialList::MatSelfIlluminating)
      {
         if (rs.detailMapMode == TSRenderState::DetailMapFading)
         {
            // The fading detail's last unit (the one after extraUnits) modulates plainly for a
            // self-illuminating material and with the doubled primary colour for the others.
            activeUnit(rs.extraUnits + 1);
            if (flags & TSMaterialList::MatSelfIlluminating)
               glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            else
               modulateWithPrimary();
            activeUnit(rs.extraUnits);
         }
         // Lighting returns only if it was on at initMaterials, so unlit drawing stays unlit.
         if (!(flags & TSMaterialList::MatSelfIlluminating) && ms.lightingWasOn)
            glEnable(GL_LIGHTING);
         else
            glDisable(GL_LIGHTING);
      }
   }

   // Set each time because wrapping is stored in the texture object, and two materials, or a
   // detail map, may use the same texture with another mode.
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TSMaterialList::MatWrapS) ? GL_REPEAT : GL_CLAMP);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TSMaterialList::MatWrapT) ? GL_REPEAT : GL_CLAMP);

   if (rs.environmentMapMode == TSRenderState::EnvironmentMapCombined)
   {
      const bool overrideHere = rs.overrideTextureOn && !isTranslucent(flags);
      // This unit reads the alpha of the material's texture once more, so it needs the same
      // texture bound as the material's unit.
      activeUnit(rs.environmentMapUnit + 2);
      glBindTexture(GL_TEXTURE_2D, overrideHere ? textureName(rs.overrideTexture) : ownTexture);
      activeUnit(rs.environmentMapUnit);
      glBindTexture(GL_TEXTURE_2D, list ? mapTexture(list, list->reflectanceMaps, index) : 0);
      activeUnit(rs.extraUnits);
   }
   if (rs.detailMapMode == TSRenderState::DetailMapFading)
   {
      // The last unit only combines, but a unit draws only while it holds a texture.
      activeUnit(rs.detailMapUnit + 2);
      glBindTexture(GL_TEXTURE_2D, materialTexture);
      activeUnit(rs.extraUnits);
   }
   if (rs.detailMapMode == TSRenderState::DetailMapUnit || rs.detailMapMode == TSRenderState::DetailMapFading)
   {
      activeUnit(rs.detailMapUnit);
      // With no detail map the unit is switched off below, and the previous unit's result passes
      // through it unchanged.
      const U32 detail = list ? mapTexture(list, list->detailMaps, index) : 0;
      if (detail)
      {
         glEnable(GL_TEXTURE_2D);
         bindDetail(detail);
         const F32 scale = detailScaleOf(list, index);
         // currentDetailScale mirrors the detail unit's texture matrix, so whoever changes one
         // must change the other. Materials of equal scale then skip the matrix calls.
         if (std::fabs(scale - ms.currentDetailScale) > 0.001f)
         {
            setTextureScale(scale);
            ms.currentDetailScale = scale;
         }
      }
      else
         glDisable(GL_TEXTURE_2D);
      activeUnit(rs.extraUnits);
   }
   if (rs.lightMapMode == TSRenderState::LightMapUnit)
   {
      activeUnit(rs.lightMapUnit);
      // A slot of -1, or an index beyond the table, switches the unit off, and the material is
      // drawn without a light map.
      const bool hasLightMap = list && index < list->lightMaps.size() && list->lightMaps[index] >= 0;
      if (hasLightMap)
      {
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, mapTexture(list, list->lightMaps, index));
      }
      else
         glDisable(GL_TEXTURE_2D);
      activeUnit(rs.extraUnits);
   }

   // The override texture is placed for opaque materials; translucent ones keep their own mapping.
   const bool wantMatrix = rs.overrideTextureOn && isTranslucent(ownFlags);
   // The flag records the single push made here, so pushes and pops stay paired however materials
   // alternate.
   if (ms.overrideMatrixPushed && !wantMatrix)
   {
      glMatrixMode(GL_TEXTURE);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      ms.overrideMatrixPushed = false;
   }
   else if (!ms.overrideMatrixPushed && wantMatrix)
   {
      glMatrixMode(GL_TEXTURE);
      glPushMatrix();
      // Hides the override's placement from a translucent material without losing it; the pop
      // brings it back for the next opaque one.
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      ms.overrideMatrixPushed = true;
   }

   const F32 reflection =
      list && index < list->reflectionAmounts.size() ? list->reflectionAmounts[index] : 1.0f;
   // Has to be set before updateCombinedAlpha. A reflection amount of 0.5 at an
   // environmentMapAlpha of 0.8 gives 0.4.
   ms.materialAlpha = (flags & TSMaterialList::MatNeverEnvMap) ? 1.0f : reflection * rs.environmentMapAlpha;
   updateCombinedAlpha();

   if (overrideAlpha < 1.0f && combineAvailable())
   {
      // The reflection unit mixes by the alpha it receives, which would now be overrideAlpha
      // instead of the material's own, so it is switched off.
      if (rs.environmentMapMode == TSRenderState::EnvironmentMapSameUnit)
      {
         activeUnit(rs.environmentMapUnit);
         glDisable(GL_TEXTURE_2D);
         activeUnit(rs.extraUnits);
      }
      glEnable(GL_BLEND);
      if (isTranslucent(flags))
         glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      else
         glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // The constant's alpha is the part read below; the colour is filled from the current one.
      GLfloat colour[4];
      glGetFloatv(GL_CURRENT_COLOR, colour);
      colour[3] = overrideAlpha;
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      // Only the alpha result changes: the unit's RGB combination (the fading detail's doubling
      // of the previous unit) stays as it is.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   }

   ColorF override;
   bool overrideHasColour = false;
   // A hook that returns true takes over the material: lighting goes off, and its colour is used
   // if it reports one. Otherwise the fixed colour below applies.
   if ((flags & TSMaterialList::MatSelfIlluminating) && smLightingHooks.selfIlluminationOverride &&
       smLightingHooks.selfIlluminationOverride(&override, &overrideHasColour))
   {
      glDisable(GL_LIGHTING);
      if (overrideHasColour)
         glColor4f(override.red, override.green, override.blue, ms.combinedAlpha);
   }
   else if (flags & TSMaterialList::MatSelfIlluminating || !ms.lightingWasOn)
   {
      // The environment's doubling turns 0.5 into full brightness. It is written after
      // updateCombinedAlpha, which may just have set the colour to white.
      const GLfloat colour[4] = {0.5f, 0.5f, 0.5f, ms.combinedAlpha};
      glColor4fv(colour);
   }
}

// The alpha takes effect at once, but blending starts with the next setMaterial call, which reads
// objectFadeOn. Set the fade before drawing the object's primitives.
void TSMesh::setFade(F32 alpha)
{
   smMaterialState.objectAlpha = alpha;
   updateCombinedAlpha();
   smMaterialState.objectFadeOn = true;
}

void TSMesh::clearFade()
{
   // setFade switches objectFadeOn on whatever the alpha, so the flag is cleared after it.
   setFade(1.0f);
   smMaterialState.objectFadeOn = false;
}

//------------------------------------------------------------------------------
// The separate passes, drawn over the main pass with depth test "less or equal".

namespace
{
   /// What one pass does at a material change: false skips the material's primitives.
   typedef bool (*PassMaterial)(U32 word, TSMaterialList* list);

   // The passes' counterpart of drawPrimitives. apply runs when the material changes, and its
   // answer holds for the following primitives of the same material. The pass's render method must
   // have set the pointers first.
   void lockedDraw(const TSMesh& mesh, TSMaterialList* list, PassMaterial apply)
   {
      const bool locked = compiledArraysAvailable();
      if (locked)
         glLockArraysEXT(0, mesh.verticesPerFrame);
      // A starting value that makes the first ordinary material count as a change. A primitive
      // carrying exactly this word has no material and is rightly not drawn.
      U32 current = TSMesh::Primitive::NoMaterial | TSMesh::Primitive::MaterialMask;
      bool drawing = false;
      for (const TSMesh::Primitive& prim : mesh.primitives)
      {
         const U32 word = prim.materialWord & (TSMesh::Primitive::NoMaterial | TSMesh::Primitive::MaterialMask);
         if (word != current)
         {
            current = word;
            // apply is called only with the NoMaterial bit clear, so the word it gets is the plain
            // material index.
            drawing = !(word & TSMesh::Primitive::NoMaterial) && apply(word, list);
         }
         if (drawing)
            glDrawElements(primitiveMode(prim), prim.elementCount, GL_UNSIGNED_SHORT,
                           mesh.indices.address + prim.start);
      }
      if (locked)
         glUnlockArraysEXT();
   }

   // Leaves out materials that refuse reflections. For the others the reflectance map goes to unit
   // 0, which initEnvironmentMapPass left active, and the reflection amount into the alpha that
   // weights the blend.
   bool environmentMaterial(U32 index, TSMaterialList* list)
   {
      if (!list || (list->getFlags(index) & TSMaterialList::MatNeverEnvMap))
         return false;
      TSMesh::MaterialState& ms = TSMesh::smMaterialState;
      const F32 reflection = index < list->reflectionAmounts.size() ? list->reflectionAmounts[index] : 1.0f;
      ms.materialAlpha = reflection * TSShapeInstance::smRenderState.environmentMapAlpha;
      glBindTexture(GL_TEXTURE_2D, mapTexture(list, list->reflectanceMaps, index));
      TSMesh::updateCombinedAlpha(false);
      return true;
   }

   // Skips materials without a detail map. The scale is tracked in the same record as in the main
   // pass, so resetDetailMapPass knows whether the matrix needs resetting.
   bool detailMaterial(U32 index, TSMaterialList* list)
   {
      const U32 detail = list ? mapTexture(list, list->detailMaps, index) : 0;
      if (!detail)
         return false;
      bindDetail(detail);
      TSMesh::MaterialState& ms = TSMesh::smMaterialState;
      const F32 scale = detailScaleOf(list, index);
      if (std::fabs(scale - ms.currentDetailScale) > 0.001f)
      {
         setTextureScale(scale);
         ms.currentDetailScale = scale;
      }
      return true;
   }

   bool lightMaterial(U32 index, TSMaterialList* list)
   {
      if (!list || index >= list->lightMaps.size() || list->lightMaps[index] < 0)
         return false;
      glBindTexture(GL_TEXTURE_2D, mapTexture(list, list->lightMaps, index));
      return true;
   }

   /// Texturing, blending and culling on, depth writes on, the three arrays on.
   void passCommonState()
   {
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glEnable(GL_CULL_FACE);
      glFrontFace(GL_CW);
      glDepthMask(GL_TRUE);
      // The pass draws the same vertices again at equal depth, which GL_LESS would reject.
      glDepthFunc(GL_LEQUAL);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   }

   void passCommonReset()
   {
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glDepthMask(GL_TRUE);
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisableClientState(GL_NORMAL_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   }

   /// The frame's vertices and normals set as arrays; false when the frame lies outside them.
   bool passArrays(const TSMesh& mesh, S32 frame)
   {
      // With 50 vertices per frame, frame 2 needs at least 150 vertices.
      if (mesh.verticesPerFrame < 1 || frame < 0 || mesh.vertices.count < (frame + 1) * mesh.verticesPerFrame)
         return false;
      // The same turn as in the main pass, so that the depths agree.
      if (mesh.meshFlags & TSMesh::MeshBillboard)
         mesh.applyBillboard();
      glVertexPointer(3, GL_FLOAT, 0, mesh.vertices.address + frame * mesh.verticesPerFrame);
      glNormalPointer(GL_FLOAT, 0, mesh.frameNormals(frame * mesh.verticesPerFrame));
      return true;
   }

   /// Texture coordinates of an attribute at a material frame; false when they fall short.
   bool passTexCoords(const TSMesh& mesh, U32 key, S32 materialFrame)
   {
      S32 count = 0;
      const Point2F* coords = static_cast<const Point2F*>(mesh.findVertexAttribute(key, &count));
      if (!coords || materialFrame < 0 || count < (materialFrame + 1) * mesh.verticesPerFrame)
         return false;
      glTexCoordPointer(2, GL_FLOAT, 0, coords + materialFrame * mesh.verticesPerFrame);
      return true;
   }
}

// Unit 0 multiplies the reflectance map by the primary colour, and unit 1 then replaces the colour
// with the reflection. For a reflection texture without alpha, GL_REPLACE passes unit 0's alpha
// on, so reflectance times combined alpha weights the blend.
void TSMesh::initEnvironmentMapPass()
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   MaterialState& ms = smMaterialState;
   activeUnit(0);
   passCommonState();
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   activeUnit(1);
   glEnable(GL_TEXTURE_2D);
   sphereMapOn();
   glBindTexture(GL_TEXTURE_2D, rs.environmentMapTexture);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   activeUnit(0);
   ms.fogAlpha = ms.objectAlpha = 1.0f;
   ms.materialAlpha = rs.environmentMapAlpha;
   ms.fadeAlpha = rs.fadeValue;
   // Must equal the product of the four factors above it, since updateCombinedAlpha compares with
   // it to decide whether GL needs a new colour.
   ms.combinedAlpha = rs.fadeValue * rs.environmentMapAlpha;
   glColor4f(1.0f, 1.0f, 1.0f, ms.combinedAlpha);
}

void TSMesh::resetEnvironmentMapPass()
{
   // Runs while unit 0 is active, so it clears that unit; unit 1 is cleared separately below.
   passCommonReset();
   activeUnit(1);
   glDisable(GL_TEXTURE_GEN_S);
   glDisable(GL_TEXTURE_GEN_T);
   glDisable(GL_TEXTURE_2D);
   activeUnit(0);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void TSMesh::renderEnvironmentMap(S32 frame, TSMaterialList* list)
{
   if (!passArrays(*this, frame))
      return;
   // Unit 0 shows the reflectance map with the mesh's own coordinates.
   if (!passTexCoords(*this, TexCoordAttribute, 0))
      return;
   lockedDraw(*this, list, environmentMaterial);
}

void TSMesh::initDetailMapPass()
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   smMaterialState.currentDetailScale = 1.0f;
   passCommonState();
   // Source x screen is added twice, giving 2 x source x screen, so a source of 0.5 leaves the
   // picture unchanged.
   glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
   // GL_BLEND: colour x where the detail is black, 1 - x where it is white; at full strength x = 0.
   const F32 x = (1.0f - rs.detailMapAlpha) * 0.5f;
   // The environment colour is used where the detail is white and the primary colour x where it is
   // black. At a detailMapAlpha of 0.5, x is 0.25 and the source runs from 0.25 to 0.75, scaling
   // the screen by 0.5 to 1.5; at 0 both ends are 0.5 and nothing changes.
   const GLfloat environment[4] = {1.0f - x, 1.0f - x, 1.0f - x, 1.0f};
   glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, environment);
   glColor4f(x, x, x, 1.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
   // Lighting would replace the primary colour x that the formula depends on.
   glDisable(GL_LIGHTING);
}

void TSMesh::resetDetailMapPass()
{
   glEnable(GL_LIGHTING);
   // Comes before the record is set back to 1, since the record tells whether the matrix is still
   // scaled.
   if (std::fabs(smMaterialState.currentDetailScale - 1.0f) > 0.001f)
      setTextureScale(1.0f);
   smMaterialState.currentDetailScale = 1.0f;
   passCommonReset();
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void TSMesh::renderDetailMap(S32 frame, S32 materialFrame, TSMaterialList* list)
{
   if (!passArrays(*this, frame) || !passTexCoords(*this, TexCoordAttribute, materialFrame))
      return;
   lockedDraw(*this, list, detailMaterial);
}

void TSMesh::initLightMapPass()
{
   passCommonState();
   glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
   // The blend doubles; half the light map's colour makes the pass multiply by the light map,
   // as the light-map unit does.
   const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
   glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
   // With black as the primary colour the source is just half the light map: a texel of 0.5 gives
   // 0.25, which the blend doubles to 0.5.
   glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
   glDisable(GL_LIGHTING);
}

// Both passes change the environment colour, the environment mode, lighting and the common state,
// so one reset serves them. The light-map pass leaves the detail scale alone.
void TSMesh::resetLightMapPass() { resetDetailMapPass(); }

void TSMesh::renderLightMap(S32 frame, S32 materialFrame, TSMaterialList* list)
{
   if (!passArrays(*this, frame) || !passTexCoords(*this, LightMapAttribute, materialFrame))
      return;
   lockedDraw(*this, list, lightMaterial);
}

//------------------------------------------------------------------------------

void TSMesh::renderShadow(S32 frame, const MatrixF& projection, S32 dim, U32* bits, TSMaterialList* list)
{
   // dim must be a multiple of 32 and at least 32: 64 is accepted, 48 draws nothing.
   if (verticesPerFrame < 1 || primitives.count == 0 || frame < 0 ||
       vertices.count < (frame + 1) * verticesPerFrame || dim < 32 || (dim & 31))
      return;
   const Primitive& first = primitives[0];
   // The first primitive's material decides for the whole mesh; the ones after it are not looked
   // at.
   if (!(first.materialWord & Primitive::NoMaterial) && list &&
       isTranslucent(list->getFlags(first.materialWord & Primitive::MaterialMask)))
      return;
   // Kept between calls to avoid allocating for each mesh, which means two shadows cannot be drawn
   // at the same time.
   static Vector<Point2I> points;
   points.setSize(U32(verticesPerFrame));
   const Point3F* v = vertices.address + frame * verticesPerFrame;
   const F32* m = projection.m;
   for (S32 i = 0; i < verticesPerFrame; i++)
   {
      // Takes the first and third rows of the projection. The second row, the depth along the
      // projection's Y axis, is not needed for a flat mask.
      const F32 x = m[0] * v[i].x + m[1] * v[i].y + m[2] * v[i].z + m[3];
      const F32 y = m[8] * v[i].x + m[9] * v[i].y + m[10] * v[i].z + m[11];
      // Points outside move to the edge instead of being dropped, so indices stay valid and writes
      // stay within the bitmap: at dim 64, 70.4 becomes 63 and -3 becomes 0.
      points[i].x = std::clamp(S32(x), 0, dim - 1);
      points[i].y = std::clamp(S32(y), 0, dim - 1);
   }
   // The first primitive also decides whether all of them are rasterised as strips or as lists, so
   // a mesh must not mix the two.
   if (first.isStrip())
      BitRender::renderTriStrips(primitives.address, primitives.count, indices.address, points.address(), dim, bits);
   else
      BitRender::renderTriLists(primitives.address, primitives.count, indices.address, points.address(), dim, bits);
}

//------------------------------------------------------------------------------

// Skins: the current pose first (see the header).
void TSSkinMesh::render(S32 frame, S32 materialFrame, TSMaterialList* list)
{
   // Comes before the base method, which checks and reads the vertices and normals at once.
   updateSkin();
   TSMesh::render(frame, materialFrame, list);
   // Waits until the base method has returned, because GL reads the arrays during the draw.
   releaseSkin();
}

void TSSkinMesh::renderFog(S32 frame, TSMaterialList* list)
{
   updateSkin();
   TSMesh::renderFog(frame, list);
   releaseSkin();
}

void TSSkinMesh::renderShadow(S32 frame, const MatrixF& projection, S32 dim, U32* bits, TSMaterialList* list)
{
   // The mask is built from the vertices too, so it needs the current pose just as the visible
   // mesh does.
   updateSkin();
   TSMesh::renderShadow(frame, projection, dim, bits, list);
   releaseSkin();
}

//------------------------------------------------------------------------------

void TSSortedMesh::render(S32 frame, S32 materialFrame, TSMaterialList* list)
{
   // Frame tables and the clusters were checked at load; a frame outside them draws nothing.
   if (frame < 0 || frame >= startCluster.count || frame >= firstVertex.count || frame >= frameVertexCount.count)
      return;
   // Material frame 0 follows the geometry: frame 3 with material frame 0 uses entry 3, while
   // material frame 2 uses entry 2.
   const S32 texFrame = materialFrame == 0 ? frame : materialFrame;
   if (texFrame < 0 || texFrame >= firstTexCoord.count)
      return;
   // Frames start where the table says and not at frame x verticesPerFrame, so frames may share or
   // skip vertices.
   const S32 first = firstVertex[frame];
   S32 texCount = 0;
   const Point2F* texCoords = getTexCoords(&texCount);
   if (first < 0 || vertices.count < first + verticesPerFrame || !texCoords ||
       texCount < firstTexCoord[texFrame] + verticesPerFrame)
      return;

   if (meshFlags & MeshBillboard)
      applyBillboard();
   // The translation of the inverted modelview is the eye in mesh coordinates, where the cluster
   // planes are given. It is read after applyBillboard, which changes the matrix.
   MatrixF toMesh;
   dgl::getModelview(toMesh);
   toMesh.inverse();
   const Point3F eye = toMesh.getPosition();

   glVertexPointer(3, GL_FLOAT, 0, vertices.address + first);
   const bool haveNormals = normals.count >= first + verticesPerFrame ||
                            ((meshFlags & MeshEncodedNormals) && normalCodes.count >= first + verticesPerFrame);
   if (haveNormals)
      glNormalPointer(GL_FLOAT, 0, frameNormals(first));
   glTexCoordPointer(2, GL_FLOAT, 0, texCoords + firstTexCoord[texFrame]);
   setExtraTexCoords(texCoords + firstTexCoord[texFrame], materialFrame);

   const bool locked = compiledArraysAvailable();
   // The locked range is the frame's own vertex count, starting at the frame's first vertex.
   if (locked)
      glLockArraysEXT(0, frameVertexCount[frame]);
   if (alwaysWriteDepth)
      glDepthMask(GL_TRUE);
   // A chain visits each cluster at most once; the cap ends a loop made in memory.
   S32 c = startCluster[frame];
   for (S32 steps = 0; c >= 0 && c < clusters.count && steps < clusters.count; steps++)
   {
      const Cluster& cluster = clusters[c];
      // The material record carries over from one cluster to the next, so neighbouring clusters of
      // one material cause no second setup.
      drawPrimitives(cluster.startPrimitive, cluster.endPrimitive, list, alwaysWriteDepth);
      // Equal links mean the order does not depend on the view, so no plane is tested. Otherwise
      // the eye's side chooses: with normal (0,1,0) and k = 2, an eye at y = 5 follows
      // frontCluster and one at y = 1 or exactly 2 follows backCluster. A negative link ends the
      // chain.
      if (cluster.frontCluster == cluster.backCluster)
         c = cluster.frontCluster;
      else
         c = mDot(eye, cluster.normal) > cluster.k ? cluster.frontCluster : cluster.backCluster;
   }
   if (locked)
      glUnlockArraysEXT();
   // Depth writes were forced on, while the record of a translucent material implies that they are
   // off. Without this a following mesh with the same flags would see no change and go on writing
   // depth.
   if (alwaysWriteDepth && isTranslucent(smMaterialState.currentMaterialFlags))
      glDepthMask(GL_FALSE);
}
