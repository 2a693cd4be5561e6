// TSShapeInstance drawing: cross-fades between details, the texturing plan, node matrices, the
// separate detail, environment, light-map and fog passes, decals, billboards and the shadow mask.
#include <algorithm>
#include <cstring>

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/profiler.h"
#include "ts/tsDecalMesh.h"
#include "ts/tsLastDetail.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

namespace
{
   // The fog texture's source: an 8 x 8 bitmap of the fog colour, its alpha the amount.
   GBitmap* gFogBitmap = nullptr;
   // Outside the range of real colours and amounts, so the first setupFog sees a change and fills
   // the new bitmap.
   Point3F gLastFogColor(-1.0f, -1.0f, -1.0f);
   F32 gLastFogAmount = -1.0f;

   /// trunc(value x 255) as a byte: the low byte of the integer part, as the scene's fog texture
   /// takes it, since a component past 1 (the scene's starting colour of 128) overflows a byte.
   U8 fogByte(F32 value)
   {
      // A component of 128 gives 32640, or 0x7F80, whose low byte is 0x80 = 128.
      const F32 scaled = value * 255.0f;
      // The bounds keep the conversion to U32 defined; a negative value or a NaN fails them and
      // gives 0.
      return scaled >= 0.0f && scaled < 4294967296.0f ? U8(U32(scaled) & 0xFF) : 0;
   }
}

void TSShapeInstance::MeshObjectInstance::render(S32 objectDetail, TSMaterialList* list)
{
   TSMesh* mesh = getMesh(objectDetail);
   if (!mesh)
      return;
   const TSRenderState& rs = smRenderState;
   // getMesh has already refused a visibility up to 0.01, so fading covers the range above that up
   // to 0.99. The fade is shared mesh state and must be cleared again, or the next object would
   // inherit it.
   const bool fade = visibility <= 0.99f;
   if (fade)
      TSMesh::setFade(visibility);
   // The scale is pushed on top of the node's matrix and popped at once, so selectNodeTransform
   // still finds its own matrix on top.
   if (rs.meshScaleOn)
   {
      glPushMatrix();
      glScalef(rs.meshScale, rs.meshScale, rs.meshScale);
   }
   mesh->render(frame, matFrame, list);
   if (rs.meshScaleOn)
      glPopMatrix();
   if (fade)
      TSMesh::clearFade();
}

void TSShapeInstance::MeshObjectInstance::renderFog(S32 objectDetail)
{
   if (TSMesh* mesh = getMesh(objectDetail))
      mesh->renderFog(frame, nullptr);
}

// This and the two methods below share one signature because renderExtraPasses calls them through
// a pointer to member.
void TSShapeInstance::MeshObjectInstance::renderEnvironmentMap(S32 objectDetail, TSMaterialList* list)
{
   if (TSMesh* mesh = getMesh(objectDetail))
      mesh->renderEnvironmentMap(frame, list);
}

void TSShapeInstance::MeshObjectInstance::renderDetailMap(S32 objectDetail, TSMaterialList* list)
{
   if (TSMesh* mesh = getMesh(objectDetail))
      mesh->renderDetailMap(frame, matFrame, list);
}

void TSShapeInstance::MeshObjectInstance::renderLightMap(S32 objectDetail, TSMaterialList* list)
{
   if (TSMesh* mesh = getMesh(objectDetail))
      mesh->renderLightMap(frame, matFrame, list);
}

// A decal shows only while its frame is not negative and its target object has a visible mesh at
// the same detail: hiding the target hides the decal. The decal's meshes lie in consecutive slots
// of the shape, one for each detail.
TSDecalMesh* TSShapeInstance::DecalObjectInstance::getDecalMesh(S32 objectDetail) const
{
   if (frame < 0 || firstDecalSlot < 0 || !decal || objectDetail < 0 || objectDetail >= decal->meshCount ||
       !targetObject || !targetObject->getMesh(objectDetail))
      return nullptr;
   return shape ? shape->getDecalMesh(firstDecalSlot + objectDetail) : nullptr;
}

void TSShapeInstance::DecalObjectInstance::render(S32 objectDetail, TSMaterialList* list)
{
   // The target's frame and the decal's own frame are both needed, since the decal lies on the
   // target's mesh.
   if (TSDecalMesh* mesh = getDecalMesh(objectDetail))
      mesh->render(targetObject->frame, frame, list);
}

void TSShapeInstance::render(const Point3F* objectScale)
{
   const S32 dl = currentDetailLevel;
   if (dl < 0 || dl >= shape->details.count)
      return;
   PROFILE_SCOPE("TSShapeInstanceRender");
   gGLState.metricsSlot = 3;
   const F32 i = currentIntraDetailLevel;
   const F32 aIn = dl < shape->detailAlphaIn.count ? shape->detailAlphaIn[dl] : 0.0f;
   const F32 aOut = dl < shape->detailAlphaOut.count ? shape->detailAlphaOut[dl] : 0.0f;
   // An overall fade already in force multiplies the cross-fade and is put back before the method
   // ends.
   const F32 fade = alphaAlways ? alphaAlwaysValue : 1.0f;
   // The last detail, or one followed by a detail of size 0 or less, has nothing to blend with.
   const bool next = dl + 1 < shape->details.count && shape->details[dl + 1].size > 0.0f;

   if (i > aIn + aOut)
      render(dl, i, objectScale);
   else if (i > aIn)
   {
      // The coarser level fades out over the finer one.
      if (next)
      {
         // aOut cannot be 0 here: the level is above aIn but not above aIn + aOut.
         alphaAlwaysValue = (aIn + aOut - i) * fade / aOut;
         alphaAlways = alphaAlwaysValue < 0.99f;
         render(dl + 1, 0.0f, objectScale);
      }
      // Back to the overall fade alone, or the finer level would be drawn with the coarser one's
      // alpha.
      alphaAlways = fade < 0.99f;
      alphaAlwaysValue = fade;
      render(dl, i, objectScale);
   }
   else
   {
      // The finer level fades in over the coarser one.
      if (next)
         render(dl + 1, 0.0f, objectScale);
      // With aIn at 0 this branch is reached at intra level 0; the test avoids dividing by zero
      // and draws the finer level at the overall fade.
      alphaAlwaysValue = aIn > 0.0f ? i * fade / aIn : fade;
      alphaAlways = alphaAlwaysValue < 0.99f;
      render(dl, i, objectScale);
      alphaAlways = fade < 0.99f;
      alphaAlwaysValue = fade;
   }
   gGLState.metricsSlot = 0;
}

// Keeps at most one node matrix on the modelview stack and remembers it by its address, so a run
// of objects on the same node costs one push. A node outside the array selects none, which leaves
// the object in the shape's own space. nodeTransforms must not be resized while a node is
// selected.
void TSShapeInstance::selectNodeTransform(S32 node)
{
   TSRenderState& rs = smRenderState;
   const MatrixF* transform = node >= 0 && node < S32(nodeTransforms.size()) ? &nodeTransforms[node] : nullptr;
   if (transform == rs.currentNodeTransform)
      return;
   // The old matrix goes first: node transforms are relative to the shape, not to each other.
   if (rs.currentNodeTransform)
      glPopMatrix();
   if (transform)
   {
      glPushMatrix();
      dgl::multMatrix(*transform);
   }
   rs.currentNodeTransform = transform;
}

// Harmless when no node is selected, so a pass can call it both before and after its loop. It has
// to run before the caller's matrix is used again.
void TSShapeInstance::popNodeTransform()
{
   TSRenderState& rs = smRenderState;
   if (rs.currentNodeTransform)
      glPopMatrix();
   rs.currentNodeTransform = nullptr;
}

void TSShapeInstance::render(S32 dl, F32 intra, const Point3F* objectScale)
{
   if (dl < 0 || dl >= shape->details.count)
      return;
   TSRenderState& rs = smRenderState;
   const TSShape::Detail& detail = shape->details[dl];
   const S32 ss = detail.subshape;
   const S32 od = detail.objectDetail;
   if (ss >= shape->subshapeFirstObject.count)
      return;

   // From here on each way out must call clearStatics, as the billboard branch does.
   setStatics(dl, intra, objectScale);
   if (ss < 0)
   {
      PROFILE_SCOPE("TSShapeInstanceRenderBillboards");
      TSLastDetail* billboard = dl < S32(shape->billboardDetails.size()) ? shape->billboardDetails[dl] : nullptr;
      // A billboard is drawn blended, so it is left out when only the opaque part is asked for.
      if (billboard && !rs.nonTranslucentOnly)
         billboard->render(alphaAlways ? alphaAlwaysValue : 1.0f, rs.fogOn);
      clearStatics();
      return;
   }
   {
      PROFILE_SCOPE("TSShapeInstanceMaterials");
      // Points each animated material slot at the texture of its current frame; this must precede
      // the drawing that looks the slot up.
      if (materialList)
         for (const IflMaterialInstance& ifl : iflMaterials)
            if (ifl.iflMaterial && ifl.frame >= 0)
               materialList->mapMaterial(U32(ifl.iflMaterial->materialSlot),
                                         U32(ifl.iflMaterial->firstFrame + ifl.frame));
      // Fills smRenderState with the texturing plan before the materials are initialised and the
      // meshes drawn.
      setupTexturing(dl, intra);
      TSMesh::initMaterials();
   }

   const S32 firstObject = shape->subshapeFirstObject[ss];
   const S32 endObject = firstObject + shape->subshapeObjectCount[ss];
   const S32 firstTranslucent =
      ss < shape->subshapeFirstTranslucent.count ? shape->subshapeFirstTranslucent[ss] : endObject;
   // Opaque objects come before translucent ones in a subshape. With objects 4 to 9 and the first
   // translucent at 8, the opaque range is 4 to 7 and the translucent one 8 to 9. A subshape
   // without an entry counts as wholly opaque.
   const S32 start = rs.translucentOnly ? firstTranslucent : firstObject;
   const S32 end = rs.nonTranslucentOnly ? firstTranslucent : endObject;
   // The passes take every object of the subshape; the meshes and fog only the range asked for.
   auto listObjects = [this](Vector<MeshObjectInstance*>& list, S32 from, S32 to)
   {
      list.clear();
      for (S32 o = std::max(from, 0); o < to && o < S32(meshObjects.size()); o++)
         list.push_back(&meshObjects[o]);
   };
   // Static so that their storage is reused from call to call. Each call refills them before use,
   // so this method must not be entered again while they are being drawn.
   static Vector<MeshObjectInstance*> range, all;
   static Vector<DecalObjectInstance*> decals;
   listObjects(range, start, end);
   listObjects(all, firstObject, endObject);
   decals.clear();
   const S32 firstDecal = shape->subshapeFirstDecal[ss];
   for (S32 d = std::max(firstDecal, 0); d < firstDecal + shape->subshapeDecalCount[ss] && d < S32(decalObjects.size());
        d++)
      decals.push_back(&decalObjects[d]);

   // The order matters: the extra passes and decals go over pixels the meshes have laid down, and
   // fog comes last to cover them.
   renderMeshes(range, od);
   TSMesh::resetMaterials();
   renderExtraPasses(all, od);
   if (rs.renderDecals && !rs.nonTranslucentOnly)
      renderDecals(decals, od);
   // Only the two pass modes need this; in texture unit mode the fog was applied while the meshes
   // were drawn. Taking the range rather than the whole subshape keeps separate opaque and
   // translucent calls from fogging an object twice.
   if (rs.fogMode == TSRenderState::FogPassColor || rs.fogMode == TSRenderState::FogPassMap)
      renderFogPass(range, od);

   TSMesh::resetMaterials();
   clearStatics();
}

void TSShapeInstance::renderMeshes(const Vector<MeshObjectInstance*>& objects, S32 od)
{
   // Cleared without a pop: no node matrix may be on the stack here. A stale pointer would make
   // the next selection pop a matrix that belongs to the caller.
   smRenderState.currentNodeTransform = nullptr;
   for (MeshObjectInstance* object : objects)
   {
      // Tested before the node is selected, so a hidden object causes no matrix change.
      if (!object->getMesh(od))
         continue;
      selectNodeTransform(object->nodeIndex);
      object->render(od, materialList);
   }
   popNodeTransform();
}

void TSShapeInstance::renderExtraPasses(const Vector<MeshObjectInstance*>& objects, S32 od)
{
   const TSRenderState& rs = smRenderState;
   typedef void (MeshObjectInstance::*Pass)(S32, TSMaterialList*);
   // One frame for the three passes: set up the state, draw each visible object under its node,
   // drop the node matrix, undo the state.
   auto run = [&](void (*init)(), Pass pass, void (*reset)())
   {
      init();
      popNodeTransform();
      for (MeshObjectInstance* object : objects)
      {
         if (!object->getMesh(od))
            continue;
         selectNodeTransform(object->nodeIndex);
         (object->*pass)(od, materialList);
      }
      popNodeTransform();
      reset();
   };
   // Only the modes named as passes run here; an effect given a texture unit by setupTexturing was
   // already drawn with the meshes.
   if (rs.detailMapMode == TSRenderState::DetailMapPass)
      run(TSMesh::initDetailMapPass, &MeshObjectInstance::renderDetailMap, TSMesh::resetDetailMapPass);
   if (rs.environmentMapMode == TSRenderState::EnvironmentMapPass)
      run(TSMesh::initEnvironmentMapPass, &MeshObjectInstance::renderEnvironmentMap, TSMesh::resetEnvironmentMapPass);
   if (rs.lightMapMode == TSRenderState::LightMapPass)
      run(TSMesh::initLightMapPass, &MeshObjectInstance::renderLightMap, TSMesh::resetLightMapPass);
}

void TSShapeInstance::renderDecals(const Vector<DecalObjectInstance*>& decals, S32 od)
{
   TSDecalMesh::initDecalMaterials();
   // Starts from the shape's own matrix, so the first decal's node is not taken for one that is
   // already selected.
   popNodeTransform();
   for (DecalObjectInstance* decal : decals)
   {
      if (!decal->getDecalMesh(od))
         continue;
      selectNodeTransform(decal->nodeIndex);
      decal->render(od, materialList);
   }
   popNodeTransform();
   TSDecalMesh::resetDecalMaterials();
}

// Fills the mask in bits on the processor, with no GL drawing. Each mesh gets the projection
// multiplied by its node's transform, which takes its points through shape space into the mask.
void TSShapeInstance::renderShadow(S32 dl, const MatrixF& projection, S32 dim, U32* bits)
{
   if (dl < 0 || dl >= shape->details.count)
      return;
   const TSShape::Detail& detail = shape->details[dl];
   const S32 ss = detail.subshape;
   const S32 od = detail.objectDetail;
   // A billboard detail has no meshes to cast a shadow.
   if (ss < 0 || ss >= shape->subshapeFirstObject.count)
      return;
   setStatics(dl, 0.0f, nullptr);
   const S32 first = shape->subshapeFirstObject[ss];
   const S32 end = first + shape->subshapeObjectCount[ss];
   for (S32 o = first; o < end && o < S32(meshObjects.size()); o++)
   {
      MeshObjectInstance& object = meshObjects[o];
      TSMesh* mesh = object.getMesh(od);
      if (!mesh)
         continue;
      // An object without a valid node is projected straight from the shape's space.
      const bool hasNode = object.nodeIndex >= 0 && object.nodeIndex < S32(nodeTransforms.size());
      const MatrixF transform = hasNode ? projection * nodeTransforms[object.nodeIndex] : projection;
      mesh->renderShadow(object.frame, transform, dim, bits, materialList);
   }
   clearStatics();
}

void TSShapeInstance::renderFogPass(const Vector<MeshObjectInstance*>& objects, S32 od)
{
   const TSRenderState& rs = smRenderState;
   const bool lightingWasOn = glIsEnabled(GL_LIGHTING);
   // With lighting on, the constant fog colour would be replaced by a lit one. The earlier setting
   // is restored at the end.
   glDisable(GL_LIGHTING);
   glEnable(GL_BLEND);
   // The result is fog x amount + pixel x (1 - amount): a fog component of 0.8 at amount 0.25 over
   // a pixel of 0.4 gives 0.2 + 0.3 = 0.5.
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnableClientState(GL_VERTEX_ARRAY);
   // Without a fog map (no caller supplies one) the pass is the constant colour.
   glColor4f(rs.fogColor.x, rs.fogColor.y, rs.fogColor.z, rs.fogAmount);
   // Fogged pixels lie exactly on the drawn ones.
   glDepthFunc(GL_LEQUAL);
   for (MeshObjectInstance* object : objects)
   {
      TSMesh* mesh = object->getMesh(od);
      if (!mesh)
         continue;
      selectNodeTransform(object->nodeIndex);
      mesh->renderFog(object->frame, materialList);
   }
   popNodeTransform();
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_GEN_S);
   glDisable(GL_TEXTURE_GEN_T);
   glDisable(GL_TEXTURE_2D);
   // Puts back the GL default blend function along with the switches.
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisableClientState(GL_VERTEX_ARRAY);
   if (lightingWasOn)
      glEnable(GL_LIGHTING);
}

// Decides for each effect whether it gets a texture unit, a separate pass or nothing, and leaves
// the plan in smRenderState for the mesh code and the passes. There are three tiers: no
// multitexture, where units are not used; multitexture without combine, where the effects are
// again passes; and combine, where units are handed out in order.
void TSShapeInstance::setupTexturing(S32 dl, F32 intra)
{
   TSRenderState& rs = smRenderState;
   // With the half rule and a smallest visible detail of 5, 5 / 2 = 2, so details 0 to 2 reflect.
   const bool environmentOn =
      (shape->envMapHalfDetails ? dl <= shape->smallestVisibleDetail / 2 : dl <= maxEnvironmentMapDetail) &&
      environmentMapOn && environmentMap && environmentMapAlpha > 0.01f;
   const bool detailInRange = dl <= maxDetailMapDetail;
   const bool lightInRange = dl <= maxLightMapDetail;
   const bool fogPass = rs.fogOn && !rs.skipFog;
   rs.extraUnits = 0;
   // Full strength until the last detail that has the map, where it falls with the lower half of
   // the intra level: 0.5 gives 1, 0.25 gives 0.5 and 0 gives 0. The map is thus gone before the
   // next detail drops it.
   rs.detailMapAlpha = dl < maxDetailMapDetail || intra > 0.5f ? 1.0f : 2.0f * intra;
   rs.environmentMapAlpha = environmentMapAlpha;
   if (!environmentOn && intra <= 0.5f)
      rs.environmentMapAlpha *= 2.0f * intra;
   rs.environmentMapTexture = environmentOn ? environmentMap.getGLName() : 0;

   if (!gGLState.multitexture || gRendererPrefs.disableARBMultitexture)
   {
      rs.environmentMapMode = TSRenderState::NoEnvironmentMap;
      rs.detailMapMode =
         detailInRange && allowDetailMapPass ? TSRenderState::DetailMapPass : TSRenderState::NoDetailMap;
      rs.fogMode = fogPass ? TSRenderState::FogPassColor : TSRenderState::NoFog;
      rs.lightMapMode = lightInRange ? TSRenderState::LightMapPass : TSRenderState::NoLightMap;
      return;
   }
   const S32 units = gGLState.maxTextureUnits > 0 ? gGLState.maxTextureUnits : 1;
   if (!gGLState.textureEnvCombine || gRendererPrefs.disableEXTTexEnvCombine)
   {
      rs.environmentMapMode =
         environmentOn && allowEnvironmentMapPass ? TSRenderState::EnvironmentMapPass : TSRenderState::NoEnvironmentMap;
      rs.detailMapMode =
         detailInRange && allowDetailMapPass ? TSRenderState::DetailMapPass : TSRenderState::NoDetailMap;
      rs.fogMode = fogPass ? TSRenderState::FogPassColor : TSRenderState::NoFog;
      rs.lightMapMode = lightInRange ? TSRenderState::LightMapPass : TSRenderState::NoLightMap;
   }
   else
   {
      // next is the first free unit; unit 0 is already taken. With 4 units, reflectance in alpha,
      // a full detail map, fog and light in range, the environment takes unit 1, detail 2 and fog
      // 3; the light map would need a fifth and becomes a pass.
      S32 next = 1;
      rs.environmentMapMode = TSRenderState::NoEnvironmentMap;
      if (environmentOn)
      {
         if (alphaIsReflectance)
         {
            rs.environmentMapMode = TSRenderState::EnvironmentMapSameUnit;
            rs.environmentMapUnit = 1;
            next = 2;
         }
         else if (units >= 4)
         {
            rs.environmentMapMode = TSRenderState::EnvironmentMapCombined;
            rs.environmentMapUnit = 1;
            // The combined form reserves units 1 to 3.
            next = 4;
         }
         else if (allowEnvironmentMapPass)
            rs.environmentMapMode = TSRenderState::EnvironmentMapPass;
      }
      rs.detailMapMode = TSRenderState::NoDetailMap;
      if (detailInRange)
      {
         // A full-strength map needs one free unit and a fading one needs two. When they are
         // lacking, or the strength is above 0.9 but not full, the map becomes a pass if passes
         // are allowed.
         if (rs.detailMapAlpha > 0.99f && units >= next + 1)
         {
            rs.detailMapMode = TSRenderState::DetailMapUnit;
            rs.detailMapUnit = next++;
         }
         else if (rs.detailMapAlpha > 0.9f || units < next + 2)
            rs.detailMapMode = allowDetailMapPass ? TSRenderState::DetailMapPass : TSRenderState::NoDetailMap;
         else
         {
            // The fading map starts at unit 0 and moves the later units up by one. After a
            // combined environment with 6 units, the environment goes from unit 1 to 2 and next
            // from 4 to 6.
            rs.detailMapMode = TSRenderState::DetailMapFading;
            rs.detailMapUnit = 0;
            rs.environmentMapUnit++;
            rs.extraUnits++;
            next += 2;
         }
      }
      rs.fogMode = TSRenderState::NoFog;
      if (fogPass)
      {
         // An environment pass is drawn after the meshes and would lie on top of fog applied in a
         // unit, so the fog then gets its own later pass.
         if (units >= next + 1 && rs.environmentMapMode != TSRenderState::EnvironmentMapPass)
         {
            rs.fogUnit = next++;
            rs.fogMode = TSRenderState::FogTextureUnit;
         }
         else
            rs.fogMode = TSRenderState::FogPassColor;
      }
      rs.lightMapMode = !lightInRange       ? TSRenderState::NoLightMap
                        : units >= next + 1 ? TSRenderState::LightMapUnit
                                            : TSRenderState::LightMapPass;
      // lightMapUnit means something only in this mode; otherwise it keeps an old value.
      if (rs.lightMapMode == TSRenderState::LightMapUnit)
         rs.lightMapUnit = next;
   }
   if (rs.environmentMapMode == TSRenderState::NoEnvironmentMap)
      rs.environmentMapAlpha = 1.0f;
}

void TSShapeInstance::setupFog(F32 amount, const Point3F& color)
{
   TSRenderState& rs = smRenderState;
   // Amounts up to 1/64 count as no fog, though the colour, amount and texture below are still
   // brought up to date.
   rs.fogOn = amount > 1.0f / 64.0f;
   bool changed = false;
   const bool first = gFogBitmap == nullptr;
   if (first)
   {
      gFogBitmap = new GBitmap(8, 8, false, RGBA);
      std::memset(gFogBitmap->getWritableBits(), 0, 8 * 8 * 4);
   }
   // The bitmap is rewritten only on a change, since each rewrite makes the texture manager load
   // it again.
   if (color.x != gLastFogColor.x || color.y != gLastFogColor.y || color.z != gLastFogColor.z)
   {
      for (U32 p = 0; p < 64; p++)
      {
         U8* texel = gFogBitmap->getWritableBits() + p * 4;
         texel[0] = fogByte(color.x);
         texel[1] = fogByte(color.y);
         texel[2] = fogByte(color.z);
      }
      changed = true;
   }
   if (smFogTexture && amount != gLastFogAmount)
   {
      for (U32 p = 0; p < 64; p++)
         gFogBitmap->getWritableBits()[p * 4 + 3] = fogByte(amount);
      changed = true;
   }
   // The first call registers the bitmap; later ones refresh the same texture, so existing handles
   // stay valid.
   if (first)
      rs.fogTexture = TextureHandle(TextureManager::registerTexture("fog_texture", gFogBitmap, false));
   else if (changed && rs.fogTexture)
      TextureManager::refresh(rs.fogTexture.getObject());
   gLastFogColor = color;
   gLastFogAmount = amount;
   rs.fogColor = color;
   rs.fogAmount = amount;
}

void TSShapeInstance::releaseFog()
{
   // Dropping the handle lets go of the texture. The bitmap is not deleted here because the
   // texture manager owns what was registered with it.
   smRenderState.fogTexture = TextureHandle();
   gFogBitmap = nullptr;
   // Without this reset, the next setupFog with the same colour would see no change and leave its
   // new bitmap zeroed.
   gLastFogColor.set(-1.0f, -1.0f, -1.0f);
   gLastFogAmount = -1.0f;
}
