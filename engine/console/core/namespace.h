// Namespaces: the function tables of the global scope, classes and packages, with cached lookups.
#pragma once

#include "console/core/console.h"
#include "core/tVector.h"

class AbstractClassRep;
class ScriptEvalState;

/// A table of script functions and native commands. A lookup sees the namespace's own entries
/// first, then its parents'. Packages splice themselves into these chains when activated.
/// Namespaces and entries are never freed.
class Namespace
{
public:
   class Entry
   {
   public:
      enum
      {
         GroupMarker = -3,
         InvalidFunctionType = -1,
         ScriptFunctionType = 0,
         StringCallbackType = ConsoleCallback::StringKind,
         IntCallbackType = ConsoleCallback::IntKind,
         FloatCallbackType = ConsoleCallback::FloatKind,
         VoidCallbackType = ConsoleCallback::VoidKind,
         BoolCallbackType = ConsoleCallback::BoolKind,
      };

      Namespace* mNamespace;
      Entry* mNext;
      StringTableEntry mFunctionName;
      S32 mType;
      S32 mMinArgs;
      S32 mMaxArgs;
      const char* mUsage;
      StringTableEntry mPackage;

      CodeBlock* mCode;
      U32 mFunctionOffset;
      ConsoleCallback mCallback; // native entries
      const char* mGroupName;    // group markers

      Entry();
      /// Drops the code block reference.
      void clear();
      /// Runs the entry: script functions through the script engine, native ones after the
      /// argument-count check, their results as text.
      const char* execute(S32 argc, const char** argv, ScriptEvalState* state);
      /// Whether a native call with argc strings is allowed (group markers never are). When not, prints
      /// the two wrong-count warnings; an interpreter call puts the running file and line (`fileLine`)
      /// before each, and shows the global namespace as nothing rather than "(null)".
      bool checkArgCount(S32 argc, const char* fileLine = nullptr) const;
      /// The same test without the warnings, for callers that make the file and line only when needed.
      bool argCountFits(S32 argc) const
      {
         return mType != GroupMarker && (!mMinArgs || argc >= mMinArgs) && (!mMaxArgs || argc <= mMaxArgs);
      }
      bool isNative() const { return mType > ScriptFunctionType; }
   };

   StringTableEntry mName;
   StringTableEntry mPackage;
   Namespace* mParent;
   Namespace* mNext;
   Namespace* mNextInIndex; ///< chain of find's (name, package) index
   AbstractClassRep* mClassRep;
   U32 mRefCountToParent;
   Entry* mEntryList;

   /// The visible entries of the chain; shared with the parent when this namespace has none of its
   /// own. Valid while no function table changed (the epoch) and no namespace of the chain got
   /// another parent since it was made (the link stamps), so that linking one object's namespace
   /// leaves every other table as it is.
   Entry** mHashTable;
   U32 mHashSize;
   U32 mHashEpoch;
   U32 mHashStamp; ///< the link counter when the table was made
   U32 mLinkStamp; ///< the link counter when this namespace last got another parent
   bool mOwnsHashTable;
   const char* mLastGroupDoc;

   Namespace();

   /// The visible entry of that name (own first, then the parents'), or null.
   Entry* lookup(StringTableEntry name);
   Entry* lookupRecursive(StringTableEntry name);
   /// The first entry of that name walking the chain without the table.
   Entry* findInChain(StringTableEntry name);

   void addFunction(StringTableEntry name, CodeBlock* code, U32 functionOffset);
   void addCommand(StringTableEntry name, ConsoleCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addGroupMarker(const char* groupName, const char* doc);

   bool linkToParent(Namespace* parent);
   bool unlinkFromParent(Namespace* parent);
   Namespace* getParent() const { return mParent; }
   const char* getName() const { return mName; }

   /// Every visible entry, sorted by name without regard to case.
   void getEntryList(Vector<Entry*>* list);
   /// Tab completion over the visible function names.
   const char* tabComplete(const char* prevText, U32 baseLen, bool forward);

   static void init();
   static void shutdown();
   /// The namespace with exactly that name and package, created when missing.
   static Namespace* find(StringTableEntry name, StringTableEntry package = nullptr);
   static Namespace* global();
   static Namespace* getFirst() { return smNamespaceList; }

   static bool isPackage(StringTableEntry name);
   static void activatePackage(StringTableEntry name);
   static void deactivatePackage(StringTableEntry name);
   static U32 getActivePackageCount() { return smNumActivePackages; }
   static StringTableEntry getActivePackage(U32 index);
   static void suspendPackages();
   static void resumePackages();

   /// Drops every cached lookup table; they are rebuilt on their next use.
   static void invalidateLookupTables();
   static U32 getSequence() { return smSequence; }
   /// Drops every entry's code reference (console shutdown).
   static void releaseCode();

private:
   Entry* createLocalEntry(StringTableEntry name);
   Namespace* lastPackageLayer();
   void buildHashTable();
   bool hashTableValid() const;
   /// This namespace got another parent: its chain's tables are out of date, the others are not.
   void parentChanged();
   static void unpackageNamespace(U32 packageIndex);

   static Namespace* smNamespaceList;
   static Namespace* smGlobalNamespace;
   static U32 smSequence;
   static U32 smTableEpoch;
   static U32 smLinkCounter;
   static StringTableEntry smActivePackages[Con::MaxPackages];
   static U32 smNumActivePackages;
   static U32 smOldNumActivePackages;
   static U32 smGroupMarkerCounter;
};

/// Whether candidate is a better completion than bestMatch for prevText with baseLen typed chars.
bool canTabComplete(const char* prevText, const char* bestMatch, const char* newText, U32 baseLen, bool forward);
