// Scene lighting: the static light of a mission's interiors and terrain, computed on the client
// in slices driven by sim events (so the program keeps drawing and a progress bar moves), and kept
// in a light-map cache file in the user's cache folder so that later loads read it instead.
#pragma once

#include "console/objects/simBase.h"
#include "core/tVector.h"
#include "lighting/scenePersist.h"
#include "sceneGraph/lightInfo.h"

class InteriorInstance;
class SceneObject;
class ShadowVolumeBSP;
class TerrainBlock;

/// What scene lighting needs of the libraries above it; each does nothing until installed.
struct SceneRelightHooks
{
   /// The client's connection to the server when it is a game connection: the group the running
   /// relight joins, so that it goes with the connection. Null without one.
   SimGroup* (*getGameConnection)() = nullptr;
   /// The mission CRC the server sent to that connection.
   U32 (*getMissionCRC)() = nullptr;
   /// Repaints the canvas after each step so that messages and progress show; headless, nothing.
   void (*repaint)() = nullptr;
   /// Whether an object is a static shape whose collision polygons shade the terrain.
   bool (*isStaticShape)(SceneObject* object) = nullptr;
};

class SceneLighting : public SimObject
{
   typedef SimObject Parent;

public:
   /// lightScene's flags.
   enum Flags : U32
   {
      ForceAlways = 1,   ///< relight even when the cache cannot be written
      ForceWritable = 2, ///< relight only when the cache can be written, never load it
      LoadOnly = 4,      ///< take the cache or nothing
   };
   /// A slice of the pack phase ends once this much time has passed (ms).
   static constexpr U32 SliceMs = 499;

   /// The per-object worker of a relight.
   class ObjectProxy
   {
   public:
      explicit ObjectProxy(SceneObject* object);
      virtual ~ObjectProxy();
      ObjectProxy(const ObjectProxy&) = delete;
      ObjectProxy& operator=(const ObjectProxy&) = delete;

      virtual bool loadObjectResources() { return true; }
      virtual void prepare() {}
      virtual bool acceptLight(LightInfo*) { return false; }
      virtual void applyLight(LightInfo*) {}
      virtual void endLighting(bool) {}
      /// What identifies the object's resources and placement; 0 when it cannot be computed.
      virtual U32 computeValidation() = 0;
      virtual bool readFromChunk(PersistInfo::PersistChunk* chunk);
      virtual bool writeToChunk(PersistInfo::PersistChunk* chunk);

      SceneObject* getObject() const { return object; }
      U32 validation = 0;

   protected:
      SceneObject* object; ///< null once the object is deleted
   };

   class InteriorProxy;
   class TerrainProxy;

   SceneLighting();
   ~SceneLighting() override;

   /// Starts a relight; true when a stepped relight is running. False when it ended at once
   /// (loaded from the cache, nothing to light, no usable cache name), the callback having been
   /// called; false also when no process could start, without calling it.
   static bool lightScene(const char* callback, U32 flags);
   static bool isLighting();
   static SceneLighting* getCurrent();
   static void setHooks(const SceneRelightHooks* hooks);
   static const SceneRelightHooks& getHooks();
   /// Binds "$pref::sceneLighting::..." and the progress variables.
   static void initPersistFields();

   /// The cache file of a mission and cache value, beside the mission file (which need not exist).
   static void makeCacheFileName(const char* missionFile, U32 cacheValue, bool raw, char* buffer, U32 size);
   /// Whether a file name (without folder) has the form of a cache file.
   static bool isCacheFileName(const char* name);

   /// Of the relight's objects, the mission and the lights, whatever their order.
   U32 computeCacheValue();
   /// What identifies a light's part in the light maps.
   static U32 lightValue(const LightInfo& light);
   bool loadPersistInfo(const char* fileName);
   bool savePersistInfo(const char* fileName);
   void purgeCacheFiles();

   //--- stages -----------------------------------------------------------------------------------
   void startLighting();
   void light();
   void startPackLighting();
   void beginObject(U32 object);
   void endObject(U32 object);
   void lightObjectSlice(U32 light, U32 object);
   void startEngineLighting();
   void engineLightStep(U32 light);
   void engineLightDone(U32 light);
   void engineLightObject(U32 light, U32 object);

   const Vector<ObjectProxy*>& getObjectList() const { return objectList; }
   const Vector<LightInfo*>& getLights() const { return lightPointers; }
   const char* getCacheFileName() const { return cacheFileName; }
   /// The interior mode ("pref::Interior::VertexLighting") captured when this relight began.
   bool getVertexLightingMode() const { return vertexLightingMode; }

private:
   bool Light(U32 flags);
   void finishLighting(bool reloadTextures);
   void postStage(U32 stage, U32 light = 0, U32 object = 0);
   void repaint();
   void setEngineProgress(U32 light, U32 object);
   void setPackProgress(U32 light, U32 object);
   void printObjectLine(const char* indent, U32 index);

   U32 objectStartTime = 0;
   U32 startTime = 0;
   Vector<ObjectProxy*> proxies;
   Vector<ObjectProxy*> objectList;
   /// Copies of the lights taken when lighting starts, so that no owner deleted in between is read.
   Vector<LightInfo> lights;
   Vector<LightInfo*> lightPointers;
   char cacheFileName[1024] = {};
   StringTableEntry callback = nullptr;
   U32 missionValue = 0xFFFFFFFF;
   bool vertexLightingMode = false;
};
