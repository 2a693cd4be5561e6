// The objects an interior file describes for its mission: game entities, and moving doors with
// their path, markers and triggers, made by the placed interior's "magicButton".
//
// The file names classes and fields. An entity may be of any scene object class; the class is
// looked up before anything is made, so no object of another class is ever built for a file. A
// door is registered before anything of it is made, so a door that fails leaves nothing behind.
// A door's path stays unnumbered until the mission's load numbers every path.
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "core/stringTable.h"
#include "game/gameBase.h"
#include "game/pathedInterior.h"
#include "game/trigger.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "interior/interiorResObjects.h"
#include "sim/simPath.h"

namespace
{
   bool isPlainName(const char* name)
   {
      if (!name || !name[0] || std::strlen(name) > 64)
         return false;
      for (const char* c = name; *c; c++)
         if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
      return true;
   }

   /// A new object of the named class when it is a scene object class; null for any other name.
   SceneObject* makeSceneObject(const char* className)
   {
      AbstractClassRep* rep = isPlainName(className) ? AbstractClassRep::findClassRep(className) : nullptr;
      if (!rep || !rep->isClass(SceneObject::getStaticClassRep()))
         return nullptr;
      ConsoleObject* made = rep->create();
      SceneObject* object = dynamic_cast<SceneObject*>(made);
      if (!object)
         delete made;
      return object;
   }

   /// Sets the dictionary's entries as fields, declared ones writable only meanwhile.
   void setFields(SimObject* object, const InteriorDictionary& dictionary)
   {
      object->setModStaticFields(true);
      for (const InteriorDictionary::Entry& entry : dictionary.entries)
         object->setDataField(gStringTable->insert(entry.key ? entry.key : ""), nullptr,
                              entry.value ? entry.value : "");
      object->setModStaticFields(false);
   }

   /// A point of the file in the world: scaled by the instance, then placed by its transform.
   Point3F placePoint(const InteriorInstance* instance, const Point3F& q)
   {
      Point3F p = q * instance->getScale();
      instance->getTransform().mulP(p);
      return p;
   }

   MatrixF placedAt(const Point3F& position)
   {
      MatrixF m(true);
      m.setPosition(position);
      return m;
   }

   void addToGroup(SimGroup* group, SimObject* object)
   {
      if (group)
         group->addObject(object);
   }

   void makeEntity(InteriorInstance* instance, const InteriorGameEntRecord& record)
   {
      const char* className = record.gameClass ? record.gameClass : "";
      SceneObject* entity = makeSceneObject(className);
      if (!entity)
      {
         Con::errorf("Invalid game class for entity: %s", className);
         return;
      }
      const char* dataBlock = record.dataBlock ? record.dataBlock : "";
      if (dynamic_cast<GameBase*>(entity))
         entity->setDataField(gStringTable->insert("dataBlock"), nullptr, dataBlock);
      setFields(entity, record.dictionary);
      entity->setTransform(placedAt(placePoint(instance, record.position)));
      if (!entity->registerObject())
      {
         Con::errorf("Failed to register entity: %s: %s", className, dataBlock);
         delete entity;
         return;
      }
      Con::errorf("Created entity: %s: %s", className, dataBlock);
      addToGroup(instance->getGroup(), entity);
   }

   void makeTrigger(InteriorInstance* instance, const InteriorTriggerRecord& record, SimGroup* group)
   {
      Trigger* trigger = new Trigger;
      // The file's volume, in the instance's space like the trigger itself.
      trigger->setTriggerPolyhedron(record.polyhedron);
      trigger->setDataField(gStringTable->insert("dataBlock"), nullptr, record.dataBlock ? record.dataBlock : "");
      setFields(trigger, record.dictionary);
      trigger->setScale(instance->getScale());
      MatrixF m = instance->getTransform();
      Point3F offset = record.offset * instance->getScale();
      instance->getTransform().mulV(offset);
      m.setPosition(m.getPosition() + offset);
      trigger->setTransform(m);
      if (!trigger->registerObject())
      {
         delete trigger;
         return;
      }
      group->addObject(trigger);
      trigger->assignName(record.name);
   }

   void makeDoor(InteriorInstance* instance, InteriorResource* file, const InteriorPathRecord& record)
   {
      PathedInterior* door = new PathedInterior;
      door->recordName = record.name ? record.name : gStringTable->insert("");
      door->recordWord = record.reservedWord;
      door->pathOffset = record.offset;
      door->setInteriorResource(instance->getInteriorFile(), S32(record.interiorIndex));
      door->setDataField(gStringTable->insert("dataBlock"), nullptr, record.dataBlock ? record.dataBlock : "");
      setFields(door, record.dictionary);
      // The door's base: the instance's placement moved back by its world-space offset point.
      MatrixF base = instance->getTransform();
      base.setPosition(base.getPosition() - (placePoint(instance, record.offset) - instance->getPosition()));
      door->setBase(base, instance->getScale());
      if (!door->registerObject())
      {
         Con::warnf("Warning, could not register door. Door skipped!");
         delete door;
         return;
      }

      char groupName[300];
      std::snprintf(groupName, sizeof(groupName), "%s_g", record.name ? record.name : "");
      SimGroup* group = new SimGroup;
      group->registerObject();
      addToGroup(instance->getGroup(), group);
      group->assignName(groupName);
      Path* path = new Path;
      path->registerObject();
      group->addObject(path);
      for (U32 i = 0; i < record.waypoints.size(); i++)
      {
         const InteriorPathRecord::Waypoint& point = record.waypoints[i];
         Marker* marker = new Marker;
         marker->mSeqNum = S32(i);
         marker->mMSToNext = S32(point.msToNext);
         marker->mSmoothingType = S32(point.smoothingType);
         marker->registerObject();
         path->addObject(marker);
         marker->setTransform(placedAt(placePoint(instance, point.pos)));
      }
      for (U32 index : record.triggerIndices)
         if (index < file->getNumTriggers())
            makeTrigger(instance, *file->getTrigger(index), group);
      group->addObject(door);
      door->assignName(record.name ? record.name : "");
   }
}

ConsoleMethod(InteriorInstance, magicButton, void, 2, 2, "adds children to the mission")
{
   if (object->isGhost())
   {
      Con::errorf("InteriorInstance: client objects may not receive console commands. Ignored");
      return;
   }
   InteriorResource* file = object->getResource();
   if (!file)
      return;
   // Every press makes every child again.
   for (U32 i = 0; i < file->getNumGameEntities(); i++)
      makeEntity(object, *file->getGameEntity(i));
   for (U32 i = 0; i < file->getNumPaths(); i++)
      makeDoor(object, file, *file->getPath(i));
}
