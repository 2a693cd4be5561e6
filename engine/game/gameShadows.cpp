// Silhouettes of shapes with what they carry: the images in their slots (the weapon in a player's
// hand) and the first mounted object draw into the carrier's shadow. Vehicle wheels join from the
// vehicles library.
#include "game/gameShadows.h"

#include <algorithm>

#include "game/shapeBase.h"
#include "lighting/shadow.h"
#include "lighting/vgObjectShadows.h"
#include "ts/tsShapeInstance.h"

namespace
{
   void drawCarriedParts(SceneObject* object, Shadow* shadow, F32 distance, const Point3F& centre)
   {
      ShapeBase* shape = dynamic_cast<ShapeBase*>(object);
      if (!shape)
         return;
      // Images sit at their mounts at their own size, whatever the carrier's scale; their detail is
      // chosen as the carrier's is, so that what the carrier's silhouette shows they show too.
      const Point3F& carrierScale = shape->getScale();
      const F32 carrierLargest = std::max(carrierScale.x, std::max(carrierScale.y, carrierScale.z));
      for (U32 slot = 0; slot < ShapeBase::MaxMountedImages; slot++)
      {
         const ShapeBase::MountedImage* image = shape->getImageStruct(slot);
         if (!image->dataBlock || !image->shapeInstance)
            continue;
         MatrixF at;
         shape->getRenderImageTransform(slot, &at);
         Shadow::pickShapeDetail(image->shapeInstance, distance, carrierLargest, -1);
         shadow->drawShapeIntoMask(image->shapeInstance, at, centre, Point3F(1.0f, 1.0f, 1.0f));
      }
      ShapeBase* mounted = shape->getMountedObject(0);
      TSShapeInstance* instance = mounted ? mounted->getShapeInstance() : nullptr;
      if (!instance)
         return;
      const Point3F& scale = mounted->getScale();
      Shadow::pickShapeDetail(instance, distance, std::max(scale.x, std::max(scale.y, scale.z)), -1);
      shadow->drawShapeIntoMask(instance, mounted->getRenderTransform(), centre, scale);
   }
}

void installGameShadows()
{
   ObjectShadowHooks hooks;
   hooks.drawCarriedParts = drawCarriedParts;
   vgObjectShadows::setHooks(&hooks);
}

void removeGameShadows()
{
   vgObjectShadows::setHooks(nullptr);
}
