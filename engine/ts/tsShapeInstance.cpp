// The shape instance: construction from a shape, materials and skins, the preferences and the
// render state that meshes read while an instance draws or collides.
#include "ts/tsShapeInstance.h"

#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/displayDevice.h"
#include "platform/platformString.h"
#include "sim/netStringTable.h"
#include "ts/tsDecalMesh.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstanceScratch.h"

// Builds the per-instance view of a shared shape and publishes it to the mesh code. Construction
// sizes the node, object, decal and dirty arrays from the shape's tables, links them by pointer
// into the shape, and runs a first animation pass. Materials start out borrowed from the shape and
// are copied only when an instance needs its own, as for a skin. Drawing and collision are
// bracketed by setStatics and clearStatics, which share one class-wide state and alter the shape's
// meshes in between, so the pairs must not overlap.
bool TSShapeInstance::smFogTexture = false;
F32 TSShapeInstance::smDetailAdjust = 1.0f;
S32 TSShapeInstance::smSkipRenderDLs = 0;
bool TSShapeInstance::smSkipFirstFog = false;
F32 TSShapeInstance::smScreenError = 5.0f;
TSRenderState TSShapeInstance::smRenderState;

void TSShapeInstance::init()
{
   // "$pref::TS::skipLoadDLs" and "$pref::TS::UseTriangles" belong to the reader and are bound
   // with it (installShapeResources).
   Con::addVariable("$pref::TS::fogTexture", TypeBool, &smFogTexture);
   Con::addVariable("$pref::TS::detailAdjust", TypeF32, &smDetailAdjust);
   Con::addVariable("$pref::TS::skipRenderDLs", TypeS32, &smSkipRenderDLs);
   Con::addVariable("$pref::TS::skipFirstFog", TypeBool, &smSkipFirstFog);
   Con::addVariable("$pref::TS::screenError", TypeF32, &smScreenError);
}

void TSShapeInstance::destroy()
{
   // Assigning a fresh state drops the override and fog texture handles, which the static would
   // otherwise hold until the program exits.
   smRenderState = TSRenderState();
   releaseFog();
   TSShapeScratch::release();
}

//------------------------------------------------------------------------------

TSShapeInstance::TSShapeInstance(const Resource<TSShape>& resource, bool loadMaterials)
   : shapeResource(resource), shape(resource.getObject())
{
   construct(loadMaterials);
}

TSShapeInstance::TSShapeInstance(TSShape* bareShape, bool loadMaterials) : shape(bareShape)
{
   construct(loadMaterials);
}

// Shared by both constructors. The order matters: decals point at mesh objects, the map search
// needs the material list, and the first animation needs all the arrays in place. Without
// loadMaterials the instance has no material list and no IFL records.
void TSShapeInstance::construct(bool loadMaterials)
{
   AssertFatal(shape, "TSShapeInstance: no shape");
   if (loadMaterials)
      setMaterialList(shape->materialList);

   nodeTransforms.setSize(U32(shape->nodes.count));
   for (MatrixF& m : nodeTransforms)
      m.identity();

   meshObjects.setSize(U32(shape->objects.count));
   for (S32 i = 0; i < shape->objects.count; i++)
   {
      const TSShape::Object& obj = shape->objects[i];
      MeshObjectInstance& inst = meshObjects[i];
      inst.nodeIndex = obj.nodeIndex;
      // Points into the shape's own table, so slot k of the object is shape mesh firstMesh + k.
      // With firstMesh 6, meshList[1] is mesh 6 + 1 = 7.
      inst.meshList = obj.meshCount > 0 ? &shape->meshes[obj.firstMesh] : nullptr;
      inst.object = &obj;
   }

   decalObjects.setSize(U32(shape->decals.count));
   for (S32 i = 0; i < shape->decals.count; i++)
   {
      const TSShape::Decal& decal = shape->decals[i];
      DecalObjectInstance& inst = decalObjects[i];
      inst.decal = &decal;
      inst.shape = shape;
      // Keeps the address of an element of meshObjects, so that array must not be resized after
      // this point.
      inst.targetObject = &meshObjects[decal.objectIndex];
      inst.nodeIndex = inst.targetObject->nodeIndex;
      inst.firstDecalSlot = decal.meshCount > 0 ? decal.firstMesh : -1;
      inst.frame = i < shape->decalStates.count ? shape->decalStates[i].frame : 0;
      const TSShape::Object& target = *inst.targetObject->object;
      for (S32 k = 0; k < decal.meshCount; k++)
      {
         TSDecalMesh* mesh = shape->getDecalMesh(decal.firstMesh + k);
         if (!mesh)
            continue;
         // Decal and target meshes pair up by object detail. With a decal at slot 10 and a target
         // at slot 4 that has 2 meshes, slots 10 and 11 get meshes 4 and 5, while a third decal
         // slot, 12, gets null.
         TSMesh* targetMesh = k < target.meshCount ? shape->meshes[target.firstMesh + k] : nullptr;
         mesh->targetMesh = targetMesh;
         // A decal slot without a target can never draw; its record lives in the shape's block.
         if (!targetMesh)
            shape->meshes[decal.firstMesh + k] = nullptr;
      }
   }

   if (loadMaterials)
   {
      iflMaterials.setSize(U32(shape->iflMaterials.count));
      for (S32 i = 0; i < shape->iflMaterials.count; i++)
      {
         iflMaterials[i].iflMaterial = &shape->iflMaterials[i];
         iflMaterials[i].frame = -1;
      }
   }

   // Which details carry detail-mapped and light-mapped meshes.
   maxDetailMapDetail = -1;
   // Both limits keep the highest detail index that uses such a map, or -1 for none. Maps found in
   // details 0 and 2 give 2.
   maxLightMapDetail = -1;
   if (loadMaterials && materialList)
   {
      for (S32 dl = 0; dl < shape->details.count; dl++)
      {
         const S32 ss = shape->details[dl].subshape;
         const S32 od = shape->details[dl].objectDetail;
         // A negative subshape has no range of objects to index.
         if (ss < 0)
            continue;
         const S32 first = shape->subshapeFirstObject[ss];
         for (S32 o = first; o < first + shape->subshapeObjectCount[ss]; o++)
         {
            TSMesh* mesh =
               meshObjects[o].meshList && od < shape->objects[o].meshCount ? meshObjects[o].meshList[od] : nullptr;
            if (!mesh)
               continue;
            for (const TSMesh::Primitive& prim : mesh->primitives)
            {
               if (prim.materialWord & TSMesh::Primitive::NoMaterial)
                  continue;
               const U32 mat = prim.materialWord & TSMesh::Primitive::MaterialMask;
               if (mat < materialList->detailMaps.size() && materialList->detailMaps[mat] != -1)
               {
                  // The bit is set on the shape's mesh, so other instances of the same shape see
                  // it too.
                  mesh->meshFlags |= 0x40000000;
                  maxDetailMapDetail = std::max(dl, maxDetailMapDetail);
               }
               if (mat < materialList->lightMaps.size() && materialList->lightMaps[mat] != -1)
               {
                  mesh->meshFlags |= 0x8000000;
                  maxLightMapDetail = std::max(dl, maxLightMapDetail);
               }
            }
         }
      }
   }

   // One word of dirty bits per subshape, sized and zeroed before the first animation pass.
   dirtyFlags.setSize(U32(shape->subshapeFirstNode.count));
   for (U32& f : dirtyFlags)
      f = 0;
   groundThread = nullptr;
   currentDetailLevel = 0;

   animateAllDetails(true);
   checkCollisionNames();

   // Billboard pictures are taken once per shape, by the first instance made with a display.
   if (loadMaterials && Video::getCurrentDevice() && shape->billboardDetails.empty())
   {
      shape->setupBillboardDetails(this);
      // The set-up was handed this instance, so its selection is put back to detail 0 at full
      // intra detail.
      currentDetailLevel = 0;
      currentIntraDetailLevel = 1.0f;
   }
}

// Looks at details "Collision-1" to "Collision-16" and logs badly named meshes. It only reports:
// the shape and the instance stay as they are.
void TSShapeInstance::checkCollisionNames() const
{
   for (S32 n = 1; n <= 16; n++)
   {
      char name[32];
      std::snprintf(name, sizeof(name), "Collision-%d", n);
      const S32 nameIndex = shape->findName(name);
      const S32 dl = nameIndex < 0 ? -1 : shape->findDetail(nameIndex);
      if (dl < 0)
         continue;
      const S32 ss = shape->details[dl].subshape;
      const S32 od = shape->details[dl].objectDetail;
      if (ss < 0)
         continue;
      const S32 first = shape->subshapeFirstObject[ss];
      for (S32 o = first; o < first + shape->subshapeObjectCount[ss]; o++)
      {
         const TSShape::Object& obj = shape->objects[o];
         if (od >= obj.meshCount || !shape->meshes[obj.firstMesh + od])
            continue;
         const char* objName = shape->getName(obj.nameIndex);
         // The comparison gives 0 on a match, so an object passes when its first three letters are
         // "Col" or "LOS" in either case.
         if (!Str::compareNNoCase(objName, "Col", 3) || !Str::compareNNoCase(objName, "LOS", 3))
            continue;
         const char* file = shapeResource.getFileName();
         Con::errorf(
            "%s.dts - Collision mesh names should start with Col or LOSCol, encountered '%s' in detail level %d",
            file ? file : "", objName, n);
      }
   }
}

TSShapeInstance::~TSShapeInstance()
{
   // Relies on destroyThread taking the thread off threadList; otherwise this loop would not end.
   while (!threadList.empty())
      destroyThread(threadList.last());
   // Null takes the early return in setMaterialList, after a private list has been deleted.
   setMaterialList(nullptr);
}

//------------------------------------------------------------------------------

void TSShapeInstance::setMaterialList(TSMaterialList* list)
{
   // Only a private copy is deleted; a borrowed list is left to its owner. Pointers to the private
   // list taken earlier are dead after this.
   if (ownMaterialList)
      delete materialList;
   materialList = list;
   ownMaterialList = false;
   if (!list || !gStringTable)
      return;
   if (list == shape->materialList)
      shape->preloadMaterialList();
   list->setTextureType(HeldMipTexture);
   list->setClamp(true);
   const char* path = shapeResource.getFilePath();
   // The cast makes the call look up load in MaterialList instead of TSMaterialList.
   static_cast<MaterialList*>(list)->load(path ? path : "");

   alphaIsReflectance = true;
   for (U32 i = 0; i < list->size(); i++)
   {
      const U32 flags = list->getFlags(i);
      const S32 reflectance = i < list->reflectanceMaps.size() ? list->reflectanceMaps[i] : S32(i);
      // One entry is enough to clear the flag: it has neither of the two bits and names another
      // entry as its reflectance map. Entry 3 with reflectance map 5 does so; an entry past the
      // end of the table counts as its own map.
      if (!(flags & (TSMaterialList::MatNotTranslucent | TSMaterialList::MatNeverEnvMap)) && reflectance != S32(i))
         alphaIsReflectance = false;
   }
}

bool TSShapeInstance::cloneMaterialList()
{
   if (ownMaterialList)
      return true;
   // With no list there is nothing to copy and the pointer stays null, which is why reSkin tests
   // it after cloning.
   materialList = materialList ? new TSMaterialList(*materialList) : nullptr;
   ownMaterialList = true;
   return ownMaterialList;
}

bool TSShapeInstance::buildSkinName(const char* path, const char* material, const char* skin, char* out, U32 size,
                                    bool* replaced)
{
   *replaced = false;
   if (!material || !*material || size == 0)
      return false;
   const char* sep = path && *path ? "/" : "";
   const char* prefixPath = path && *path ? path : "";
   // Finds the first "base." anywhere in the name. Without a skin nothing is replaced and the
   // plain name is built.
   const char* base = skin ? std::strstr(material, "base.") : nullptr;
   S32 n;
   if (base)
   {
      *replaced = true;
      // Skipping 4 characters keeps the dot: path "shapes", material "base.hand" and skin "red"
      // give "shapes/red.hand".
      n = std::snprintf(out, size, "%s%s%.*s%s%s", prefixPath, sep, S32(base - material), material, skin, base + 4);
   }
   else
      n = std::snprintf(out, size, "%s%s%s", prefixPath, sep, material);
   // snprintf returns the length it needed, so a result of size or more means the text was cut
   // short.
   return n >= 0 && U32(n) < size;
}

bool TSShapeInstance::reSkin(const char* skin)
{
   // Any skin text is used: the names built from it are opened only through the resource manager,
   // which reads nothing outside the game tree.
   const char* name = skin && *skin ? skin : "base";
   // The list may be shared with the shape and its other instances, so it is made private before
   // textures are changed.
   cloneMaterialList();
   if (!materialList)
      return false;
   const char* path = shapeResource.getFilePath();
   for (U32 i = 0; i < materialList->size(); i++)
   {
      const char* material = materialList->getMaterialName(i);
      if (!material)
         continue;
      char buffer[256];
      bool replaced = false;
      if (buildSkinName(path, material, name, buffer, sizeof(buffer), &replaced) && replaced)
      {
         TextureHandle texture(buffer, HeldMipTexture, false);
         // A texture that loaded counts, uploaded or not (nothing is uploaded without a GL context).
         if (texture)
         {
            materialList->setMaterialTexture(i, texture);
            continue;
         }
      }
      // Reached when the name has no "base." or the skin's texture did not load. The unskinned
      // name is used, which also undoes a skin set earlier. If even that does not fit the buffer,
      // the entry keeps its texture.
      bool plain = false;
      if (buildSkinName(path, material, nullptr, buffer, sizeof(buffer), &plain))
         materialList->setMaterialTexture(i, TextureHandle(buffer, HeldMipTexture, false));
   }
   return true;
}

bool TSShapeInstance::reSkin(const NetStringHandle& skin)
{
   if (skin.isNull())
      return reSkin("base");
   const char* text = skin.getString();
   return text ? reSkin(text) : false;
}

bool TSShapeInstance::hasTranslucency() const
{
   if (!shape->details.count)
      return false;
   const S32 ss = shape->details[0].subshape;
   if (ss < 0)
      return false;
   // Within a subshape the solid objects come first and the translucent ones follow. With first
   // object 4 and count 6 the range ends at 10: a first translucent index of 10 means none, and 8
   // means two. Only detail 0 is looked at.
   return shape->subshapeFirstObject[ss] + shape->subshapeObjectCount[ss] != shape->subshapeFirstTranslucent[ss];
}

bool TSShapeInstance::hasSolid() const
{
   if (!shape->details.count)
      return false;
   const S32 ss = shape->details[0].subshape;
   if (ss < 0)
      return false;
   return shape->subshapeFirstTranslucent[ss] != shape->subshapeFirstObject[ss];
}

//------------------------------------------------------------------------------

template <class Action> void TSShapeInstance::forEachDetailMesh(S32 detail, Action action)
{
   // Also accepts the -1 that clearStatics leaves behind, and then does nothing.
   if (detail < 0 || detail >= shape->details.count)
      return;
   const S32 ss = shape->details[detail].subshape;
   const S32 od = shape->details[detail].objectDetail;
   if (ss < 0)
      return;
   const S32 first = shape->subshapeFirstObject[ss];
   for (S32 o = first; o < first + shape->subshapeObjectCount[ss]; o++)
   {
      const TSShape::Object& obj = shape->objects[o];
      // Objects may have fewer meshes than the shape has object details, and a slot may be null;
      // both are passed over.
      if (od < obj.meshCount && shape->meshes[obj.firstMesh + od])
         action(shape->meshes[obj.firstMesh + od]);
   }
}

// Must be followed by clearStatics before another instance or detail is published. The state
// borrows nodeTransforms and objectScale by pointer, so neither may move or go away until then.
void TSShapeInstance::setStatics(S32 detail, F32 intra, const Point3F* objectScale)
{
   TSRenderState& rs = smRenderState;
   rs.objectScale = objectScale;
   rs.nodeTransforms = nodeTransforms.address();
   rs.nodeCount = S32(nodeTransforms.size());
   rs.detail = detail;
   rs.intraDetail = intra;
   rs.fadeOn = alphaAlways;
   rs.fadeValue = alphaAlways ? alphaAlwaysValue : 1.0f;
   rs.meshScaleOn = meshScaleOn;
   rs.meshScale = meshScaleOn ? meshScale : 1.0f;
   rs.overrideTextureOn = overrideTextureOn;
   rs.overrideTexture = overrideTexture;
   rs.currentNodeTransform = nullptr;

   TSShapeScratch::sizeMergeBuffers(shape->mergeVertexCount);
   forEachDetailMesh(detail, [intra](TSMesh* mesh) { mesh->blendCollapse(intra); });
}

void TSShapeInstance::clearStatics()
{
   TSRenderState& rs = smRenderState;
   // The detail published by setStatics, so the same meshes that were blended are restored.
   const S32 detail = rs.detail;
   rs.nodeTransforms = nullptr;
   rs.nodeCount = 0;
   rs.overrideTexture = TextureHandle();
   rs.currentNodeTransform = nullptr;
   // The meshes belong to the shared shape, so a blend left in place would carry over to the next
   // instance that uses them.
   forEachDetailMesh(detail, [](TSMesh* mesh) { mesh->restoreCollapse(); });
   // With -1 stored, a second clearStatics restores no mesh.
   rs.detail = -1;
}
