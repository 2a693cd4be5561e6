// The script namespaces of every class in this program, the engine's and the tests' own: each
// derives from its parent class's, so methods reach every class they were written for. A test
// class named like an engine class takes that name's namespace, and one of the two loses its parent.
#include <gtest/gtest.h>

#include <string>

#include "console/core/consoleObject.h"
#include "console/core/namespace.h"

TEST(ClassNamespaces, EachClassDerivesFromItsParentClassInScript)
{
   std::string wrong;
   U32 checked = 0;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      AbstractClassRep* parent = rep->getParentClass();
      Namespace* space = rep->getNameSpace();
      if (!parent || !space || !parent->getNameSpace())
         continue;
      checked++;
      // Package layers share the class's name; the parent link sits below the last of them.
      Namespace* walk = space;
      while (walk->getParent() && walk->getParent()->getName() == space->getName())
         walk = walk->getParent();
      if (walk->getParent() != parent->getNameSpace())
         wrong += std::string(rep->getClassName()) + " derives from " +
                  (walk->getParent() ? walk->getParent()->getName() : "nothing") + ", not " + parent->getClassName() +
                  "\n";
   }
   EXPECT_GT(checked, 100u);
   EXPECT_EQ(wrong, "");
}
