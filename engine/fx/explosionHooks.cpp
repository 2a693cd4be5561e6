/*
 * Turns the shape layer's requests for effects into registered explosions, splashes and debris.
 * The functions in the unnamed namespace are reachable from outside only as pointers, which the
 * fill and install functions at the end hand over and the clear and remove functions take back.
 * Each effect function first checks by dynamic_cast that the generic datablock is of the kind it
 * needs. It then creates the object, and deletes it again if registration fails.
 */
#include "fx/explosionHooks.h"

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "fx/debris.h"
#include "fx/effectDataRef.h"
#include "fx/explosion.h"
#include "fx/splash.h"
#include "game/gameFunctions.h"
#include "game/shapeBase.h"
#include "math/mathUtils.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShapeInstance.h"

namespace
{
   /// An explosion of `data` registered at `transform`; false when the datablock is no explosion
   /// or registration failed.
   bool startExplosion(GameBaseData* data, const MatrixF& transform, const Point3F& position, const Point3F& normal)
   {
      // The callers' "couldn't register explosion" line reports it.
      ExplosionData* explosionData = dynamic_cast<ExplosionData*>(data);
      // The cast gives null both for a null datablock and for one of another kind, so one test
      // covers both.
      if (!explosionData)
         return false;
      Explosion* explosion = new Explosion;
      explosion->setDataBlock(explosionData);
      explosion->setTransform(transform);
      explosion->setInitialState(position, normal, 1.0f);
      if (explosion->registerObject())
         return true;
      // An object that failed to register is still owned here.
      delete explosion;
      return false;
   }

   bool makeProjectileExplosion(GameBaseData* data, const Point3F& position, const Point3F& normal, U32 collideType)
   {
      // The identity matrix carries only the position; the surface direction reaches the explosion
      // through the normal.
      MatrixF transform(true);
      transform.setPosition(position);
      if (!startExplosion(data, transform, position, normal))
         return false;
      (void)collideType;
      return true;
   }

   void makeExplosion(ShapeBase* shape, GameBaseData* data, const MatrixF& transform, const Point3F& center,
                      const Point3F& normal)
   {
      if (!startExplosion(data, transform, center, normal))
         Con::errorf("ShapeBase(%s)::explode: couldn't register explosion", EffectDataRef::nameOf(shape->getDataBlock()));
   }

   void makeSplash(GameBaseData* data, const MatrixF& transform, const Point3F& position)
   {
      SplashData* splashData = dynamic_cast<SplashData*>(data);
      if (!splashData)
      {
         // A null datablock is reported as id 0x0, one of the wrong kind by its own id.
         Con::errorf("Splash: Invalid packet, bad datablockId(splash): 0x%x", data ? S32(data->getId()) : 0);
         return;
      }
      Splash* splash = new Splash;
      splash->onNewDataBlock(splashData);
      splash->setTransform(transform);
      // A splash starts facing straight up, whatever the transform's rotation.
      splash->setInitialState(position, Point3F(0.0f, 0.0f, 1.0f), 1.0f);
      if (!splash->registerObject())
         delete splash;
   }

   bool isExplosionData(SimDataBlock* dataBlock)
   {
      // Null gives false, as dynamic_cast passes null through.
      return dynamic_cast<ExplosionData*>(dataBlock) != nullptr;
   }

   bool isDebrisData(SimDataBlock* dataBlock)
   {
      return dynamic_cast<DebrisData*>(dataBlock) != nullptr;
   }

   void makeDebris(ShapeBase* shape, const Point3F& center, const Point3F& direction)
   {
      ShapeBaseData* data = dynamic_cast<ShapeBaseData*>(shape->getDataBlock());
      if (!data || data->debrisShape.isNull())
         return;
      // A shape that names no debris kind gets a default one and keeps it; the root group owns it,
      // so that it goes with the object system.
      if (!dynamic_cast<DebrisData*>(data->debris))
      {
         DebrisData* fallback = new DebrisData;
         if (!fallback->registerObject())
         {
            // data->debris is still unchanged here, so the next call tries again to make the
            // default.
            delete fallback;
            return;
         }
         Sim::getRootGroup()->addObject(fallback);
         data->debris = fallback;
      }
      // The static cast holds because the field either passed the dynamic_cast above or was just
      // set to the fallback.
      DebrisData* debrisData = static_cast<DebrisData*>(data->debris);

      // One source instance serves all the parts, so it must outlive every debris piece that
      // counts on it.
      TSShapeInstance* source = new TSShapeInstance(data->debrisShape, true);
      Vector<TSPartInstance*> parts;
      TSPartInstance::breakShape(source, 0, parts, nullptr, nullptr, 0);
      for (TSPartInstance* part : parts)
      {
         Point3F velocity;
         // Each part gets its own direction, up to 50 degrees off the given one and anywhere
         // around it.
         MathUtils::randomDirectionInCone(velocity, direction, 0.0f, 50.0f, 0.0f, 360.0f);
         Debris* debris = new Debris;
         debris->setPartInstance(part);
         debris->init(center, velocity);
         debris->setDataBlock(debrisData);
         debris->setTransform(shape->getTransform());
         source->incDebrisRefCount();
         if (!debris->registerObject())
         {
            Con::warnf("Could not register debris for class: %s", EffectDataRef::nameOf(data));
            // Gives back the count taken just before registration, then cuts the part's link to
            // the source before the debris is deleted.
            source->decDebrisRefCount();
            part->sourceShape = nullptr;
            delete debris;
         }
      }
      // With five parts and two failures three counts remain and the source stays. With no parts,
      // or none registered, nothing holds it and it is deleted here.
      if (source->getDebrisRefCount() <= 0)
         delete source;
   }

   void ejectCasing(GameBaseData* casing, const MatrixF& transform, const Point3F& velocity)
   {
      DebrisData* debrisData = dynamic_cast<DebrisData*>(casing);
      if (!debrisData)
         return;
      Debris* debris = new Debris;
      debris->setDataBlock(debrisData);
      debris->setTransform(transform);
      if (!debris->registerObject())
      {
         delete debris;
         return;
      }
      // Reached only once the casing is registered; it starts at the transform's position.
      debris->init(transform.getPosition(), velocity);
   }

   void renderUnderwaterOverlay()
   {
      UnderwaterOverlay::render();
   }
}

// Sets just these seven members and leaves any others in the struct as they were. A hook added
// here needs its line in clearExplosionHooks too, or its pointer stays set after clearing.
void fillExplosionHooks(ShapeBaseHooks& hooks)
{
   hooks.makeProjectileExplosion = makeProjectileExplosion;
   hooks.makeSplash = makeSplash;
   hooks.isExplosionData = isExplosionData;
   hooks.isDebrisData = isDebrisData;
   hooks.makeExplosion = makeExplosion;
   hooks.makeDebris = makeDebris;
   hooks.ejectCasing = ejectCasing;
}

void clearExplosionHooks(ShapeBaseHooks& hooks)
{
   hooks.makeProjectileExplosion = nullptr;
   hooks.makeSplash = nullptr;
   hooks.isExplosionData = nullptr;
   hooks.isDebrisData = nullptr;
   hooks.makeExplosion = nullptr;
   hooks.makeDebris = nullptr;
   hooks.ejectCasing = nullptr;
}

void installUnderwaterOverlay()
{
   // Starts from the current hooks and changes one member, so the other render hooks survive the
   // call that sets them all.
   GameRenderHooks render = getGameRenderHooks();
   render.renderLavaOverlay = renderUnderwaterOverlay;
   setGameRenderHooks(&render);
}

void removeUnderwaterOverlay()
{
   GameRenderHooks render = getGameRenderHooks();
   render.renderLavaOverlay = nullptr;
   setGameRenderHooks(&render);
}
