// Namespaces and their entries: lookup tables, parent links, packages, tab completion and the backtrace.
#include "console/core/namespace.h"

#include <cstdint>

#include "console/core/variableDictionary.h"
#include "core/dataChunker.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

// Script functions and native commands sit in one entry list per namespace, and a name resolves to
// the nearest definition along the parent chain. Lookups go through a hash table that each
// namespace builds on demand, flattening its chain. Changing an entry list makes all tables stale
// through the epoch, while changing one parent stales only the tables whose chain passes through
// it; both move the sequence and report it to the evaluator. Active packages work by swapping
// entry lists with the base namespace and adding a layer above it, so they must come off in
// reverse order.
Namespace* Namespace::smNamespaceList = nullptr;
Namespace* Namespace::smGlobalNamespace = nullptr;
U32 Namespace::smSequence = 0;
U32 Namespace::smTableEpoch = 0;
U32 Namespace::smLinkCounter = 0;
StringTableEntry Namespace::smActivePackages[Con::MaxPackages];
U32 Namespace::smNumActivePackages = 0;
// The count to restore between suspendPackages and resumePackages. The names need no copy, because
// deactivation only lowers the active count and leaves the array slots as they were.
U32 Namespace::smOldNumActivePackages = 0;
U32 Namespace::smGroupMarkerCounter = 0;

namespace
{
   // Namespaces and entries live until the process ends.
   DataChunker& namespaceChunker()
   {
      static DataChunker chunker;
      return chunker;
   }

   /// Lookup tables are made and freed one namespace at a time; each sits behind a link in the list
   /// of all of them, so that those still held are freed with the program.
   class LookupTables
   {
   public:
      // release unlinks the first table and moves mFirst on, which is what ends this loop. The
      // table starts right behind its link, hence the step of one Link.
      ~LookupTables()
      {
         while (mFirst)
            release(reinterpret_cast<Namespace::Entry**>(mFirst + 1));
      }

      Namespace::Entry** make(U32 size)
      {
         // One block holds the link and the slots, so a table pointer is enough to find its link
         // again. The slots come back unset; buildHashTable nulls them before probing.
         Link* link = static_cast<Link*>(kvMalloc(sizeof(Link) + size * sizeof(Namespace::Entry*)));
         link->prev = nullptr;
         link->next = mFirst;
         if (mFirst)
            mFirst->prev = link;
         mFirst = link;
         return reinterpret_cast<Namespace::Entry**>(link + 1);
      }

      void release(Namespace::Entry** table)
      {
         // The table must come from make: the link is read from the bytes just in front of it. The
         // previous pointer makes removal from the middle of the list possible without a walk.
         Link* link = reinterpret_cast<Link*>(table) - 1;
         (link->prev ? link->prev->next : mFirst) = link->next;
         if (link->next)
            link->next->prev = link->prev;
         kvFree(link);
      }

   private:
      struct Link
      {
         Link* prev;
         Link* next;
      };
      Link* mFirst = nullptr;
   };

   LookupTables& lookupTables()
   {
      static LookupTables tables;
      return tables;
   }

   // Hashes the address of the name, not its text. Names must therefore come from the string
   // table, as every comparison of names here is one of pointers too. The size must not be zero.
   inline U32 hashName(StringTableEntry name, U32 size)
   {
      return U32((std::uintptr_t(name) >> 2) % size);
   }

   /// Namespaces by (name, package) for find: every object with a name of its own may make one, so
   /// a walk of the list would grow with the objects. Grows to 2n + 1 buckets when it holds more
   /// namespaces than buckets; the list keeps the order of creation.
   struct NamespaceIndex
   {
      Vector<Namespace*> buckets;
      U32 count = 0;

      static U32 hash(StringTableEntry name, StringTableEntry package, U32 size)
      {
         return U32(((std::uintptr_t(name) >> 2) * 31 + (std::uintptr_t(package) >> 2)) % size);
      }

      Namespace* find(StringTableEntry name, StringTableEntry package)
      {
         // Before the first insert there are no buckets, and the hash would divide by zero.
         if (buckets.empty())
            return nullptr;
         for (Namespace* walk = buckets[hash(name, package, buckets.size())]; walk; walk = walk->mNextInIndex)
            if (walk->mName == name && walk->mPackage == package)
               return walk;
         return nullptr;
      }

      void insert(Namespace* ns)
      {
         if (buckets.empty())
            buckets.setSize(29);
         file(ns);
         // With 29 buckets the 30th namespace triggers growth to 59, and the 60th to 119.
         if (++count > buckets.size())
            grow();
      }

   private:
      void file(Namespace* ns)
      {
         Namespace*& head = buckets[hash(ns->mName, ns->mPackage, buckets.size())];
         ns->mNextInIndex = head;
         head = ns;
      }

      void grow()
      {
         Vector<Namespace*> old = buckets;
         buckets.setSize(old.size() * 2 + 1);
         for (Namespace*& head : buckets)
            head = nullptr;
         for (Namespace* chain : old)
            while (Namespace* ns = chain)
            {
               // The next link is read first, because file overwrites mNextInIndex when it puts
               // the namespace in its new bucket.
               chain = ns->mNextInIndex;
               file(ns);
            }
      }
   };

   NamespaceIndex& namespaceIndex()
   {
      static NamespaceIndex index;
      return index;
   }

   const char* printable(const char* name)
   {
      return name ? name : "";
   }

   // The sorted elements are Entry pointers, so each argument is a pointer to such a pointer.
   S32 compareEntries(const void* a, const void* b)
   {
      const Namespace::Entry* ea = *static_cast<Namespace::Entry* const*>(a);
      const Namespace::Entry* eb = *static_cast<Namespace::Entry* const*>(b);
      return Str::compareNoCase(ea->mFunctionName, eb->mFunctionName);
   }
}

//------------------------------------------------------------------------------
// Entries

Namespace::Entry::Entry()
{
   mNamespace = nullptr;
   mNext = nullptr;
   mFunctionName = nullptr;
   mType = InvalidFunctionType;
   mMinArgs = 0;
   mMaxArgs = 0;
   mUsage = nullptr;
   mPackage = nullptr;
   mCode = nullptr;
   mFunctionOffset = 0;
   mGroupName = nullptr;
}

// Gives back the reference taken in addFunction. Nulling mCode keeps a second call from releasing
// it twice. The type stays as it is, so a script entry without code still counts as a script
// function and execute returns an empty string for it.
void Namespace::Entry::clear()
{
   if (mCode)
   {
      Con::getScriptEngine()->releaseCode(mCode);
      mCode = nullptr;
   }
}

const char* Namespace::Entry::execute(S32 argc, const char** argv, ScriptEvalState* state)
{
   if (mType == ScriptFunctionType)
   {
      if (!mCode)
         return "";
      return Con::getScriptEngine()->callScriptFunction(mNamespace, mFunctionName, mCode, mFunctionOffset, mPackage,
                                                        argc, argv);
   }

   if (!checkArgCount(argc))
      return "";

   // Numeric results share one buffer: the next such call overwrites it.
   static char returnBuffer[32];
   return mCallback.call(state->thisObject, argc, argv).toText(returnBuffer, sizeof(returnBuffer));
}

// The count includes the function name in argv[0], so a function with one argument has limits 2
// and 2. A limit of zero means there is none on that side.
bool Namespace::Entry::checkArgCount(S32 argc, const char* fileLine) const
{
   if (argCountFits(argc))
      return true;

   // The global namespace has no name: native calls show it as the formatter always has.
   const char* nsName = mNamespace && mNamespace->mName ? mNamespace->mName : (fileLine ? "" : "(null)");
   const char* separator = fileLine ? ": " : "";
   fileLine = fileLine ? fileLine : "";
   Con::warnf(Con::Script, "%s%s%s::%s - wrong number of arguments.", fileLine, separator, nsName, mFunctionName);
   Con::warnf(Con::Script, "%s%susage: %s", fileLine, separator, printable(mUsage));
   return false;
}

//------------------------------------------------------------------------------
// Namespaces

Namespace::Namespace()
{
   mName = nullptr;
   mPackage = nullptr;
   mParent = nullptr;
   mNext = nullptr;
   mNextInIndex = nullptr;
   mClassRep = nullptr;
   mRefCountToParent = 0;
   mEntryList = nullptr;
   mHashTable = nullptr;
   mHashSize = 0;
   mHashEpoch = 0;
   mHashStamp = 0;
   mLinkStamp = 0;
   mOwnsHashTable = false;
   mLastGroupDoc = nullptr;
}

// Must run before anything relies on global(), which returns null until then. The global namespace
// is the one with neither name nor package.
void Namespace::init()
{
   smGlobalNamespace = find(nullptr);
}

void Namespace::shutdown()
{
   releaseCode();
}

Namespace* Namespace::global()
{
   return smGlobalNamespace;
}

// Both keys are compared as pointers. A new namespace has no entries, no parent and no children,
// so existing lookup tables stay correct. It goes to the head of the list, which means a walk
// already under way does not meet it.
Namespace* Namespace::find(StringTableEntry name, StringTableEntry package)
{
   if (Namespace* found = namespaceIndex().find(name, package))
      return found;

   Namespace* ns = new (namespaceChunker().alloc(sizeof(Namespace))) Namespace;
   ns->mName = name;
   ns->mPackage = package;
   ns->mNext = smNamespaceList;
   smNamespaceList = ns;
   namespaceIndex().insert(ns);
   return ns;
}

// Makes all tables stale at once without touching them. Each owner frees its old table when it
// next builds one, so until then a stale table still takes memory.
void Namespace::invalidateLookupTables()
{
   smSequence++;
   gEvalState.sequenceMoved(smSequence);
   smTableEpoch++;
}

void Namespace::parentChanged()
{
   // The sequence still moves: call sites keep what a lookup found while it stays.
   smSequence++;
   gEvalState.sequenceMoved(smSequence);
   // Only this namespace is stamped. Tables of namespaces below it find the newer stamp when
   // hashTableValid walks their chain.
   mLinkStamp = ++smLinkCounter;
}

bool Namespace::hashTableValid() const
{
   if (!mHashTable || mHashEpoch != smTableEpoch)
      return false;
   // If a table was made at stamp 5 and an ancestor is then relinked, that ancestor gets stamp 6
   // and the table is stale. A relink outside the chain also raises the counter to 6, but no
   // namespace walked here carries it, so the table stays valid.
   for (const Namespace* ns = this; ns; ns = ns->mParent)
      if (ns->mLinkStamp > mHashStamp)
         return false;
   return true;
}

void Namespace::releaseCode()
{
   for (Namespace* walk = smNamespaceList; walk; walk = walk->mNext)
      for (Entry* e = walk->mEntryList; e; e = e->mNext)
         e->clear();
   // Call sites keep what a lookup found while the sequence stays: the functions lost their code.
   smSequence++;
   gEvalState.sequenceMoved(smSequence);
}

Namespace::Entry* Namespace::findInChain(StringTableEntry name)
{
   for (Namespace* ns = this; ns; ns = ns->mParent)
      for (Entry* e = ns->mEntryList; e; e = e->mNext)
         if (e->mFunctionName == name)
            return e;
   return nullptr;
}

// Leaves mHashTable valid for the current chain, either built here or borrowed. A borrowed pointer
// may dangle once the parent rebuilds, so it must not be read before hashTableValid has accepted
// it; the change that made the parent rebuild fails that test here as well.
void Namespace::buildHashTable()
{
   if (hashTableValid())
      return;
   // A table shared from the parent is the parent's to free.
   if (mOwnsHashTable)
      lookupTables().release(mHashTable);
   mHashTable = nullptr;
   mOwnsHashTable = false;

   if (!mEntryList && mParent)
   {
      // The recursion climbs to the nearest ancestor with entries, or to the root, which builds a
      // table even when it has none. mOwnsHashTable stays false, so the table is freed once, by
      // its owner.
      mParent->buildHashTable();
      mHashTable = mParent->mHashTable;
      mHashSize = mParent->mHashSize;
      mHashEpoch = smTableEpoch;
      mHashStamp = smLinkCounter;
      return;
   }

   // Every entry of the chain bounds the number of visible names; an odd size spreads the probes.
   U32 count = 0;
   for (Namespace* ns = this; ns; ns = ns->mParent)
      for (Entry* e = ns->mEntryList; e; e = e->mNext)
         count++;
   // Four entries give 4 + 2 + 1 = 7 slots; two give 4, raised to 5; none gives 1. The size always
   // exceeds the count, so at least one slot stays null, and that null is what ends a probe for a
   // missing name.
   mHashSize = count + (count >> 1) + 1;
   if (!(mHashSize & 1))
      mHashSize++;

   mHashTable = lookupTables().make(mHashSize);
   mOwnsHashTable = true;
   for (U32 i = 0; i < mHashSize; i++)
      mHashTable[i] = nullptr;

   // The walk starts at this namespace so that its own entries take their slots before those of
   // the parents. Reversing it would let parents override their children.
   for (Namespace* ns = this; ns; ns = ns->mParent)
   {
      for (Entry* e = ns->mEntryList; e; e = e->mNext)
      {
         U32 index = hashName(e->mFunctionName, mHashSize);
         while (mHashTable[index] && mHashTable[index]->mFunctionName != e->mFunctionName)
            index = (index + 1) % mHashSize;
         // A nearer definition of the name already holds the slot.
         if (!mHashTable[index])
            mHashTable[index] = e;
      }
   }
   mHashEpoch = smTableEpoch;
   mHashStamp = smLinkCounter;
}

Namespace::Entry* Namespace::lookup(StringTableEntry name)
{
   buildHashTable();
   if (!mHashSize)
      return nullptr;
   U32 index = hashName(name, mHashSize);
   while (mHashTable[index])
   {
      if (mHashTable[index]->mFunctionName == name)
         return mHashTable[index];
      index = (index + 1) % mHashSize;
   }
   return nullptr;
}

Namespace::Entry* Namespace::lookupRecursive(StringTableEntry name)
{
   return findInChain(name);
}

// Looks only at this namespace's own list, so a name defined in a parent gets a new entry that
// hides it. An existing entry is reused in place, keeping its address and its place in the list.
// Its other fields keep their old values, and the caller must set those that matter for the new
// kind.
Namespace::Entry* Namespace::createLocalEntry(StringTableEntry name)
{
   for (Entry* walk = mEntryList; walk; walk = walk->mNext)
   {
      if (walk->mFunctionName == name)
      {
         walk->clear();
         return walk;
      }
   }

   Entry* ent = new (namespaceChunker().alloc(sizeof(Entry))) Entry;
   ent->mNamespace = this;
   ent->mFunctionName = name;
   ent->mPackage = mPackage;
   ent->mNext = mEntryList;
   mEntryList = ent;
   return ent;
}

void Namespace::addFunction(StringTableEntry name, CodeBlock* code, U32 functionOffset)
{
   Entry* ent = createLocalEntry(name);
   invalidateLookupTables();
   ent->mUsage = nullptr;
   ent->mMinArgs = 0;
   ent->mMaxArgs = 0;
   // A null code block is accepted: the entry then exists and hides parents' definitions, but runs
   // as nothing.
   ent->mCode = code;
   ent->mFunctionOffset = functionOffset;
   ent->mCallback = ConsoleCallback();
   if (code)
      Con::getScriptEngine()->acquireCode(code);
   ent->mType = Entry::ScriptFunctionType;
}

void Namespace::addCommand(StringTableEntry name, ConsoleCallback cb, const char* usage, S32 minArgs, S32 maxArgs)
{
   AssertFatal(cb.isSet(), "Namespace::addCommand - no callback");
   Entry* ent = createLocalEntry(name);
   invalidateLookupTables();
   // Only the pointer is kept, so the usage text must live as long as the entry does.
   ent->mUsage = usage;
   ent->mMinArgs = minArgs;
   ent->mMaxArgs = maxArgs;
   ent->mFunctionOffset = 0;
   ent->mCallback = cb;
   // The callback kinds double as entry types, which is how execute and isNative tell native
   // entries from script functions.
   ent->mType = cb.kind;
}

void Namespace::addGroupMarker(const char* groupName, const char* doc)
{
   char buffer[1024];
   // The counter gives each marker a name of its own: a group "Packages" at count 7 becomes
   // "Packages_7". Without it, a closing marker would reuse the entry of the opening one.
   Str::format(buffer, sizeof(buffer), "%s_%u", groupName, smGroupMarkerCounter++);

   Entry* ent = createLocalEntry(gStringTable->insert(buffer));
   invalidateLookupTables();
   if (doc)
      mLastGroupDoc = doc;
   // A marker without text repeats the last text given in this namespace.
   ent->mUsage = doc ? doc : mLastGroupDoc;
   ent->mMinArgs = -1;
   ent->mMaxArgs = -2;
   ent->mType = Entry::GroupMarker;
   ent->mGroupName = groupName;
}

//------------------------------------------------------------------------------
// Parents

Namespace* Namespace::lastPackageLayer()
{
   // Package layers of this namespace share its name; the parent link belongs to the last of them.
   Namespace* walk = this;
   // With packages A and then B active, the chain runs from the base to B's layer, to A's layer
   // and then to the real parent. Starting at the base, this returns A's layer.
   while (walk->mParent && walk->mParent->mName == mName)
      walk = walk->mParent;
   return walk;
}

bool Namespace::linkToParent(Namespace* parent)
{
   Namespace* walk = lastPackageLayer();

   if (walk->mParent && walk->mParent != parent)
   {
      Con::errorf("Error: cannot change namespace parent linkage for %s from %s to %s.", printable(walk->mName),
                  printable(walk->mParent->mName), printable(parent ? parent->mName : nullptr));
      return false;
   }
   // A parent that already derives from this namespace would close a loop that every lookup walks
   // for ever (a ScriptObject named "SimObject" would make SimObject its own ancestor).
   for (Namespace* ancestor = parent; ancestor; ancestor = ancestor->mParent)
      if (ancestor->mName == mName)
         return false;

   // The count is kept on this namespace although the link sits on the last layer, so it survives
   // packages coming and going. Every successful link needs its own unlink: after three links, two
   // unlinks leave the parent in place and the third cuts it. The refusals above return before
   // counting.
   mRefCountToParent++;
   if (walk->mParent != parent)
   {
      walk->mParent = parent;
      // Cached tables flatten the parent chain: those through this one must see the new parent.
      walk->parentChanged();
   }
   return true;
}

bool Namespace::unlinkFromParent(Namespace* parent)
{
   Namespace* walk = lastPackageLayer();

   if (walk->mParent && walk->mParent != parent)
   {
      Con::errorf("Error, cannot unlink namespace parent linkage for %s for %s.", printable(walk->mName),
                  printable(walk->mParent->mName));
      return false;
   }

   // The count is unsigned, so going below zero would wrap to a huge value and the link would
   // never be cut.
   if (mRefCountToParent)
      mRefCountToParent--;
   if (!mRefCountToParent && walk->mParent)
   {
      walk->mParent = nullptr;
      walk->parentChanged();
   }
   return true;
}

//------------------------------------------------------------------------------
// Listing and completion

void Namespace::getEntryList(Vector<Entry*>* list)
{
   // The table holds each visible name once, so hidden definitions are left out, while group
   // markers are included. Entries are appended and the whole vector is then sorted, along with
   // anything the caller already had in it.
   buildHashTable();
   for (U32 i = 0; i < mHashSize; i++)
      if (mHashTable[i])
         list->push_back(mHashTable[i]);
   if (list->size())
      Platform::quickSort(list->address(), list->size(), sizeof(Entry*), compareEntries);
}

// Picks the neighbour of prevText in sorted order, one candidate at a time. With echo, error and
// eval and the prefix "e", forward goes from "e" to echo, then error, then eval, and then finds
// nothing. Backward starts at eval and goes down to error and echo.
bool canTabComplete(const char* prevText, const char* bestMatch, const char* newText, U32 baseLen, bool forward)
{
   // Only the typed prefix has to match, since the rest of prevText may be an earlier completion.
   if (Str::compareNNoCase(newText, prevText, baseLen))
      return false;

   if (forward)
   {
      if (Str::compareNoCase(newText, prevText) <= 0)
         return false;
      return !bestMatch || Str::compareNoCase(newText, bestMatch) < 0;
   }

   if (Str::length(prevText) == baseLen)
   {
      // Only the prefix is typed: the last name in order wins.
      const char* after = bestMatch ? bestMatch : prevText;
      return Str::compareNoCase(newText, after) > 0;
   }
   if (Str::compareNoCase(newText, prevText) >= 0)
      return false;
   return !bestMatch || Str::compareNoCase(newText, bestMatch) > 0;
}

const char* Namespace::tabComplete(const char* prevText, U32 baseLen, bool forward)
{
   buildHashTable();
   const char* bestMatch = nullptr;
   for (U32 i = 0; i < mHashSize; i++)
      if (mHashTable[i] && canTabComplete(prevText, bestMatch, mHashTable[i]->mFunctionName, baseLen, forward))
         bestMatch = mHashTable[i]->mFunctionName;
   return bestMatch;
}

//------------------------------------------------------------------------------
// Packages

bool Namespace::isPackage(StringTableEntry name)
{
   // A null name would match every namespace outside a package, so callers must rule it out.
   for (Namespace* walk = smNamespaceList; walk; walk = walk->mNext)
      if (walk->mPackage == name)
         return true;
   return false;
}

StringTableEntry Namespace::getActivePackage(U32 index)
{
   return index < smNumActivePackages ? smActivePackages[index] : nullptr;
}

namespace
{
   // Exchanges the lists by their heads, then points every entry at its new holder, because
   // execute and checkArgCount read mNamespace. The entries' mPackage is left alone.
   void swapEntryLists(Namespace* a, Namespace* b)
   {
      Namespace::Entry* held = a->mEntryList;
      a->mEntryList = b->mEntryList;
      b->mEntryList = held;
      for (Namespace::Entry* e = a->mEntryList; e; e = e->mNext)
         e->mNamespace = a;
      for (Namespace::Entry* e = b->mEntryList; e; e = e->mNext)
         e->mNamespace = b;
   }
}

void Namespace::activatePackage(StringTableEntry name)
{
   if (smNumActivePackages == Con::MaxPackages)
   {
      Con::errorf("ActivatePackage(%s) failed - Max package limit reached: %d", printable(name), S32(Con::MaxPackages));
      return;
   }
   if (!name)
      return;
   for (U32 i = 0; i < smNumActivePackages; i++)
      if (smActivePackages[i] == name)
         return;

   invalidateLookupTables();
   // The base namespace (the one objects and calls use) takes the package's definitions; its own
   // move one level up into the package layer, where a parent call reaches them.
   for (Namespace* walk = smNamespaceList; walk; walk = walk->mNext)
   {
      if (walk->mPackage != name)
         continue;
      // This may create the base when only the package defines the namespace.
      Namespace* base = find(walk->mName);
      // The layer must take over the old parent before the base points at the layer; the other way
      // round it would become its own parent.
      walk->mParent = base->mParent;
      base->mParent = walk;
      // If the base held f and g and the package defines f, the base now holds the package's f and
      // the layer the original f and g. A lookup of f finds the package's version, and g is still
      // reached one step up.
      swapEntryLists(walk, base);
   }
   smActivePackages[smNumActivePackages++] = name;
}

// Reverses the splice of activatePackage. It takes the layer to sit directly above the base, so
// packages must be removed newest first; otherwise the layers in between would drop out of the
// chain.
void Namespace::unpackageNamespace(U32 packageIndex)
{
   StringTableEntry name = smActivePackages[packageIndex];
   for (Namespace* walk = smNamespaceList; walk; walk = walk->mNext)
   {
      if (walk->mPackage != name)
         continue;
      Namespace* base = find(walk->mName);
      base->mParent = walk->mParent;
      walk->mParent = nullptr;
      swapEntryLists(walk, base);
   }
}

void Namespace::deactivatePackage(StringTableEntry name)
{
   U32 index;
   for (index = 0; index < smNumActivePackages; index++)
      if (smActivePackages[index] == name)
         break;
   if (index == smNumActivePackages)
      return;

   invalidateLookupTables();
   // Later packages sit above this one: they come off first, and stay off.
   for (U32 i = smNumActivePackages; i-- > index;)
      unpackageNamespace(i);
   smNumActivePackages = index;
}

void Namespace::suspendPackages()
{
   // Removing package 0 takes all the others with it. No package may be activated and no second
   // suspend made before resumePackages, as either would overwrite what it needs.
   smOldNumActivePackages = smNumActivePackages;
   if (smNumActivePackages)
      deactivatePackage(smActivePackages[0]);
}

void Namespace::resumePackages()
{
   U32 count = smOldNumActivePackages;
   smOldNumActivePackages = 0;
   // Activation writes each name back to the slot it was just read from, since the active count
   // starts at zero and rises with i.
   for (U32 i = 0; i < count; i++)
      activatePackage(smActivePackages[i]);
}

//------------------------------------------------------------------------------
// Console tab completion

U32 Con::tabComplete(char* inputBuffer, U32 cursorPos, U32 maxResultLength, bool forwardTab)
{
   // These statics carry one completion from one Tab press to the next: the line as last left, and
   // where the typed prefix begins and how long it is.
   static char tabBuffer[4096];
   static U32 completionBaseStart = 0;
   static U32 completionBaseLen = 0;
   // The object is remembered by name and found again each time, so its deletion cannot leave a
   // dangling pointer here.
   static char objectName[4096];

   if (!inputBuffer[0])
      return cursorPos;
   if (maxResultLength > sizeof(tabBuffer))
      maxResultLength = sizeof(tabBuffer);
   U32 inputLength = Str::length(inputBuffer);
   if (cursorPos > inputLength || cursorPos >= maxResultLength)
      return cursorPos;

   // A line that differs from the last result starts a new completion. An unchanged one keeps the
   // old prefix: "ec" completed to "echo" still has a prefix length of 2, so the next Tab moves on
   // to other names in "ec".
   if (Str::compare(tabBuffer, inputBuffer))
   {
      // For "echo(foo.ba" with the cursor at 11, the prefix starts at 9 with length 2. The
      // character before it is a dot, so the scan below goes back to the bracket and takes "foo"
      // as the object.
      U32 p = cursorPos;
      while (p > 0 && inputBuffer[p - 1] != ' ' && inputBuffer[p - 1] != '.' && inputBuffer[p - 1] != '(')
         p--;
      completionBaseStart = p;
      completionBaseLen = cursorPos - p;
      objectName[0] = 0;

      if (p > 0 && inputBuffer[p - 1] == '.')
      {
         if (p <= 1)
            return cursorPos;
         U32 objLast = --p;
         while (p > 0 && inputBuffer[p - 1] != ' ' && inputBuffer[p - 1] != '(')
            p--;
         if (objLast == p)
            return cursorPos;
         U32 nameLength = objLast - p;
         // The name is shorter than cursorPos, which is below the capped result length, so it fits
         // objectName with its terminator.
         Memory::copy(objectName, inputBuffer + p, nameLength);
         objectName[nameLength] = 0;
         if (!Con::getObjectSystem()->findObject(objectName))
         {
            objectName[0] = 0;
            return cursorPos;
         }
      }
   }

   // Text to the right of the cursor is dropped here, even if no completion is found.
   inputBuffer[cursorPos] = 0;
   const char* prevText = inputBuffer + completionBaseStart;
   const char* newText = nullptr;
   if (objectName[0])
   {
      SimObject* object = Con::getObjectSystem()->findObject(objectName);
      if (!object)
         return cursorPos;
      Namespace* ns = Con::getObjectSystem()->getNamespace(object);
      if (ns)
         newText = ns->tabComplete(prevText, completionBaseLen, forwardTab);
   }
   else if (prevText[0] == '$')
      newText = gEvalState.globalVars.tabComplete(prevText, completionBaseLen, forwardTab);
   else if (Namespace::global())
      newText = Namespace::global()->tabComplete(prevText, completionBaseLen, forwardTab);

   if (newText)
   {
      U32 length = Str::length(newText);
      // Keeps room for the terminator: with a start of 10, a limit of 16 and a name of 8, only 5
      // characters are copied and the zero goes to index 15.
      if (completionBaseStart + length >= maxResultLength)
         length = maxResultLength - completionBaseStart - 1;
      Memory::copy(inputBuffer + completionBaseStart, newText, length);
      inputBuffer[completionBaseStart + length] = 0;
      cursorPos = completionBaseStart + length;
   }

   Str::copyN(tabBuffer, inputBuffer, sizeof(tabBuffer) - 1);
   tabBuffer[sizeof(tabBuffer) - 1] = 0;
   return cursorPos;
}

//------------------------------------------------------------------------------
// Script functions

ConsoleFunction(backtrace, void, 1, 1, "Print the call stack.")
{
   // The first pass measures and the second writes, so both must skip the same frames and add the
   // same separators. A function foo in namespace Bar needs 2 + 3 + 3 + 2 = 10 characters for
   // "->Bar::foo"; the initial 1 is for the terminator.
   U32 totalSize = 1;
   for (U32 i = 0; i < gEvalState.stack.size(); i++)
   {
      VariableDictionary* frame = gEvalState.stack[i];
      // Bodies of executed files and evaluated text have no function name: they are left out.
      if (!frame->scopeName)
         continue;
      totalSize += 2 + Str::length(frame->scopeName);
      if (frame->scopeNamespace && frame->scopeNamespace->mName)
         totalSize += Str::length(frame->scopeNamespace->mName) + 2;
   }

   char* buffer = Con::getReturnBuffer(totalSize);
   buffer[0] = 0;
   for (U32 i = 0; i < gEvalState.stack.size(); i++)
   {
      VariableDictionary* frame = gEvalState.stack[i];
      if (!frame->scopeName)
         continue;
      Str::concat(buffer, "->");
      if (frame->scopeNamespace && frame->scopeNamespace->mName)
      {
         Str::concat(buffer, frame->scopeNamespace->mName);
         Str::concat(buffer, "::");
      }
      Str::concat(buffer, frame->scopeName);
   }
   Con::printf("BackTrace: %s", buffer);
}

ConsoleFunctionGroupBegin(Packages, "Functions relating to the control of packages.");

ConsoleFunction(isPackage, bool, 2, 2, "isPackage(packageName)")
{
   // lookup does not add the text to the string table, and a name not found there cannot belong to
   // a package. The null test also keeps isPackage from matching namespaces without one.
   StringTableEntry name = gStringTable->lookup(argv[1]);
   return name && Namespace::isPackage(name);
}

ConsoleFunction(activatePackage, void, 2, 2, "activatePackage(packageName)")
{
   Namespace::activatePackage(gStringTable->insert(argv[1]));
}

ConsoleFunction(deactivatePackage, void, 2, 2, "deactivatePackage(packageName)")
{
   Namespace::deactivatePackage(gStringTable->insert(argv[1]));
}

ConsoleFunctionGroupEnd(Packages);
