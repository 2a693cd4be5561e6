// Self-documentation: prints the script interface as pseudo source declarations, one console line per
// output line, for a documentation tool that reads the console log.
#include "console/core/console.h"

#include "console/core/consoleObject.h"
#include "console/core/consoleTypes.h"
#include "console/core/namespace.h"
#include "platform/platformString.h"

namespace
{
   // Group markers alternately open and close a group, across namespaces and calls.
   bool gGroupOpen = false;

   // Two null names select the global namespace, which is how dumpConsoleFunctions calls it. Each
   // header needs one printClassFooter after it, since that prints the closing brace for both
   // forms.
   void printClassHeader(const char* className, const char* superClassName, bool stub)
   {
      if (stub)
      {
         Con::printf("/// Stub class");
         Con::printf("/// ");
         Con::printf("/// @note This is a stub class to ensure a proper class hierarchy. No ");
         Con::printf("///       information was available for this class.");
      }
      // Returns before the "public:" line, as a namespace body has no access sections. Past this
      // point at least one name is set, so the branch without a superclass can print className
      // unchecked.
      if (!className && !superClassName)
      {
         Con::printf("namespace Global {");
         return;
      }
      if (superClassName)
         Con::printf("class  %s : public %s {", className ? className : "", superClassName);
      else
         Con::printf("class  %s {", className);
      Con::printf("  public:");
   }

   void printClassFooter()
   {
      Con::printf("};");
      Con::printf("%s", "");
   }

   void printFunction(bool isVirtual, const char* returnType, const char* name, const char* args, const char* doc)
   {
      // The doc is what splitUsage left after the argument list. A usage of "(a, b);" leaves ";",
      // which says nothing, so no doc comment is printed for it.
      if (doc && doc[0] && doc[0] != ';')
         Con::printf("   /*! %s */", doc);
      Con::printf("   %s%s %s(%s) {}", isVirtual ? "virtual " : "", returnType, name, args);
   }

   // Leaves the group open in the printed text: the "@{" here needs the "@}" of a later
   // printGroupEnd.
   void printGroupStart(const char* name, const char* doc)
   {
      Con::printf("%s", "");
      Con::printf("   /*! @name %s", name ? name : "");
      if (doc)
      {
         Con::printf("   ");
         Con::printf("   %s", doc);
      }
      Con::printf("   @{ */");
   }

   void printGroupEnd()
   {
      Con::printf("   /// @}");
      Con::printf("%s", "");
   }

   // For a deprecated member the word "deprecated" takes the place of the type, so typeName is
   // ignored and may be empty.
   void printClassMember(bool deprecated, const char* typeName, const char* name, const char* doc)
   {
      Con::printf("   /*!");
      if (doc)
      {
         Con::printf("   %s", doc);
         Con::printf("   ");
      }
      if (deprecated)
         Con::printf("   @deprecated This member is deprecated, which means that its value is always undefined.");
      Con::printf("    */");
      Con::printf("   %s %s;", deprecated ? "deprecated" : typeName, name);
   }

   // Script functions declare no result type, so they show as "Script". A kind not listed gives an
   // empty text, never null.
   const char* kindName(S32 kind)
   {
      switch (kind)
      {
         case Namespace::Entry::ScriptFunctionType: return "Script";
         case Namespace::Entry::StringCallbackType: return "string";
         case Namespace::Entry::IntCallbackType: return "int";
         case Namespace::Entry::FloatCallbackType: return "float";
         case Namespace::Entry::VoidCallbackType: return "void";
         case Namespace::Entry::BoolCallbackType: return "bool";
      }
      return "";
   }

   /// Splits a usage text into the argument list and the doc that follows it.
   void splitUsage(const char* usage, const char* functionName, char* args, U32 argsSize, const char** doc)
   {
      // These are the results for every early return below: no arguments, and the whole usage as
      // doc.
      args[0] = 0;
      *doc = usage;
      const char* open = Str::findChar(usage, '(');
      const char* close = open ? Str::findChar(open, ')') : nullptr;
      if (!open || !close)
         return;

      // A parenthesis counts as the argument list only when it opens the text or follows a dot or
      // the function's name. For getSize, "obj.getSize(bool full) Gives it" yields "bool full",
      // while "Returns the size (in bytes)" stays all doc.
      bool takeArgs = usage[0] == '(';
      if (!takeArgs)
      {
         const char* dot = Str::findChar(usage, '.');
         const char* name = Str::findSubstring(usage, functionName);
         takeArgs = (dot && dot < open) || (name && name < open);
      }
      if (!takeArgs)
         return;

      // "(a, b) adds" has its parentheses at 0 and 5, so 4 bytes are copied and the doc is "
      // adds". A longer list is cut to leave room for the terminator; the doc still starts after
      // the real parenthesis.
      U32 length = getMin(U32(close - open - 1), argsSize - 1);
      Memory::copy(args, open + 1, length);
      args[length] = 0;
      *doc = close + 1;
   }

   void printNamespaceEntries(Namespace* ns)
   {
      for (Namespace::Entry* e = ns->mEntryList; e; e = e->mNext)
      {
         // A marker is not checked for being a begin or an end: its turn decides, so markers must
         // come in pairs. The name and doc of a closing one are not printed.
         if (e->mType == Namespace::Entry::GroupMarker)
         {
            if (gGroupOpen)
               printGroupEnd();
            else
               printGroupStart(e->mGroupName, e->mUsage);
            gGroupOpen = !gGroupOpen;
            continue;
         }
         char args[1024];
         const char* doc;
         // `doc` points into the usage text or the empty literal, not into `args`, so only the
         // argument list needs a buffer.
         splitUsage(e->mUsage ? e->mUsage : "", e->mFunctionName, args, sizeof(args), &doc);
         printFunction(true, kindName(e->mType), e->mFunctionName, args, doc);
      }
   }

   void printClassFields(AbstractClassRep* rep)
   {
      for (const AbstractClassRep::Field& f : rep->getFieldList())
      {
         // Group and deprecated entries share the field list and are told apart by reserved type
         // values, so these are tested before the value is looked up as a console type.
         if (f.type == AbstractClassRep::StartGroupFieldType)
            printGroupStart(f.pGroupname, f.pFieldDocs);
         else if (f.type == AbstractClassRep::EndGroupFieldType)
            printGroupEnd();
         else if (f.type == AbstractClassRep::DeprecatedFieldType)
            printClassMember(true, "", f.pFieldname, f.pFieldDocs);
         else
         {
            ConsoleBaseType* type = ConsoleBaseType::getType(f.type);
            printClassMember(false, type ? type->getTypeClassName() : "<unknown>", f.pFieldname, f.pFieldDocs);
         }
      }
   }
}

ConsoleFunctionGroupBegin(ConsoleDoc, "Console self-documentation functions. These print pseudo source "
                                      "declarations for an automatic documentation tool.");

// Both limits are 1 because argc counts the function's own name: the call takes no arguments.
ConsoleFunction(dumpConsoleClasses, void, 1, 1, "() dumps all declared console classes to the console.")
{
   Namespace::invalidateLookupTables();

   // Every namespace after its ancestors; package layers are not listed.
   Vector<Namespace*> ordered;
   Vector<Namespace*> chain;
   for (Namespace* walk = Namespace::getFirst(); walk; walk = walk->mNext)
   {
      chain.clear();
      // Climbing can stop at the first listed ancestor because its own ancestors were listed with
      // it. Package layers are left out of the chain, but the climb goes on through them.
      for (Namespace* up = walk; up && !ordered.contains(up); up = up->mParent)
         if (!up->mPackage)
            chain.push_back(up);
      // The chain runs from child to root, so it is added backwards: C, B, A becomes A, B, C.
      // Testing before the decrement keeps the unsigned index valid for an empty chain.
      for (U32 i = chain.size(); i-- > 0;)
         if (!ordered.contains(chain[i]))
            ordered.push_back(chain[i]);
   }

   for (Namespace* ns : ordered)
   {
      // With no name and no named parent, printClassHeader would print the global namespace's
      // header here.
      if (!ns->mName)
         continue;
      const char* parentName = ns->mParent ? ns->mParent->mName : nullptr;
      if (ns->mEntryList || ns->mClassRep)
      {
         printClassHeader(ns->mName, parentName, false);
         printNamespaceEntries(ns);
         if (ns->mClassRep)
            printClassFields(ns->mClassRep);
         printClassFooter();
      }
      else if (ns->mParent)
      {
         // An empty namespace with a parent still gets a declaration, so that classes naming it as
         // their base find one. With neither content nor parent it is left out.
         printClassHeader(ns->mName, parentName, true);
         printClassFooter();
      }
   }
}

ConsoleFunction(dumpConsoleFunctions, void, 1, 1, "() dumps all declared console functions to the console.")
{
   printClassHeader(nullptr, nullptr, false);
   // Entries of the global namespace's parents go into the same "Global" block, without headers of
   // their own.
   for (Namespace* ns = Namespace::global(); ns; ns = ns->mParent)
      printNamespaceEntries(ns);
   printClassFooter();
}

ConsoleFunctionGroupEnd(ConsoleDoc);
