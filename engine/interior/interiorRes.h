// InteriorResource: a ".dif" file, its detail levels, sub-object interiors and records.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"

class GBitmap;
class ForceField;
class Interior;
class InteriorTriggerRecord;
class InteriorPathRecord;
class InteriorSpecNodeRecord;
class InteriorGameEntRecord;
class Stream;

class InteriorResource : public ResourceInstance
{
public:
   static constexpr U32 FileVersion = 44;

   InteriorResource() = default;
   ~InteriorResource() override;

   /// Reads a whole file; false with a console error for a refused version, a damaged part or an
   /// index out of its table.
   bool read(Stream& stream);
   /// Writes the file: the detail levels at the newest stream version, the vehicle block of
   /// detail level 0, no preview.
   bool write(Stream& stream) const;

   U32 getNumDetailLevels() const { return detailLevels.size(); }
   Interior* getDetailLevel(U32 i) const { return detailLevels[i]; }
   U32 getNumSubObjects() const { return subObjects.size(); }
   Interior* getSubObject(U32 i) const { return subObjects[i]; }
   U32 getNumTriggers() const { return triggers.size(); }
   InteriorTriggerRecord* getTrigger(U32 i) const { return triggers[i]; }
   U32 getNumPaths() const { return pathRecords.size(); }
   InteriorPathRecord* getPath(U32 i) const { return pathRecords[i]; }
   U32 getNumForceFields() const { return forceFields.size(); }
   ForceField* getForceField(U32 i) const { return forceFields[i]; }
   U32 getNumSpecNodes() const { return specNodes.size(); }
   InteriorSpecNodeRecord* getSpecNode(U32 i) const { return specNodes[i]; }
   U32 getNumGameEntities() const { return gameEnts.size(); }
   InteriorGameEntRecord* getGameEntity(U32 i) const { return gameEnts[i]; }
   GBitmap* getPreviewBitmap() const { return previewBitmap; }

   Vector<Interior*> detailLevels;
   Vector<Interior*> subObjects;
   Vector<InteriorTriggerRecord*> triggers;
   Vector<InteriorPathRecord*> pathRecords;
   Vector<ForceField*> forceFields;
   Vector<InteriorSpecNodeRecord*> specNodes;
   Vector<InteriorGameEntRecord*> gameEnts;
   GBitmap* previewBitmap = nullptr;
};

/// The ".dif" factory: a resource, or null when the file is refused.
ResourceInstance* createInteriorResource(Stream* stream);
/// Registers the factory with the resource manager.
void installInteriorResource();
