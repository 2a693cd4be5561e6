// Silhouettes of shapes with what they carry: the first mounted object draws into its carrier's
// shadow. Image slots and vehicle wheels join once those objects exist.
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
