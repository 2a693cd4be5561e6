// The interior instance: fields, loading with the client's check of the file against the
// server's, the ghost update, the script methods, and the zone and collision services the scene
// graph and the container ask of it.
//
// Ghost update (bit stream), after the base object's:
//   flag initial                          1 bit
//   initial: crc U32, interiorFile (string, 255 max), flag showTerrainInside,
//            transform 16 x F32 (row-major), scale 3 x F32, flag alarmState, skinBase (string),
//            flag + (audio profile id - 3) 10 bits, flag + (audio environment id - 3) 10 bits,
//            flag useGLLighting; nothing follows
//   later:   flag transform [16 x F32, 3 x F32], flag alarmState,
//            per light group from mask bit 3 while the group has keys (at most to bit 10):
//              flag group dirty [one flag per key of the group: the light is active],
//            flag skin [skinBase], flag audio [the two audio fields as above]
#include "interior/interiorInstance.h"
#include "interior/interiorSubObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simDatablock.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/textureManager.h"
#include "dgl/materialList.h"
#include "interior/interior.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorMaskAssigner.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"
#include "sim/netDownload.h"
#include "sim/worldObjectHooks.h"

namespace
{
   // Datablock ids 3 to 1026 fit the field: packAudio sends the id less 3 in 10 bits, so id 20
   // travels as 17 and unpackAudio adds the 3 back.
   constexpr U32 DataBlockIdFirst = 3;
   constexpr U32 DataBlockIdBits = 10;
   const char* const ClientObjectError = "InteriorInstance: client objects may not receive console commands.  Ignored";

   /// A material list whose textures the instance may replace one by one.
   class InteriorSkinList : public MaterialList
   {
   public:
      // Copies the file's list, so that setTexture changes this instance's textures while other
      // instances of the same file keep theirs.
      explicit InteriorSkinList(const MaterialList& other) : MaterialList(other) {}
      void setTexture(U32 index, const TextureHandle& texture) { materialTextures[index] = texture; }
   };

   /// The surface a ray hit, for the ambient-colour probe: its polygon in object space, lit white.
   bool getInteriorSurface(const SceneObject* object, U32 face, AmbientSurface& out)
   {
      // The cast gives null for a null object as well as for one of another kind, so both end in
      // false.
      const InteriorInstance* interior = dynamic_cast<const InteriorInstance*>(object);
      if (!interior || !interior->getNumDetailLevels())
         return false;
      // castRay of the instance hits detail level 0, so a face index from it has a meaning in that
      // level's surface list and no other.
      const Interior* level = interior->getDetailLevel(0);
      if (face >= level->surfaces.size())
         return false;
      // The polygon is handed out by pointer to this static buffer: it holds until the next call,
      // and two probes must not overlap.
      static Point3F points[Interior::MaxWindingPoints];
      const InteriorSurface& surface = level->surfaces[face];
      // The count is cut to the buffer's size, so a surface with a longer winding yields its first
      // MaxWindingPoints points.
      out.count = std::min(surface.windingCount, Interior::MaxWindingPoints);
      for (U32 i = 0; i < out.count; i++)
         points[i] = level->getPoint(level->windings[surface.windingStart + i]);
      out.points = points;
      out.colors = nullptr;
      out.normal = level->getPlane(surface.planeIndex).getNormal();
      return true;
   }

   /// Point p of world space in the unscaled object space of the object.
   Point3F toObjectSpace(const SceneObject* object, const Point3F& p)
   {
      // The matrix undoes rotation and position, and the scale is divided out after it. An
      // unrotated object at (10, 0, 0) with scale (2, 1, 1) takes the world point (14, 0, 0) to
      // (4, 0, 0) and then to (2, 0, 0).
      Point3F out;
      object->getWorldToObj().mulP(p, &out);
      const Point3F s = object->getInvertibleScale();
      return Point3F(out.x / s.x, out.y / s.y, out.z / s.z);
   }
}

IMPLEMENT_CO_NETOBJECT_V1(InteriorInstance);

// In milliseconds of virtual time. queueRenderImages advances the animated lights once more than
// this has passed, so 66 gives about 15 steps a second at most.
S32 InteriorInstance::smLightUpdatePeriod = 66;
bool InteriorInstance::smShowEnvironmentMaps = true;
bool InteriorInstance::smDynamicLights = true;
bool InteriorInstance::smVertexLighting = false;
bool InteriorInstance::smTexturedFog = false;
bool InteriorInstance::smLockArrays = true;
F32 InteriorInstance::smDetailAdjust = 1.0f;

// An instance starts with the skin "base", which skinTextureName maps to the ".blnd" textures the
// file itself names. The convex made here is the head of the list with which buildConvex registers
// its hull convexes.
InteriorInstance::InteriorInstance()
{
   mTypeMask |= StaticObjectType | InteriorObjectType | StaticRenderedObjectType | ShadowReceiverObjectType;
   mNetFlags |= ScopeAlways | Ghostable;
   convexList = new Convex;
   skinBase = gStringTable->insert("base");
}

// The vectors own what they point to. A null entry in materialMaps, left by a level without
// materials, is harmless to delete. The convex list is emptied before its head is deleted, because
// the hull convexes hang on that head.
InteriorInstance::~InteriorInstance()
{
   convexList->nukeList();
   delete convexList;
   delete lightMaskTable;
   for (Vector<ColorI>* colors : vertexColorsNormal)
      delete colors;
   for (Vector<ColorI>* colors : vertexColorsAlarm)
      delete colors;
   for (MaterialList* list : materialMaps)
      delete list;
   deleteSubObjects();
}

// Gives the instance its own copies of the file's sub-objects, one list per detail level. Old
// copies go first, so a repeated call does not double them. A sub-object that fails validate is
// left out, so positions in a copy list need not match those in the file.
void InteriorInstance::copySubObjects()
{
   deleteSubObjects();
   subObjectCopies.resize(getNumDetailLevels());
   for (U32 d = 0; d < getNumDetailLevels(); d++)
   {
      for (const InteriorSubObject* object : getDetailLevel(d)->subObjects)
         if (object->validate(this))
            subObjectCopies[d].push_back(object->copyFor(this));
   }
}

// Frees the copies and leaves the outer list empty, so it may run again: onRemove calls it, and
// the destructor after that finds nothing left to do.
void InteriorInstance::deleteSubObjects()
{
   for (std::vector<InteriorSubObject*>& level : subObjectCopies)
   {
      for (InteriorSubObject* object : level)
         delete object;
      level.clear();
   }
   subObjectCopies.clear();
}

// Pass 0 takes from level 0 the sub-objects that do not depend on the detail level, pass 1 takes
// from the chosen level those that do. When the chosen level is 0 both passes walk the same list,
// and the dependsOnDetail test still lets each object through just once.
void InteriorInstance::queueSubObjectImages(SceneState* state, S32 detailLevel, bool modifyBaseZone)
{
   Point3F camera;
   // Uses the render transform, the one the images are drawn with, which is why toObjectSpace with
   // its getWorldToObj does not serve here.
   mRenderWorldToObj.mulP(state->getCameraPosition(), &camera);
   const Point3F scale = getInvertibleScale();
   camera = Point3F(camera.x / scale.x, camera.y / scale.y, camera.z / scale.z);
   const U32 levels[2] = { 0, U32(detailLevel) };
   for (U32 pass = 0; pass < 2; pass++)
   {
      const std::vector<InteriorSubObject*>* objects = getSubObjects(levels[pass]);
      for (U32 i = 0; objects && i < U32(objects->size()); i++)
      {
         InteriorSubObject* object = (*objects)[i];
         if (object->dependsOnDetail() != (pass == 1))
            continue;
         // With modifyBaseZone set, objects of zone 0 skip the visibility test. The others need
         // their scene zone to be rendered: with a range start of 5, zone 3 of the file is scene
         // zone 7. Zone 0, or an interior without registered zones, is judged by the first zone
         // the instance itself stands in.
         if (!modifyBaseZone || object->getZoneIndex() != 0)
         {
            const U32 zone = object->getZoneIndex() != 0 && mZoneRangeStart != 0xFFFFFFFF
                                ? mZoneRangeStart + object->getZoneIndex() - 1
                                : (mZoneRefHead ? mZoneRefHead->zone : 0);
            if (zone >= state->getNumZones() || !state->getZoneState(zone).render)
               continue;
         }
         // A sub-object may return no image, and then nothing is queued for it. The level is noted
         // on the image because the two passes draw from different levels.
         if (SubObjectRenderImage* image = object->makeRenderImage(state, camera))
         {
            image->detailLevel = levels[pass];
            state->insertRenderImage(image);
         }
      }
   }
}

namespace
{
   /// The light-map manager reloads released base maps from the file an instance was placed with.
   bool instanceFile(InteriorInstance* instance, const char** fileName, InteriorResource** resource)
   {
      // Both the name and the loaded resource must be there. On false the two outputs are left
      // untouched.
      if (!instance || !instance->getInteriorFile() || !instance->getResource())
         return false;
      *fileName = instance->getInteriorFile();
      *resource = instance->getResource();
      return true;
   }
}

// The current hooks are fetched, one entry is changed and the whole set is put back, so that hooks
// installed by others survive. removeInteriorInstance undoes both steps in the same way.
void installInteriorInstance()
{
   InteriorLMManager::setInstanceFileQuery(instanceFile);
   SceneLightingHooks lighting = SceneObject::getLightingHooks();
   lighting.getInteriorSurface = getInteriorSurface;
   SceneObject::setLightingHooks(&lighting);
}

void removeInteriorInstance()
{
   InteriorLMManager::setInstanceFileQuery(nullptr);
   SceneLightingHooks lighting = SceneObject::getLightingHooks();
   lighting.getInteriorSurface = nullptr;
   SceneObject::setLightingHooks(&lighting);
}

// The fields are bound by their offsets, so a write from a script goes straight to memory past the
// setters. Clients hear of it through the dirty masks that onStaticModified and
// afterInspectorApply set.
void InteriorInstance::declareFields()
{
   Parent::declareFields();
   addGroup("Media");
   addField("interiorFile", TypeFilename, Offset(interiorFile, InteriorInstance));
   endGroup("Media");
   addGroup("Audio");
   addField("audioProfile", TypeAudioProfilePtr, Offset(audioProfile, InteriorInstance));
   addField("audioEnvironment", TypeAudioEnvironmentPtr, Offset(audioEnvironment, InteriorInstance));
   endGroup("Audio");
   addGroup("Misc");
   addField("useGLLighting", TypeBool, Offset(useGLLighting, InteriorInstance));
   addField("showTerrainInside", TypeBool, Offset(showTerrainInside, InteriorInstance));
   endGroup("Misc");
}

// The console keeps the addresses of the statics, so a changed preference takes effect the next
// time the code reads the variable, without a notification.
void InteriorInstance::registerClassGlobals()
{
   Con::addVariable("pref::Interior::LightUpdatePeriod", TypeS32, &smLightUpdatePeriod);
   Con::addVariable("pref::Interior::ShowEnvironmentMaps", TypeBool, &smShowEnvironmentMaps);
   Con::addVariable("pref::Interior::DynamicLights", TypeBool, &smDynamicLights);
   Con::addVariable("pref::Interior::VertexLighting", TypeBool, &smVertexLighting);
   Con::addVariable("pref::Interior::TexturedFog", TypeBool, &smTexturedFog);
   Con::addVariable("pref::Interior::lockArrays", TypeBool, &smLockArrays);
   Con::addVariable("pref::Interior::detailAdjust", TypeF32, &smDetailAdjust);
}

bool InteriorInstance::isMissionEditorActive()
{
   // The hook is optional: without one installed the answer is false.
   const WorldObjectHooks& hooks = WorldObjects::hooks();
   return hooks.isMissionEditorActive && hooks.isMissionEditorActive();
}

// Stores the interned name, or null to clear it. Nothing is loaded here: onAdd reads the name and
// loads the file.
void InteriorInstance::setInteriorFile(const char* file)
{
   interiorFile = file ? gStringTable->insert(file) : nullptr;
}

//------------------------------------------------------------------------------
// Life cycle

bool InteriorInstance::onAdd()
{
   // Floods of another load of the file are not this one's.
   scopeMemos.clear();
   // Must be reset together with the list. scopeObject adds one place and then writes at this
   // index, so while the list grows the two have to be equal: an index of 5 over an emptied list
   // would point past its single new entry.
   scopeMemoNext = 0;
   interiorRes = static_cast<ResourceObject*>(nullptr);
   const char* file = interiorFile ? interiorFile : "";
   // The name may come from a server: it stays inside the content tree.
   ResourceObject* entry = nullptr;
   // A name that is empty, too long or refused leaves entry null and so ends in the same error as
   // a file that fails to load.
   if (file[0] && std::strlen(file) <= MaxNameLength && ResourceManager::isValidWriteFileName(file) && gResourceManager)
      entry = gResourceManager->load(file, true);
   interiorRes = entry;
   // Tests the typed resource, not entry, so a file that loads but is no interior is turned away
   // as well. Past this point entry is not null, and the uses of entry->crc below rely on that.
   if (!getResource())
   {
      Con::errorf(Con::General, "Unable to load interior: %s", file);
      NetConnection::setLastError("Unable to load interior: %s", file);
      interiorRes = static_cast<ResourceObject*>(nullptr);
      return false;
   }
   // For a ghost, crc holds the server's value, which the initial update stored before this call.
   // The server's own object takes the other branch, where crc is read from the file to be sent
   // out.
   if (isGhost())
   {
      if (crc != entry->crc)
      {
         NetConnection::setLastError("Local interior file '%s' does not match version on server.", file);
         interiorRes = static_cast<ResourceObject*>(nullptr);
         // A copy another server sent earlier is fetched again; one that came with the game stays.
         gResourceManager->fetchAgain(file);
         return false;
      }
      // Textures and light maps (a program without a texture manager draws nothing); a level
      // that cannot be prepared fails the ghost.
      char folder[MaxNameLength + 1];
      // The folder is the name up to its last slash, without the slash: "data/interiors/house.dif"
      // gives "data/interiors". A name without a slash gives an empty folder.
      const char* slash = std::strrchr(file, '/');
      std::snprintf(folder, sizeof(folder), "%.*s", slash ? int(slash - file) : 0, file);
      // All levels are prepared before the next loop registers the first with the light-map
      // manager, so a failure here can return without registrations to take back.
      for (U32 d = 0; TextureManager::isCreated() && d < getNumDetailLevels(); d++)
         if (Interior* level = getDetailLevel(d); level->materialList && !level->prepareForRender(folder))
         {
            interiorRes = static_cast<ResourceObject*>(nullptr);
            return false;
         }
      for (U32 d = 0; TextureManager::isCreated() && d < getNumDetailLevels(); d++)
      {
         Interior* level = getDetailLevel(d);
         if (level->preparedForRender && level->lmHandle != InteriorLMManager::NoHandle)
         {
            // One member holds the light-map handle for all levels of the instance. onRemove
            // relies on that when it gives the handle back level by level.
            InteriorLMManager::addInstance(level->lmHandle, lightMapHandle, this);
            // Placed in the editor: the file's own light maps until the mission is lit again.
            if (isMissionEditorActive())
               InteriorLMManager::useBaseTextures(level->lmHandle, lightMapHandle);
            InteriorLMManager::downloadGLTextures(level->lmHandle);
         }
      }
   }
   else
   {
      // The checksum has two readers: the initial update, against which a client compares its own
      // file, and the download service, told here under the file's name.
      crc = entry->crc;
      NetDownload::setAnnouncedCrc(file, crc);
   }

   if (!Parent::onAdd())
      return false;

   // Two lists of vertex colours per level, normal and alarm. They start empty and are filled by
   // rebuildVertexColors or setVertexColors.
   const U32 levels = getNumDetailLevels();
   vertexColorsNormal.setSize(levels);
   vertexColorsAlarm.setSize(levels);
   for (U32 i = 0; i < levels; i++)
   {
      vertexColorsNormal[i] = new Vector<ColorI>;
      vertexColorsAlarm[i] = new Vector<ColorI>;
   }
   // Becomes the texture sort key in queueRenderImages, so that instances of the same file get
   // equal keys.
   fileNameHash = StringTable::hashString(file);
   // The object box comes from level 0, whichever level is later drawn. It has to be set before
   // updateWorldBox, which derives the world box from it.
   mObjBox = levels ? getDetailLevel(0)->boundingBox : Box3F(0, 0, 0, 0, 0, 0);
   updateWorldBox();
   setRenderTransform(mObjToWorld);

   // Prepares the light records before the loops below start lights by level and index, and before
   // packUpdate looks them up in lightInfo.
   initLightInfo();
   copySubObjects();
   delete lightMaskTable;
   // Spreads the triggerable lights over the mask bits from FirstLightBit to LastLightBit. Server
   // and client each build the table from the same file in the same order, so the update can send
   // bare flags and leave out which light is meant.
   lightMaskTable = new InteriorMaskAssigner(FirstLightBit, LastLightBit);
   for (U32 d = 0; d < levels; d++)
   {
      const Interior* level = getDetailLevel(d);
      // A key packs the level into the upper 16 bits and the light into the lower 16: light 5 of
      // level 1 is 0x10005. packUpdate and unpackUpdate take it apart with a shift by 16 and a
      // mask of 0xFFFF.
      for (U32 l = 0; l < level->numTriggerableLights && l < level->animatedLights.size(); l++)
         lightMaskTable->addKey((d << 16) | l);
   }

   if (isGhost())
   {
      // Starts the light clock at the present moment. Otherwise the first step in
      // queueRenderImages would not measure the time since this instance was added.
      lastLightUpdateTime = Platform::getVirtualMilliseconds();
      for (U32 d = 0; d < levels; d++)
      {
         const Interior* level = getDetailLevel(d);
         // A level without materials still gets a null entry, so that the index in materialMaps
         // stays the level's number.
         materialMaps.push_back(level->materialList ? new InteriorSkinList(*level->materialList) : nullptr);
         // Lights from numTriggerableLights on have no key in the mask table and so no flag in an
         // update. The client starts them itself.
         for (U32 l = level->numTriggerableLights; l < level->animatedLights.size(); l++)
            activateLight(d, l);
      }
      // Needs both the lists just made and the skin name that arrived with the initial update.
      reSkin();
   }
   // Comes last, so that the scene finds the boxes, lights, sub-objects and materials ready.
   addToScene();
   return true;
}

void InteriorInstance::onRemove()
{
   // The handle is kept in a local and written back before each level, so that all levels are
   // asked about the same handle even if the member changes during a removal. The member is
   // cleared once the loop is over.
   const S32 handle = lightMapHandle;
   for (U32 d = 0; handle != InteriorLMManager::NoHandle && d < getNumDetailLevels(); d++)
   {
      // A level that is not registered, or whose manager entry has too few instances to contain
      // the handle, is passed over.
      const Interior* level = getDetailLevel(d);
      lightMapHandle = handle;
      if (level->lmHandle != InteriorLMManager::NoHandle &&
          U32(handle) < InteriorLMManager::getInstanceCount(level->lmHandle))
         InteriorLMManager::removeInstance(level->lmHandle, handle);
   }
   lightMapHandle = InteriorLMManager::NoHandle;
   forgetDynamicLights();
   deleteSubObjects();
   convexList->nukeList();
   removeFromScene();
   Parent::onRemove();
}

// Zone 0 of the file is the outside and gets no scene zone, so a file with 5 zones registers 4,
// and file zone z becomes mZoneRangeStart + z - 1. With a single zone nothing is registered, and
// the zone queries then see a range start of 0xFFFFFFFF.
bool InteriorInstance::onSceneAdd(SceneGraph* graph)
{
   if (!Parent::onSceneAdd(graph))
      return false;
   if (getNumDetailLevels() && getDetailLevel(0)->zones.size() > 1)
      graph->registerZones(this, getDetailLevel(0)->zones.size() - 1);
   return true;
}

// Zones are given back before the parent's part, while mSceneManager is still at hand to take
// them.
void InteriorInstance::onSceneRemove()
{
   if (mZoneRangeStart != 0xFFFFFFFF && mSceneManager)
      mSceneManager->unregisterZones(this);
   Parent::onSceneRemove();
}

// The render transform follows at once, without interpolation. Sub-objects are told after both
// transforms are in place, as they may read them. The dirty mark is for a server object already
// added: before that the initial update carries the placement anyway, and a ghost comes here from
// unpackUpdate.
void InteriorInstance::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   setRenderTransform(mat);
   for (std::vector<InteriorSubObject*>& level : subObjectCopies)
      for (InteriorSubObject* object : level)
         object->transformChanged();
   if (isProperlyAdded() && !isGhost())
      markDirty(TransformMask);
}

// The interior answers with plain white whatever its lights do, and true tells the caller that the
// colour was filled in.
bool InteriorInstance::getLightingAmbientColor(ColorF* color)
{
   *color = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   return true;
}

void InteriorInstance::onStaticModified(const char* slotName)
{
   if (!slotName)
      return;
   // Moving or scaling the interior makes its stored lighting stale, so the script is asked for a
   // relight, unless useGLLighting is on. That flag itself travels only in the initial block of
   // the update, which is why a change to it marks InitialUpdateMask and sends the whole block
   // again.
   if ((!Str::compareNoCase(slotName, "position") || !Str::compareNoCase(slotName, "rotation") ||
        !Str::compareNoCase(slotName, "scale")) &&
       !useGLLighting)
      Con::executef("onNeedRelight");
   else if (!Str::compareNoCase(slotName, "useGLLighting"))
      markDirty(InitialUpdateMask);
}

// Keeps the audio fields as they were, for afterInspectorApply to compare with. The inspector
// writes the fields directly, so a change shows in no other way.
void InteriorInstance::beforeInspectorApply()
{
   oldAudioProfile = audioProfile;
   oldAudioEnvironment = audioEnvironment;
}

void InteriorInstance::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (oldAudioProfile != audioProfile || oldAudioEnvironment != audioEnvironment)
      markDirty(AudioMask);
   // Marked without a comparison, so that each apply in the inspector sends the placement again.
   markDirty(TransformMask);
}

//------------------------------------------------------------------------------
// Alarm and skins

void InteriorInstance::setAlarmMode(bool on)
{
   // A file without an alarm state ignores the call. So does an unchanged mode, which is the usual
   // case on a client: unpackUpdate calls this for each update after the initial one.
   if (!getNumDetailLevels() || !getDetailLevel(0)->hasAlarmState || alarmState == on)
      return;
   alarmState = on;
   if (!isGhost())
      markDirty(AlarmMask);
}

void InteriorInstance::setSkinBase(const char* name)
{
   // Any name is stored: the texture names built from it are opened only through the resource
   // manager, which reads nothing outside the game tree.
   if (!name)
      return;
   // Names are compared without case, so "Ice" after "ice" changes nothing and causes neither an
   // update nor a reload of textures.
   if (skinBase && !Str::compareNoCase(skinBase, name))
      return;
   skinBase = gStringTable->insert(name);
   // A ghost swaps its textures right away, the server's object just marks the change and lets the
   // update carry it.
   if (isGhost())
      reSkin();
   else
      markDirty(SkinMask);
}

// Swaps the ending of a skinnable material: "wall.blnd" with the skin "ice" becomes "wall.ice",
// while the skin "base" or none gives "wall.blnd" again. Null means the material cannot be
// skinned, either because it lacks the ending or because nothing stands before it, hence the
// minimum length of 6.
const char* InteriorInstance::skinTextureName(const char* material, const char* skin, char* buffer, U32 size)
{
   const U32 length = material ? U32(std::strlen(material)) : 0;
   if (length < 6 || Str::compareNoCase(material + length - 5, ".blnd"))
      return nullptr;
   const char* suffix = !skin || !Str::compareNoCase(skin, "base") ? "blnd" : skin;
   std::snprintf(buffer, size, "%.*s.%s", S32(length - 5), material, suffix);
   return buffer;
}

// Sets the texture of each skinnable material from the present skinBase. It may run again after
// each change of skin, since it starts from the material names, which stay as the file gave them.
void InteriorInstance::reSkin()
{
   if (!TextureManager::isCreated() || !interiorFile)
      return;
   // Textures come from the interior file's folder, as its materials do.
   const char* slash = std::strrchr(interiorFile, '/');
   // Counts the slash in, unlike the folder in onAdd, because the texture name is appended
   // directly: "data/house.dif" gives 5, the length of "data/".
   const S32 folderLength = slash ? S32(slash - interiorFile + 1) : 0;
   for (U32 d = 0; d < materialMaps.size(); d++)
   {
      // onAdd fills materialMaps with InteriorSkinList objects or null, and that makes this cast
      // valid.
      InteriorSkinList* list = static_cast<InteriorSkinList*>(materialMaps[d]);
      if (!list)
         continue;
      for (U32 i = 0; i < list->size(); i++)
      {
         char name[256];
         const char* material = list->getMaterialName(i);
         if (!skinTextureName(material, skinBase, name, sizeof(name)))
            continue;
         char path[MaxNameLength + 256 + 2];
         std::snprintf(path, sizeof(path), "%.*s%s", folderLength, interiorFile, name);
         TextureHandle texture(path, HeldMipTexture);
         // A skin need not cover all materials. Where its texture is missing the material's own
         // name is loaded, so a partial skin shows the plain texture in the gaps.
         if (!texture.getGLName())
         {
            std::snprintf(path, sizeof(path), "%.*s%s", folderLength, interiorFile, material);
            texture = TextureHandle(path, HeldMipTexture);
         }
         list->setTexture(i, texture);
      }
   }
}

// Throws away the colours of all levels and computes them anew. Without a loaded file both lists
// stay empty.
void InteriorInstance::rebuildVertexColors()
{
   for (Vector<ColorI>* colors : vertexColorsNormal)
      delete colors;
   for (Vector<ColorI>* colors : vertexColorsAlarm)
      delete colors;
   vertexColorsNormal.clear();
   vertexColorsAlarm.clear();
   if (!getResource())
      return;
   // The detail levels' own light maps: per-instance copies come with the light-map manager.
   for (U32 d = 0; d < getNumDetailLevels(); d++)
   {
      vertexColorsNormal.push_back(new Vector<ColorI>);
      vertexColorsAlarm.push_back(new Vector<ColorI>);
      const Interior* level = getDetailLevel(d);
      // A level registered with the light-map manager is read through this instance's handle, the
      // others with 0.
      level->fillVertexColors(*vertexColorsNormal.last(), *vertexColorsAlarm.last(),
                              level->lmHandle != InteriorLMManager::NoHandle ? lightMapHandle : 0);
   }
}

// Takes ready-made colours for one level. Both arrays must hold count entries, but alarm may be
// null, which leaves the level's alarm list empty. A level number beyond the file's is ignored.
void InteriorInstance::setVertexColors(U32 detail, const ColorI* normal, const ColorI* alarm, U32 count)
{
   // The lists may be shorter than the file's levels, for instance after rebuildVertexColors ran
   // without a resource, so they are filled up before being indexed.
   while (vertexColorsNormal.size() < getNumDetailLevels())
      vertexColorsNormal.push_back(new Vector<ColorI>);
   while (vertexColorsAlarm.size() < getNumDetailLevels())
      vertexColorsAlarm.push_back(new Vector<ColorI>);
   if (detail >= getNumDetailLevels())
      return;
   vertexColorsNormal[detail]->setSize(count);
   vertexColorsAlarm[detail]->setSize(alarm ? count : 0);
   for (U32 i = 0; i < count; i++)
   {
      (*vertexColorsNormal[detail])[i] = normal[i];
      if (alarm)
         (*vertexColorsAlarm[detail])[i] = alarm[i];
   }
}

//------------------------------------------------------------------------------
// Networking

void InteriorInstance::packAudio(BitStream* stream)
{
   // The profile goes first and the environment second, the order in which unpackAudio reads.
   // writeFlag returns the flag it wrote, so the id follows just when the flag was true. A block
   // with an id outside the field's range is sent as no block.
   for (SimDataBlock* block :
        { static_cast<SimDataBlock*>(audioProfile), static_cast<SimDataBlock*>(audioEnvironment) })
      if (stream->writeFlag(block != nullptr && block->getId() >= DataBlockIdFirst &&
                            block->getId() < DataBlockIdFirst + (1u << DataBlockIdBits)))
         stream->writeInt(block->getId() - DataBlockIdFirst, DataBlockIdBits);
}

void InteriorInstance::unpackAudio(BitStream* stream)
{
   // Each field takes only a datablock of its own kind.
   auto read = [stream]() -> SimObject*
   { return stream->readFlag() ? Sim::findObjectById(stream->readInt(DataBlockIdBits) + DataBlockIdFirst) : nullptr; };
   // The reads are two statements because their order matters. A cleared flag, an unknown id or a
   // block of another kind all end as null.
   audioProfile = dynamic_cast<AudioProfile*>(read());
   audioEnvironment = dynamic_cast<AudioEnvironment*>(read());
}

// The order of the writes is the format: a change here needs the same change in unpackUpdate. The
// returned mask is the parent's, so this class itself holds back nothing for a later update.
U32 InteriorInstance::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & InitialUpdateMask))
   {
      stream->write(crc);
      stream->writeString(interiorFile ? interiorFile : "", MaxNameLength);
      stream->writeFlag(showTerrainInside);
      for (F32 v : mObjToWorld.m)
         stream->write(v);
      for (U32 i = 0; i < 3; i++)
         stream->write(mObjScale[i]);
      stream->writeFlag(alarmState);
      stream->writeString(skinBase ? skinBase : "base", MaxNameLength);
      packAudio(stream);
      stream->writeFlag(useGLLighting);
      // Leaves before the later fields, even if their mask bits are set too: the reader also
      // returns after the initial block.
      return retMask;
   }
   if (stream->writeFlag(mask & TransformMask))
   {
      for (F32 v : mObjToWorld.m)
         stream->write(v);
      for (U32 i = 0; i < 3; i++)
         stream->write(mObjScale[i]);
   }
   // Written without a mask test: AlarmMask serves to bring an update about, and the state then
   // goes out with each later update whatever caused it.
   stream->writeFlag(alarmState);
   // Groups are walked until the first empty one. If the group of bit 3 holds the keys 0x00000 and
   // 0x10002 and is dirty, a true flag goes out, then the active state of light 0 of level 0, then
   // that of light 2 of level 1. A clean group costs one false flag.
   if (lightMaskTable)
      for (lightMaskTable->beginBits(); !lightMaskTable->bitsDone() && !lightMaskTable->currentKeys().empty();
           lightMaskTable->nextBit())
         if (stream->writeFlag(mask & (1u << lightMaskTable->currentBit())))
            for (U32 key : lightMaskTable->currentKeys())
               stream->writeFlag(lightInfo[key >> 16].lights[key & 0xFFFF].active);
   if (stream->writeFlag(mask & SkinMask))
      stream->writeString(skinBase ? skinBase : "base", MaxNameLength);
   if (stream->writeFlag(mask & AudioMask))
      packAudio(stream);
   return retMask;
}

void InteriorInstance::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   // The parent's part must be read first, as packUpdate writes it first. After it, values are
   // read into locals and the members set once the stream proves valid, so that a cut-off initial
   // block leaves this class's own placement, file and skin as they were.
   Parent::unpackUpdate(conn, stream);
   auto readPlacement = [&](MatrixF& transform, Point3F& scale)
   {
      for (F32& v : transform.m)
         stream->read(&v);
      for (U32 i = 0; i < 3; i++)
         stream->read(&scale[i]);
      if (!stream->isValid())
         return false;
      return true;
   };
   auto readSkin = [&](StringTableEntry& out)
   {
      // Room for the 255 characters a string may have and its terminating zero.
      char name[256];
      stream->readString(name);
      if (!stream->isValid())
         return false;
      out = gStringTable->insert(name);
      return true;
   };

   if (stream->readFlag())
   {
      U32 fileCrc = 0;
      stream->read(&fileCrc);
      const StringTableEntry file = stream->readSTString(true);
      const bool terrainInside = stream->readFlag();
      MatrixF transform(true);
      Point3F scale;
      if (!readPlacement(transform, scale))
         return;
      const bool alarm = stream->readFlag();
      StringTableEntry skin = nullptr;
      if (!readSkin(skin))
         return;
      unpackAudio(stream);
      const bool glLighting = stream->readFlag();
      if (!stream->isValid())
         return;
      crc = fileCrc;
      interiorFile = file;
      showTerrainInside = terrainInside;
      // The scale goes first, so that setTransform and the sub-objects it notifies already see
      // both new values.
      setScale(scale);
      setTransform(transform);
      // Set directly and not through setAlarmMode: on a new ghost the file is not loaded yet, and
      // with no detail levels that method would drop the value. The skin is likewise just stored,
      // since onAdd calls reSkin later.
      alarmState = alarm;
      skinBase = skin;
      useGLLighting = renderGLLighting = glLighting;
      return;
   }

   if (stream->readFlag())
   {
      MatrixF transform(true);
      Point3F scale;
      if (!readPlacement(transform, scale))
         return;
      setScale(scale);
      setTransform(transform);
   }
   // The flag is read before the call, so its bit is consumed even when setAlarmMode ignores the
   // value.
   setAlarmMode(stream->readFlag());
   if (lightMaskTable)
   {
      // Must walk the groups exactly as packUpdate does, or all the bits after them would be
      // misread. Equal tables follow from equal files, and onAdd has compared the checksums.
      for (lightMaskTable->beginBits(); !lightMaskTable->bitsDone() && !lightMaskTable->currentKeys().empty();
           lightMaskTable->nextBit())
         if (stream->readFlag())
            for (U32 key : lightMaskTable->currentKeys())
            {
               // The keys come from the local file, so every index is in range.
               if (stream->readFlag())
                  activateLight(key >> 16, key & 0xFFFF);
               else
                  deactivateLight(key >> 16, key & 0xFFFF);
            }
   }
   else if (stream->readFlag())
   {
      // Light states for an instance whose file is not loaded: their layout is unknown.
      NetConnection::setLastError("InteriorInstance: light states arrived before the interior was loaded.");
      // How many flags follow cannot be known without the table, so the rest of the stream cannot
      // be located. It is marked bad instead of being read out of step.
      stream->setError();
      return;
   }
   if (stream->readFlag())
   {
      StringTableEntry skin = nullptr;
      if (!readSkin(skin))
         return;
      // An unchanged name does not reload the textures.
      if (Str::compareNoCase(skin, skinBase ? skinBase : ""))
      {
         skinBase = skin;
         reSkin();
      }
   }
   if (stream->readFlag())
      unpackAudio(stream);
}

//------------------------------------------------------------------------------
// Zones

bool InteriorInstance::getOverlappingZones(SceneObject* object, U32* zones, U32* numZones)
{
   *numZones = 0;
   // Without zones in a scene graph there is nothing to name.
   if (!getNumDetailLevels() || mZoneRangeStart == 0xFFFFFFFF)
      return false;
   // Zones are numbered by level 0, the level onSceneAdd registered.
   const Interior* level = getDetailLevel(0);
   MatrixF toObject(true);
   // Builds one matrix from the other object's unscaled box to this interior's unscaled space.
   // Read from right to left it applies the object's scale, the object's transform, this
   // interior's world-to-object matrix and the inverse of this interior's scale.
   toObject.scale(object->getScale());
   MatrixF step;
   step.mul(object->getTransform(), toObject);
   toObject.mul(mWorldToObj, step);
   MatrixF unscale(true);
   const Point3F scale = getInvertibleScale();
   unscale.scale(Point3F(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
   step.mul(unscale, toObject);

   static Vector<U16> found;
   // Room for one entry per zone, and at least one so that the vector has an address. The vector
   // is static, so a second query must not start during the first.
   found.setSize(std::max(level->zones.size(), 1u));
   U32 count = 0;
   const bool outside = level->scanZones(object->getObjBox(), step, found.address(), count);
   // The caller's array has room for MaxOverlappingZones entries, so the rest is dropped with a
   // warning.
   if (count > MaxOverlappingZones)
   {
      Con::warnf("Too many zones returned for query on %s.  Returning first %d", interiorFile,
                 S32(MaxOverlappingZones));
      count = MaxOverlappingZones;
   }
   // With a range start of 8, file zone 3 becomes scene zone 10. Touching the outside, which has
   // no scene zone of this range, is reported by the return value.
   for (U32 i = 0; i < count; i++)
      zones[i] = mZoneRangeStart + found[i] - 1;
   *numZones = count;
   return outside;
}

namespace
{
   /// The first detail level, or null: the resource looked up (a cast) once, not per use.
   const Interior* firstDetailLevel(const InteriorResource* resource)
   {
      return resource && resource->getNumDetailLevels() ? resource->getDetailLevel(0) : nullptr;
   }
}

U32 InteriorInstance::getPointZone(const Point3F& p)
{
   return pointZoneIn(firstDetailLevel(getResource()), p);
}

// Turns a world point into a scene zone. The outside (0) and a negative result of zoneOfPoint both
// come back as 0, as does an interior without registered zones.
U32 InteriorInstance::pointZoneIn(const Interior* level, const Point3F& p) const
{
   if (!level || level->zones.empty() || mZoneRangeStart == 0xFFFFFFFF)
      return 0;
   const S32 zone = level->zoneOfPoint(toObjectSpace(this, p));
   return zone <= 0 ? 0 : mZoneRangeStart + U32(zone) - 1;
}

bool InteriorInstance::scopeObject(const Point3F& rootPosition, F32, bool* zoneScopeState)
{
   const Interior* level = firstDetailLevel(getResource());
   if (!level || mZoneRangeStart == 0xFFFFFFFF)
      return false;
   const U32 sceneZone = pointZoneIn(level, rootPosition);
   // Undoes the numbering of pointZoneIn, because the flood works with the file's own zones: with
   // a range start of 8, scene zone 10 is file zone 3 again, and 0 stays 0.
   const S32 zone = sceneZone == 0 ? 0 : S32(sceneZone + 1 - mZoneRangeStart);
   const Point3F point = toObjectSpace(this, rootPosition);

   // The flood reads only the level's zones and portals, fixed once loaded, the start zone and the
   // point: the same three (the point bit for bit) mark the same zones.
   const auto same = [&](const ScopeMemo& memo)
   { return memo.level == level && memo.zone == zone && std::memcmp(&memo.point, &point, sizeof(Point3F)) == 0; };
   const auto found = std::find_if(scopeMemos.begin(), scopeMemos.end(), same);
   if (found == scopeMemos.end())
   {
      // Sized by the file's zone count, not a fixed table.
      static Vector<bool> flags;
      // The buffer is shared by all instances and keeps the marks of the last flood, so it is
      // cleared each time.
      flags.setSize(std::max(level->zones.size(), 1u));
      std::fill(flags.begin(), flags.end(), false);
      const bool outside = level->markVisibleZones(zone, point, flags.address());
      // As many places as clients, about: one per camera that stands still.
      const U32 MaxScopeMemos = 32;
      // The list grows by one place per new memo up to 32. After that scopeMemoNext wraps to 0 and
      // the oldest memo is overwritten.
      if (scopeMemos.size() < MaxScopeMemos)
         scopeMemos.emplace_back();
      ScopeMemo& memo = scopeMemos[scopeMemoNext];
      scopeMemoNext = (scopeMemoNext + 1) % MaxScopeMemos;
      memo.level = level;
      memo.zone = zone;
      memo.point = point;
      memo.outside = outside;
      memo.visible.clear();
      // Begins at 1, since zone 0 has no scene zone here. What concerns it is kept in
      // memo.outside.
      for (U32 z = 1; z < level->zones.size(); z++)
         if (flags[z])
            memo.visible.push_back(z);
      return scopeFromMemo(memo, zoneScopeState);
   }
   return scopeFromMemo(*found, zoneScopeState);
}

// Sets marks and clears none, so what other objects have marked in the caller's array stays.
bool InteriorInstance::scopeFromMemo(const ScopeMemo& memo, bool* zoneScopeState) const
{
   for (const U32 z : memo.visible)
      zoneScopeState[mZoneRangeStart + z - 1] = true;
   return memo.outside;
}

// A surface number out of range, or a surface with a negative zone, falls back to the first zone
// the instance stands in, or 0 if it stands in none. Here no 1 is subtracted: with a range start
// of 8, a surfaceZone entry of 2 gives scene zone 10.
S32 InteriorInstance::getSurfaceZone(S32 surface, const Interior* detail) const
{
   if (surface < 0 || U32(surface) >= detail->surfaceZone.size())
      return mZoneRefHead ? S32(mZoneRefHead->zone) : 0;
   const S32 zone = detail->surfaceZone[surface];
   if (zone < 0)
      return mZoneRefHead ? S32(mZoneRefHead->zone) : 0;
   return zone + S32(mZoneRangeStart);
}

// Says how far inside a point is, from 0 at an opening or outdoors to 1 deep within. Inside a zone
// it adds up the nearness of the portals that lead outdoors and subtracts the sum from 1. It
// returns false, with scale unset, just when no level is loaded.
bool InteriorInstance::getPointInsideScale(const Point3F& p, F32* scale) const
{
   if (!getNumDetailLevels())
      return false;
   const Interior* level = getDetailLevel(0);
   const Point3F local = toObjectSpace(this, p);
   const S32 zone = level->zoneOfPoint(local);
   // Outdoors gives 0, a negative zone counts as fully inside.
   if (zone <= 0)
   {
      *scale = zone < 0 ? 1.0f : 0.0f;
      return true;
   }
   F32 falloff = Con::getFloatVariable("Interior::insideDistanceFalloff", 10.0f);
   // A falloff of no number would make the scale no number: it reads as unset.
   if (std::isnan(falloff))
      falloff = 10.0f;
   const InteriorZone& z = level->zones[zone];
   bool anyOutside = false;
   F32 sum = 0.0f;
   for (U32 k = 0; k < z.portalCount; k++)
   {
      // A portal between two inner zones lets in nothing from outdoors, so it has no part in the
      // sum. A zone without an outside portal gets 1, however near the next zone's openings are.
      const InteriorPortal& portal = level->portals[level->zonePortalList[z.portalStart + k]];
      if (portal.zoneFront != 0 && portal.zoneBack != 0)
         continue;
      anyOutside = true;
      // Each winding of the portal gives its own centre.
      for (U32 f = 0; f < portal.triFanCount; f++)
      {
         const InteriorWindingRange& range = level->windingIndices[portal.triFanStart + f];
         // An empty winding has no centre, and dividing by its count would be a division by zero.
         if (range.windingCount == 0)
            continue;
         Point3F centre(0.0f, 0.0f, 0.0f);
         for (U32 i = 0; i < range.windingCount; i++)
            centre += level->getPoint(level->windings[range.windingStart + i]);
         centre /= F32(range.windingCount);
         // At the centre itself a falloff of 0 would give 0 / 0: the point is at the portal.
         const F32 distance = (local - centre).len();
         // With a falloff of 10, a centre 4 units away adds 0.6 and leaves a scale of 0.4. A
         // second one 5 units away adds 0.5, the sum of 1.1 is clamped to 1, and the scale becomes
         // 0.
         sum += 1.0f - std::clamp(distance == 0.0f ? 0.0f : distance / falloff, 0.0f, 1.0f);
      }
   }
   *scale = anyOutside ? 1.0f - std::clamp(sum, 0.0f, 1.0f) : 1.0f;
   return true;
}

//------------------------------------------------------------------------------
// Collision

bool InteriorInstance::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (!getNumDetailLevels())
      return false;
   // Set before the test, so info->object names this instance even when the ray misses: it means
   // something only if the call returns true. Start and end go on unchanged and must already be in
   // the level's unscaled object space.
   info->object = this;
   return getDetailLevel(0)->castRay(start, end, info);
}

bool InteriorInstance::fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF&)
{
   if (!getNumDetailLevels())
      return false;
   // The list must know the transform and the object before it receives polygons, for the level
   // adds its points in object space. The query box goes the other way, brought into that space by
   // the level with the matrix and scale passed to it.
   list->setObjectTransform(&mObjToWorld, mObjScale);
   list->setCurrentObject(this);
   return getDetailLevel(0)->fillPolyList(list, box, mWorldToObj, getInvertibleScale());
}

// Adds a convex for each hull near the box to the working list of the given convex, leaving out
// hulls already in it. The box is first brought into unscaled object space, as the hulls are
// stored there.
void InteriorInstance::buildConvex(const Box3F& box, Convex* convex)
{
   if (!getNumDetailLevels())
      return;
   convexList->collectGarbage();
   Box3F local = box;
   mWorldToObj.mul(local);
   const Point3F scale = getInvertibleScale();
   for (U32 axis = 0; axis < 3; axis++)
   {
      local.min[axis] /= scale[axis];
      local.max[axis] /= scale[axis];
   }
   if (!local.isOverlapped(mObjBox))
      return;

   Interior* level = getDetailLevel(0);
   // Vehicles collide with their own set of hulls if the file has one. Other objects, and vehicles
   // in a file without such hulls, use the ordinary set.
   const bool vehicle =
      convex->getObject() && (convex->getObject()->getTypeMask() & VehicleObjectType) && !level->vehicleHulls.empty();
   static Vector<U16> found;
   if (vehicle)
      level->findVehicleHullsInBox(local, found);
   else
      level->findHullsInBox(local, found);
   for (U16 h : found)
   {
      // The two sets number their hulls independently, so the vehicle ones are complemented: hull
      // 0 becomes -1 and hull 5 becomes -6. They cannot be confused with ordinary hulls, whose ids
      // are 0 or more.
      const S32 id = vehicle ? ~S32(h) : S32(h);
      bool listed = false;
      // The working list is a ring that ends at its own head. The type is tested before the
      // static_cast, as the ring also holds convexes of other objects.
      CollisionWorkingList& head = convex->getWorkingList();
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head && !listed; node = node->wLink.mNext)
      {
         const Convex* other = node->mConvex;
         listed = other->getType() == InteriorConvexType && other->getObject() == this &&
                  static_cast<const InteriorConvex*>(other)->hullId == id;
      }
      if (listed)
         continue;
      const InteriorHull& hull = vehicle ? level->vehicleHulls[h] : level->hulls[h];
      InteriorConvex* hullConvex = new InteriorConvex;
      hullConvex->mObject = this;
      hullConvex->interior = level;
      hullConvex->hullId = id;
      hullConvex->box = Box3F(Point3F(hull.minX, hull.minY, hull.minZ), Point3F(hull.maxX, hull.maxY, hull.maxZ));
      // Registered with this instance's list, which onRemove empties, so that no hull convex keeps
      // its pointer to the level after the instance is gone.
      convexList->registerObject(hullConvex);
      convex->addToWorkingList(hullConvex);
   }
}

//------------------------------------------------------------------------------
// Queueing: zones are traversed so that the scene graph sees through the building, and the image
// carries the detail level chosen (drawing is in interiorInstanceRender.cpp).

bool InteriorInstance::queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone)
{
   if (!getNumDetailLevels() || !takeRenderPass(state, stateKey))
      return false;
   PROFILE_SCOPE("InteriorPrepRenderImage");

   // A startZone of 0xFFFFFFFF reads as -1 and means that the view starts at the camera. Other
   // values are the scene zone through which the interior is entered.
   const S32 start = S32(startZone);
   U32 baseZone;
   if (start == -1)
   {
      const U32 sceneZone = getPointZone(state->getCameraPosition());
      // Both branches turn a scene zone into the file's own numbering: with a range start of 8,
      // scene zone 9 is file zone 2. The camera branch keeps 0 for outside.
      baseZone = sceneZone == 0 ? 0 : sceneZone + 1 - mZoneRangeStart;
   }
   else
      baseZone = startZone + 1 - mZoneRangeStart;
   // An interior that leaves the base zone alone is dropped when none of its zones is visible. One
   // that alters it goes on regardless, and may ask for terrain to be drawn inside.
   if (!modifyBaseZone)
   {
      if (!state->isObjectRendered(this))
         return false;
   }
   else if (showTerrainInside)
      state->mTerrainOverride = true;

   // The distance choice is made for a view from the camera. Entered through a given zone, the
   // interior is drawn at level 0, whose zones are the ones registered.
   const S32 detailLevel = start == -1 ? chooseDetailLevel(state, state->getCameraPosition()) : 0;

   if (!smVertexLighting)
   {
      const U32 now = Platform::getVirtualMilliseconds();
      // The difference is unsigned, so it stays right when the clock wraps. The whole elapsed time
      // is handed on, so a slow frame makes the lights take a longer step and not fall behind.
      if (now - lastLightUpdateTime > U32(smLightUpdatePeriod))
      {
         updateAllLights(now - lastLightUpdateTime);
         lastLightUpdateTime = now;
      }
   }

   S32 traversalStart = mZoneRefHead ? S32(mZoneRefHead->zone) : -1;
   U32 renderedZones = 0;
   // Standing in several zones, the instance starts from the first one that is rendered, and the
   // traversal is told whether more than one is. If none is, the start falls back to scene zone 0.
   if (mNumCurrZones > 1)
   {
      traversalStart = -1;
      for (SceneObjectRef* ref = mZoneRefHead; ref; ref = ref->nextInObj)
         if (ref->zone < state->getNumZones() && state->getZoneState(ref->zone).render)
         {
            if (traversalStart == -1)
               traversalStart = S32(ref->zone);
            renderedZones++;
         }
   }
   // Visibility is worked out on level 0 even if another level is drawn, because the scene's zones
   // were registered from it.
   const bool outside = getDetailLevel(0)->traverseForState(
      state, traversalStart < 0 ? 0 : U32(traversalStart), S32(baseZone), mZoneRangeStart, mRenderObjToWorld,
      getInvertibleScale(), modifyBaseZone, renderedZones > 1, state->isFlipCull());

   InteriorRenderImage* image = new InteriorRenderImage;
   image->obj = this;
   image->isTranslucent = false;
   image->sortType = SceneRenderImage::SortNormal;
   // Equal for all instances of a file, which lets the sorting put them side by side.
   image->textureSortKey = fileNameHash;
   image->detailLevel = detailLevel;
   image->baseZone = baseZone;
   state->insertRenderImage(image);
   queueSubObjectImages(state, detailLevel, modifyBaseZone);
   return outside;
}

//------------------------------------------------------------------------------
// Script

ConsoleFunctionGroupBegin(Interiors, "Functions of the interiors.");

// Casts a ray straight down and judges by the interior surface it meets. The argument count
// includes the function's name, so one string of three numbers makes 2 and three numbers make 4. A
// count of 3 passes the registered range and is turned away here. Numbers missing from the string
// stay 0.
ConsoleFunction(isPointInside, bool, 2, 4, "(Point3F pos) or (float x, float y, float z)")
{
   Point3F p(0.0f, 0.0f, 0.0f);
   if (argc == 2)
      std::sscanf(argv[1], "%g %g %g", &p.x, &p.y, &p.z);
   else if (argc == 4)
      p = Point3F(Str::toFloat(argv[1]), Str::toFloat(argv[2]), Str::toFloat(argv[3]));
   else
   {
      Con::errorf("cIsPointInside: invalid parameters");
      return false;
   }
   RayInfo info;
   // Looks 2000 units down among interiors in the client's container. With none below, the point
   // is not inside.
   if (!gClientContainer.castRay(p, p - Point3F(0.0f, 0.0f, 2000.0f), InteriorObjectType, &info))
      return false;
   if (info.face == U32(-1))
   {
      Con::errorf("cIsPointInside: failed to find hit face on interior");
      return false;
   }
   InteriorInstance* interior = dynamic_cast<InteriorInstance*>(info.object);
   if (!interior || !interior->getNumDetailLevels())
   {
      Con::errorf("cIsPointInside: invalid interior on collision");
      return false;
   }
   // The face number was produced by castRay on level 0, so it is looked up there.
   const Interior* level = interior->getDetailLevel(0);
   if (info.face >= level->surfaces.size())
      return false;
   // Inside means that bit 0x10 is clear in the flags of the surface that was hit.
   return (level->surfaces[info.face].surfaceFlags & 0x10) == 0;
}

ConsoleFunctionGroupEnd(Interiors);

// Compares without case, and a word other than "On" turns the alarm off. Ghosts are refused
// because their state comes from the server's updates.
ConsoleMethod(InteriorInstance, setAlarmMode, void, 3, 3, "(string mode) Mode is 'On' or 'Off'")
{
   if (object->isGhost())
   {
      Con::errorf("%s", ClientObjectError);
      return;
   }
   object->setAlarmMode(!Str::compareNoCase(argv[2], "On"));
}

// Runs on the server's object, from which the light's state reaches the clients as a flag of its
// group in the next update.
ConsoleMethod(InteriorInstance, activateLight, void, 3, 3, "(string lightName)")
{
   if (object->isGhost())
   {
      Con::errorf("%s", ClientObjectError);
      return;
   }
   object->activateLight(argv[2]);
}

ConsoleMethod(InteriorInstance, deactivateLight, void, 3, 3, "(string lightName)")
{
   if (object->isGhost())
   {
      Con::errorf("%s", ClientObjectError);
      return;
   }
   object->deactivateLight(argv[2]);
}

ConsoleMethod(InteriorInstance, echoTriggerableLights, void, 2, 2,
              "List lights usable with activateLight()/deactivateLight().")
{
   if (object->isGhost())
   {
      Con::errorf("%s", ClientObjectError);
      return;
   }
   object->echoTriggerableLights();
}

ConsoleMethod(InteriorInstance, setSkinBase, void, 3, 3, "(string basename)")
{
   if (object->isGhost())
   {
      Con::errorf("%s", ClientObjectError);
      return;
   }
   object->setSkinBase(argv[2]);
}

ConsoleMethod(InteriorInstance, getNumDetailLevels, S32, 2, 2, "")
{
   return S32(object->getNumDetailLevels());
}

// Forces the detail level of what is drawn, and that is the ghost. Called on a ghost it acts
// directly, called on a server object it finds the ghost in the same process. Nothing is sent, so
// clients elsewhere are unaffected.
ConsoleMethod(InteriorInstance, setDetailLevel, void, 3, 3, "(int level)")
{
   const S32 level = Str::toInt(argv[2]);
   if (object->isGhost())
   {
      object->setForcedDetailLevel(level);
      return;
   }
   // The server object reaches its ghost through the local connections of this process.
   NetConnection* toClient = nullptr;
   NetConnection* toServer = nullptr;
   // A local game has two connection objects, one for each direction. Both are needed: the first
   // to learn the object's ghost index, the second to turn that index into the client's object.
   for (NetConnection* c = NetConnection::getConnectionList(); c; c = c->getNext())
      if (c->isConnectionToServer() && c->isLocalConnection())
         toServer = c;
      else if (!c->isConnectionToServer() && c->isLocalConnection())
         toClient = c;
   if (!toClient || !toServer)
      return;
   // An index of -1 means that the object has no ghost on that connection, so there is nothing to
   // force.
   const S32 index = toClient->getGhostIndex(object);
   if (index == -1)
      return;
   if (InteriorInstance* ghost = dynamic_cast<InteriorInstance*>(toServer->resolveGhost(index)))
      ghost->setForcedDetailLevel(level);
}
