// TSMesh drawing: vertex arrays, the per-primitive material state machine and the fog pass.
#include <cmath>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/profiler.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

F32 TSMesh::overrideAlpha = 1.0f;
TSMesh::MaterialState TSMesh::smMaterialState;

namespace
{
   Vector<Point3F> gDecodedNormals;
   Vector<Point3F> gSavedCollapseNormals;

   bool combineAvailable()
   {
      return gGLState.textureEnvCombine && !gRendererPrefs.disableEXTTexEnvCombine;
   }

   bool compiledArraysAvailable()
   {
      return gGLState.compiledVertexArray && !gRendererPrefs.disableEXTCompiledVertexArray;
   }

   void activeUnit(S32 unit)
   {
      if (gGLState.multitexture)
         glActiveTextureARB(GL_TEXTURE0_ARB + unit);
   }

   void clientUnit(S32 unit)
   {
      if (gGLState.multitexture)
         glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
   }

   /// Materials send colour 0.5 lit or not: the texture environment doubles it back. The lighting
   /// system owns this state; until it takes it over, the combiner does it here.
   void enableTexEnvScale2()
   {
      if (!combineAvailable())
         return;
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
   }

   void disableTexEnvScale2()
   {
      if (!combineAvailable())
         return;
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   }

   U32 textureName(const TextureHandle& handle) { return handle.getGLName(); }

   GLenum primitiveMode(const TSMesh::Primitive& prim)
   {
      return prim.isStrip() ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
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
      const S32 a = mesh.verticesPerFrame - n;
      gSavedCollapseNormals.setSize(U32(n));
      for (S32 i = 0; i < n; i++)
         gSavedCollapseNormals[i] = normals[a + i];
      for (S32 i = 0; i < n; i++)
      {
         const S32 t = mesh.collapseTargets[i];
         const Point3F target = t < a ? normals[t] : gSavedCollapseNormals[t - a];
         normals[a + i] = gSavedCollapseNormals[i] * intra + target * (1.0f - intra);
      }
   }
}

void TSMesh::updateCombinedAlpha(bool force)
{
   MaterialState& ms = smMaterialState;
   const F32 alpha = ms.fadeAlpha * ms.objectAlpha * ms.materialAlpha * ms.fogAlpha;
   if (!force && std::fabs(alpha - ms.combinedAlpha) <= 0.001f)
      return;
   ms.combinedAlpha = alpha;
   const GLfloat colour[4] = {1.0f, 1.0f, 1.0f, alpha};
   glColor4fv(colour);
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
}

const Point3F* TSMesh::frameNormals(S32 firstVertex) const
{
   if ((meshFlags & MeshEncodedNormals) && normalCodes.count >= firstVertex + verticesPerFrame)
   {
      gDecodedNormals.setSize(U32(verticesPerFrame));
      for (S32 i = 0; i < verticesPerFrame; i++)
         gDecodedNormals[i] = getEncodedNormal(normalCodes[firstVertex + i]);
      return gDecodedNormals.address();
   }
   return getNormals(firstVertex);
}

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
      if (std::fabs(mDot(z, view)) > 0.99f)
         view.set(0.0f, 0.0f, 1.0f);
      Point3F x = mCross(view, z);
      x.normalize();
      const Point3F y = mCross(z, x);
      m.setColumn(0, x);
      m.setColumn(1, y);
      m.setColumn(2, z);
   }
   else
      m.identity();
   m.setColumn(3, position);
   dgl::loadMatrix(m);
   const Point3F* scale = TSShapeInstance::smRenderState.objectScale;
   if (scale)
      glScalef(scale->x, scale->y, scale->z);
}

void TSMesh::render(S32 frame, S32 materialFrame, TSMaterialList* list)
{
   if (verticesPerFrame < 1)
      return;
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
   glEnable(GL_NORMALIZE);

   const Point3F* frameNormalsIn = frameNormals(firstVertex);
   Point3F* blendable = const_cast<Point3F*>(frameNormalsIn);
   const bool ownNormals = frameNormalsIn != gDecodedNormals.address();
   blendCollapseNormals(*this, blendable, TSShapeInstance::smRenderState.intraDetail);

   const TSRenderState& rs = TSShapeInstance::smRenderState;
   glVertexPointer(3, GL_FLOAT, 0, vertices.address + firstVertex);
   glNormalPointer(GL_FLOAT, 0, blendable);
   glTexCoordPointer(2, GL_FLOAT, 0, texCoords + firstTexCoord);
   if (rs.detailMapMode == TSRenderState::DetailMapUnit || rs.detailMapMode == TSRenderState::DetailMapFading)
   {
      clientUnit(rs.detailMapUnit);
      glTexCoordPointer(2, GL_FLOAT, 0, texCoords + firstTexCoord);
      clientUnit(rs.extraUnits);
   }

   const bool locked = compiledArraysAvailable();
   if (locked)
      glLockArraysEXT(0, verticesPerFrame);
   for (S32 p = 0; p < primitives.count; p++)
   {
      const Primitive& prim = primitives[p];
      if ((prim.materialWord ^ smMaterialState.currentMaterial) & (Primitive::NoMaterial | Primitive::MaterialMask))
         setMaterial(prim.materialWord, list);
      glDrawElements(primitiveMode(prim), prim.elementCount, GL_UNSIGNED_SHORT, indices.address + prim.start);
   }
   if (locked)
      glUnlockArraysEXT();

   if (ownNormals && collapseTargets.count > 0)
   {
      const S32 a = verticesPerFrame - collapseTargets.count;
      for (S32 i = 0; i < collapseTargets.count; i++)
         blendable[a + i] = gSavedCollapseNormals[i];
   }
   glDisable(GL_NORMALIZE);
}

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
      if (flags & (TSMaterialList::MatTranslucent | TSMaterialList::MatAdditive))
         continue;
      glDrawElements(primitiveMode(prim), prim.elementCount, GL_UNSIGNED_SHORT, indices.address + prim.start);
   }
   if (locked)
      glUnlockArraysEXT();
}

void TSMesh::initMaterials()
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   MaterialState& ms = smMaterialState;
   ms.fadeAlpha = rs.fadeValue;
   ms.currentDetailScale = 1.0f;
   ms.objectFadeOn = false;
   ms.overrideMatrixPushed = false;
   ms.objectAlpha = ms.materialAlpha = ms.fogAlpha = ms.combinedAlpha = 1.0f;

   if (rs.environmentMapMode == TSRenderState::EnvironmentMapSameUnit)
   {
      // The reflection shows through the material's own alpha.
      activeUnit(rs.environmentMapUnit);
      glEnable(GL_TEXTURE_2D);
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      glBindTexture(GL_TEXTURE_2D, rs.environmentMapTexture);
      ms.materialAlpha = rs.environmentMapAlpha;
   }

   if (rs.fogMode == TSRenderState::FogTextureUnit)
   {
      activeUnit(rs.fogUnit);
      glEnable(GL_TEXTURE_2D);
      const GLfloat colour[4] = {rs.fogColor.x, rs.fogColor.y, rs.fogColor.z, rs.fogAmount};
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, TSShapeInstance::smFogTexture ? GL_TEXTURE : GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      glBindTexture(GL_TEXTURE_2D, textureName(rs.fogTexture));
   }

   activeUnit(rs.extraUnits);
   clientUnit(rs.extraUnits);
   ms.currentMaterialFlags = 3;
   ms.currentMaterial = Primitive::NoMaterial;
   glEnable(GL_CULL_FACE);
   glFrontFace(GL_CW);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   enableTexEnvScale2();
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
   ms.lightingWasOn = glIsEnabled(GL_LIGHTING);
   updateCombinedAlpha(true);
   glDisable(GL_TEXTURE_2D);
}

void TSMesh::resetMaterials()
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   MaterialState& ms = smMaterialState;
   if (rs.environmentMapMode == TSRenderState::EnvironmentMapSameUnit)
   {
      activeUnit(rs.environmentMapUnit);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
   }
   if (rs.fogMode == TSRenderState::FogTextureUnit || rs.fogMode == TSRenderState::FogMapUnit)
   {
      activeUnit(rs.fogUnit);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
   }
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

void TSMesh::setMaterial(U32 word, TSMaterialList* list)
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   MaterialState& ms = smMaterialState;

   if ((word | ms.currentMaterial) & Primitive::NoMaterial)
   {
      if (word & Primitive::NoMaterial)
      {
         glDisable(GL_TEXTURE_2D);
         glDisable(GL_BLEND);
         glDepthMask(GL_TRUE);
         ms.currentMaterial = word;
         ms.currentMaterialFlags &= ~TSMaterialList::MatTranslucent;
         return;
      }
      glEnable(GL_TEXTURE_2D);
   }

   const U32 index = word & Primitive::MaterialMask;
   const U32 ownFlags = list ? list->getFlags(index) : 0;
   U32 flags = ownFlags;
   if (rs.fadeOn || ms.objectFadeOn)
      flags |= TSMaterialList::MatTranslucent;
   U32 changed = flags ^ ms.currentMaterialFlags;
   if (rs.environmentMapMode != TSRenderState::EnvironmentMapSameUnit)
      changed &= ~TSMaterialList::MatNeverEnvMap;
   ms.currentMaterialFlags = flags;
   ms.currentMaterial = index;

   const bool useOverride = rs.overrideTextureOn && !isTranslucent(ownFlags);
   const bool hasTexture = list && index < list->size();
   glBindTexture(GL_TEXTURE_2D,
                 useOverride ? textureName(rs.overrideTexture) : (hasTexture ? textureName(list->getMaterial(index)) : 0));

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
            if (fogPassMode)
               ms.fogAlpha = 1.0f - rs.fogAmount;
            else if (fogUnitMode && isAdditiveOrSubtractive(flags))
            {
               activeUnit(rs.fogUnit);
               glDisable(GL_TEXTURE_2D);
               activeUnit(rs.extraUnits);
               ms.fogAlpha = 1.0f - rs.fogAmount;
            }
            glEnable(GL_BLEND);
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
         if (!(flags & TSMaterialList::MatSelfIlluminating) && ms.lightingWasOn)
            glEnable(GL_LIGHTING);
         else
            glDisable(GL_LIGHTING);
      }
   }

   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TSMaterialList::MatWrapS) ? GL_REPEAT : GL_CLAMP);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TSMaterialList::MatWrapT) ? GL_REPEAT : GL_CLAMP);

   // The override texture is placed for opaque materials; translucent ones keep their own mapping.
   const bool wantMatrix = rs.overrideTextureOn && isTranslucent(ownFlags);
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
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      ms.overrideMatrixPushed = true;
   }

   const F32 reflection =
      list && index < list->reflectionAmounts.size() ? list->reflectionAmounts[index] : 1.0f;
   ms.materialAlpha = (flags & TSMaterialList::MatNeverEnvMap) || rs.environmentMapMode == TSRenderState::NoEnvironmentMap
                         ? 1.0f
                         : reflection * rs.environmentMapAlpha;
   updateCombinedAlpha();

   if (overrideAlpha < 1.0f && combineAvailable())
   {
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
      GLfloat colour[4];
      glGetFloatv(GL_CURRENT_COLOR, colour);
      colour[3] = overrideAlpha;
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   }

   if (flags & TSMaterialList::MatSelfIlluminating || !ms.lightingWasOn)
   {
      const GLfloat colour[4] = {0.5f, 0.5f, 0.5f, ms.combinedAlpha};
      glColor4fv(colour);
   }
}

void TSMesh::setFade(F32 alpha)
{
   smMaterialState.objectAlpha = alpha;
   updateCombinedAlpha();
   smMaterialState.objectFadeOn = true;
}

void TSMesh::clearFade()
{
   setFade(1.0f);
   smMaterialState.objectFadeOn = false;
}
