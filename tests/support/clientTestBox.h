// Objects of the client's world for tests and benchmarks: any scene object class as a ghost in the client container and scene graph, and a box drawn face by face.
#pragma once

#include "console/objects/simSet.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"
#include "support/inScene.h"

/// Subclasses add what they queue, draw or collect; this places the box in the client's world.
class ClientTestBox : public InClientScene<SceneObject>
{
public:
   ClientTestBox() { mTypeMask = StaticObjectType; }
   void setBox(const Box3F& box) { mObjBox = box; }

   /// A registered box of class T in the root group at the identity transform, or null.
   template <class T> static T* make(const Box3F& box)
   {
      T* object = new T;
      object->setBox(box);
      object->setTransform(MatrixF(true));
      if (!object->registerObject())
      {
         delete object;
         return nullptr;
      }
      Sim::getRootGroup()->addObject(object);
      return object;
   }

   /// The six faces of a world box, four corners each wound alike: -y, +y, -x, +x, +z, -z.
   struct Face
   {
      Point3F corners[4];
   };
   static void getFaces(const Box3F& box, Face faces[6])
   {
      const Point3F& lo = box.min;
      const Point3F& hi = box.max;
      const Face all[6] = {
         { { { lo.x, lo.y, lo.z }, { hi.x, lo.y, lo.z }, { hi.x, lo.y, hi.z }, { lo.x, lo.y, hi.z } } },
         { { { lo.x, hi.y, lo.z }, { lo.x, hi.y, hi.z }, { hi.x, hi.y, hi.z }, { hi.x, hi.y, lo.z } } },
         { { { lo.x, lo.y, lo.z }, { lo.x, lo.y, hi.z }, { lo.x, hi.y, hi.z }, { lo.x, hi.y, lo.z } } },
         { { { hi.x, lo.y, lo.z }, { hi.x, hi.y, lo.z }, { hi.x, hi.y, hi.z }, { hi.x, lo.y, hi.z } } },
         { { { lo.x, lo.y, hi.z }, { hi.x, lo.y, hi.z }, { hi.x, hi.y, hi.z }, { lo.x, hi.y, hi.z } } },
         { { { lo.x, lo.y, lo.z }, { lo.x, hi.y, lo.z }, { hi.x, hi.y, lo.z }, { hi.x, lo.y, lo.z } } },
      };
      for (U32 i = 0; i < 6; i++)
         faces[i] = all[i];
   }

   /// Queues one opaque image when the state shows the box; true when it did.
   bool queueOpaqueImage(SceneState* state, U32 stateKey)
   {
      mLastStateKey = stateKey;
      if (!state->isObjectRendered(this))
         return false;
      SceneRenderImage* image = new SceneRenderImage;
      image->obj = this;
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
      return true;
   }
};
