// Test objects of any scene object class that enter their container and scene graph when registered.
#pragma once

#include "sim/sceneObject.h"

/// An object of a scene object class that enters its container (and scene graph) when registered
/// and leaves them when removed.
template <class Base> class InScene : public Base
{
public:
   bool onAdd() override
   {
      if (!Base::onAdd())
         return false;
      this->addToScene();
      return true;
   }
   void onRemove() override
   {
      this->removeFromScene();
      Base::onRemove();
   }
};

/// The same as a ghost of the client's world: the client container and scene graph.
template <class Base> class InClientScene : public InScene<Base>
{
public:
   InClientScene() { this->mNetFlags |= NetObject::IsGhost; }
};
