// Sequence record (v: the version being read; the name index only inside ".dts" files):
//   S32        nameIndex
//   U32        flags                            v >= 22 (else 0, and three bytes below)
//   S32        keyframeCount                    v >= 17; before: S32 first, S32 end keyframe
//   F32        duration
//   U8 x 3     blend, cyclic, tracks path       v < 22
//   S32        priority, firstGroundFrame, groundFrameCount
//   S32 x 5    base rotation, translation, scale, object state, decal state   v >= 22
//   S32 x 3    base node state, object state, decal state                     17 <= v <= 21
//   S32 x 2    firstTrigger, triggerCount       v >= 9
//   F32        sourceStartTime                  v >= 8
//   sets       rotation; v >= 22 translation and scale; v < 17 one dropped; v >= 11 decal;
//              v >= 6 animated material; visibility, frame, material frame; v < 17 one dropped
//
// Sequence file (".dsq"):
//   U32        version (25 written)
//   U32 n      node names, each U32 length and characters (0: no name)
//   U32        reserved (0)
//   U32        object count of the source shape
//   v < 17:    U32 count, then S32 x 3 old key starts each
//   v < 22:    U32 m, m x {S16 x 4 rotation, F32 x 3 translation}
//   v >= 22:   U32 r + r rotations (S16 x 4); U32 t + t translations (F32 x 3); U32 u + uniform
//              scales; U32 a + aligned scales; U32 q + q arbitrary rotations, q factors;
//              U32 g + g ground translations, g ground rotations
//   U32        reserved (0)
//   U32 s      sequences, each its name (U32 length, characters) and the record without name index
//   v >= 9:    U32 count, then {U32 state, F32 position} triggers
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "ts/tsShape.h"

namespace
{
   // The longest node or sequence name an import accepts, in characters without the terminator;
   // readImportName sizes its buffer from it and refuses anything longer.
   constexpr U32 MaxImportName = 255;

   /// The bytes left in a stream; a stream that cannot tell is held to the largest file the
   /// resource manager reads whole.
   U32 bytesLeft(Stream& stream)
   {
      return stream.hasCapability(Stream::StreamPosition) ? stream.getStreamSize() - stream.getPosition()
                                                          : ResourceManager::DefaultMaxLoadSize;
   }

   // Refuses a count whose records could not fit in the rest of the stream, before a table is
   // grown for them. The product is taken in 64 bits because it could wrap in 32: 1073741825
   // records of 4 bytes would come out as 4 bytes and pass.
   bool readCount(Stream& stream, U32 bytesEach, U32& count)
   {
      return stream.read(&count) && U64(count) * bytesEach <= bytesLeft(stream);
   }

   // Reads straight into the grown end of the vector, so T must have the layout of the file's
   // record and count must have passed readCount. If the read fails the vector stays grown;
   // importSequences relies on ImportMark to shrink it again.
   template <class T> bool appendRaw(Stream& stream, Vector<T>& out, U32 count)
   {
      const U32 at = out.size();
      out.setSize(at + count);
      return count == 0 || stream.read(count * U32(sizeof(T)), out.address() + at);
   }

   template <class T> bool readTable(Stream& stream, Vector<T>& out)
   {
      U32 count = 0;
      return readCount(stream, sizeof(T), count) && appendRaw(stream, out, count);
   }

   /// index += by; false (the index unchanged) when the sum leaves the integers.
   bool shiftIndex(S32& index, S64 by)
   {
      const S64 shifted = S64(index) + by;
      if (shifted < S64(S32_MIN) || shifted > S64(S32_MAX))
         return false;
      index = S32(shifted);
      return true;
   }

   // Writes the layout readTable expects, a count and then the raw elements.
   template <class T> bool writeTable(Stream& stream, const Vector<T>& table)
   {
      return stream.write(table.size()) && stream.write(table.size() * U32(sizeof(T)), table.address());
   }

   void writeName(Stream& stream, const char* name)
   {
      // A null name and an empty one are written alike, as length 0, which readImportName turns
      // back into -1.
      const U32 length = name ? U32(std::strlen(name)) : 0;
      stream.write(length);
      stream.write(length, name);
   }
}

//------------------------------------------------------------------------------

void TSShape::Sequence::computeDirtyFlags()
{
   // The flags are derived from the sets and are not stored in the file, so this must run again
   // whenever a set changes, as importSequences does after renumbering nodes. The three node sets
   // share one flag.
   dirtyFlags = 0;
   if (rotationSet.testAll() || translationSet.testAll() || scaleSet.testAll())
      dirtyFlags |= TransformDirty;
   if (visibilitySet.testAll())
      dirtyFlags |= VisDirty;
   if (frameSet.testAll())
      dirtyFlags |= FrameDirty;
   if (materialFrameSet.testAll())
      dirtyFlags |= MatFrameDirty;
   if (decalSet.testAll())
      dirtyFlags |= DecalDirty;
   if (iflSet.testAll())
      dirtyFlags |= IflDirty;
}

// The layout follows readVersion, which must be set before the call. The plain fields are read
// without checking each one; a failed read shows in the stream status tested at the end, together
// with the ranges of the counts and times. The object is filled even when the result is false, so
// a caller must drop it then.
bool TSShape::Sequence::read(Stream& stream, bool readNameIndex, S32* oldFirstKeyframe)
{
   const S32 v = readVersion;
   if (readNameIndex)
      stream.read(&nameIndex);
   // Starts from zero because files before version 22 have no flag word, and their three bytes are
   // merged in further down.
   flags = 0;
   if (v >= 22)
      stream.read(&flags);
   if (v >= 17)
      stream.read(&keyframeCount);
   else
   {
      // Old records give a half-open range: first 10 and end 25 make 15 keyframes.
      S32 first = 0, end = 0;
      stream.read(&first);
      stream.read(&end);
      // A span past the integers reads as no span at all, which is refused below.
      const S64 span = S64(end) - S64(first);
      keyframeCount = span >= 0 && span <= S64(S32_MAX) ? S32(span) : -1;
      if (oldFirstKeyframe)
         *oldFirstKeyframe = first;
   }
   stream.read(&duration);
   if (v < 22)
   {
      // Any non-zero byte sets its flag, so the bytes 1, 0, 1 give SeqBlend and SeqTracksPath.
      U8 blend = 0, cyclic = 0, tracksPath = 0;
      stream.read(&blend);
      stream.read(&cyclic);
      stream.read(&tracksPath);
      flags |= (blend ? U32(SeqBlend) : 0u) | (cyclic ? U32(SeqCyclic) : 0u) | (tracksPath ? U32(SeqTracksPath) : 0u);
   }
   stream.read(&priority);
   stream.read(&firstGroundFrame);
   stream.read(&groundFrameCount);
   if (v >= 22)
   {
      stream.read(&baseRotation);
      stream.read(&baseTranslation);
      stream.read(&baseScale);
      stream.read(&baseObjectState);
      stream.read(&baseDecalState);
   }
   else if (v >= 17)
   {
      // These versions keep rotation and translation together in one node state, so a single base
      // serves both. Files before 17 store no bases at all; setOldKeyBases supplies them once the
      // record has been read.
      stream.read(&baseRotation);
      baseTranslation = baseRotation;
      stream.read(&baseObjectState);
      stream.read(&baseDecalState);
   }
   // Files too old to hold triggers or a start time get zeros, so nothing from an earlier use of
   // the object remains.
   firstTrigger = triggerCount = 0;
   if (v >= 9)
   {
      stream.read(&firstTrigger);
      stream.read(&triggerCount);
   }
   sourceStartTime = 0.0f;
   if (v >= 8)
      stream.read(&sourceStartTime);

   // The sets follow one another without any offsets, so after one fails the rest cannot be
   // located; ok stops further reads.
   bool ok = rotationSet.read(stream);
   // Before version 22 a node state holds both values, so the nodes that rotate are also the nodes
   // that translate.
   if (v >= 22)
      ok = ok && translationSet.read(stream) && scaleSet.read(stream);
   else
      translationSet = rotationSet;
   // Takes up the sets that old files hold but the sequence has no field for; they must still be
   // read to bring the stream to the next field.
   TSIntegerSet dropped;
   if (v < 17)
      ok = ok && dropped.read(stream);
   if (v >= 11)
      ok = ok && decalSet.read(stream);
   if (v >= 6)
      ok = ok && iflSet.read(stream);
   ok = ok && visibilitySet.read(stream) && frameSet.read(stream) && materialFrameSet.read(stream);
   if (v < 17)
      ok = ok && dropped.read(stream);
   computeDirtyFlags();
   // Times are played as positions: a duration that is not a finite, non-negative number has none.
   return ok && stream.getStatus() == Stream::StreamOk && keyframeCount >= 0 && groundFrameCount >= 0 &&
          triggerCount >= 0 && std::isfinite(duration) && duration >= 0.0f && std::isfinite(sourceStartTime);
}

// Writes only the newest layout, so the order here must match the version 22 and later branches of
// read. Blend, cyclic and path go out inside flags.
bool TSShape::Sequence::write(Stream& stream, bool writeNameIndex) const
{
   if (writeNameIndex)
      stream.write(nameIndex);
   stream.write(flags);
   stream.write(keyframeCount);
   stream.write(duration);
   stream.write(priority);
   stream.write(firstGroundFrame);
   stream.write(groundFrameCount);
   for (S32 value :
        { baseRotation, baseTranslation, baseScale, baseObjectState, baseDecalState, firstTrigger, triggerCount })
      stream.write(value);
   stream.write(sourceStartTime);
   // The sets carry no labels in the file: swapping two here would load one set's members into the
   // other without an error.
   for (const TSIntegerSet* set :
        { &rotationSet, &translationSet, &scaleSet, &decalSet, &iflSet, &visibilitySet, &frameSet, &materialFrameSet })
      set->write(stream);
   return stream.getStatus() == Stream::StreamOk;
}

//------------------------------------------------------------------------------

S32 TSShape::readImportName(Stream& stream, bool addMissing)
{
   // Returns a name index, -1 for an empty name or, when addMissing is false, what findName gave
   // for an unknown one, and -2 for a name that cannot be read or is refused. Callers must tell -2
   // from -1, since an unnamed sequence is accepted.
   U32 length = 0;
   if (!stream.read(&length))
      return -2;
   if (length == 0)
      return -1;
   // Longer names do not fit the name buffer; the caller says what it refused.
   if (length > MaxImportName)
      return -2;
   char buffer[MaxImportName + 1];
   if (!stream.read(length, buffer))
      return -2;
   buffer[length] = '\0';
   // A zero byte inside the name would cut it short: four bytes "ab", zero, "c" would be looked up
   // as "ab".
   if (std::strlen(buffer) != length)
      return -2;
   const S32 found = findName(buffer);
   if (found >= 0 || !addMissing)
      return found;
   return addName(buffer);
}

namespace
{
   U32 objectMembers(const TSShape::Sequence& sequence)
   {
      // Merges the three sets so that an object found in several of them counts once, because a
      // sequence has one object state base for visibility, frame and material frame together.
      TSIntegerSet objectSet = sequence.visibilitySet;
      objectSet.insertAll(sequence.frameSet);
      objectSet.insertAll(sequence.materialFrameSet);
      return objectSet.count();
   }
}

void TSShape::setOldKeyBases(Sequence& sequence, const S32 oldStart[3])
{
   // The three starts are for node, object and decal keys, in that order. Counting the rotation
   // set is enough for both node bases, since read makes the translation set equal to it in these
   // versions. A sequence that animates no objects or no decals keeps the base it had.
   sequence.baseRotation = sequence.baseTranslation = sequence.rotationSet.count() > 0 ? oldStart[0] : 0;
   if (objectMembers(sequence) > 0)
      sequence.baseObjectState = oldStart[1];
   if (sequence.decalSet.count() > 0)
      sequence.baseDecalState = oldStart[2];
}

void TSShape::transposeOldKeys(const Sequence& sequence)
{
   // Keyframe-major blocks become member-major: [k][m] moves to [m][k].
   const S32 kf = sequence.keyframeCount;
   auto transpose = [kf](auto* table, S64 size, S32 base, S32 members)
   {
      // A block that does not lie wholly within its table is left as it is. The test uses 64 bits
      // and comes before the plain integer products below, which are then bounded by the table's
      // size.
      if (members <= 0 || kf <= 0 || base < 0 || S64(base) + S64(kf) * members > size)
         return;
      using T = std::remove_reference_t<decltype(table[0])>;
      // The reordering needs a copy, since writing in place would overwrite keys not yet moved.
      Vector<T> copy;
      copy.setSize(U32(kf * members));
      // With 3 keyframes and 2 members a and b, the order a0 b0 a1 b1 a2 b2 becomes a0 a1 a2 b0 b1
      // b2: a1 (k 1, m 0) moves from offset 2 to 1, and b1 from 3 to 4.
      for (S32 k = 0; k < kf; k++)
         for (S32 m = 0; m < members; m++)
            copy[U32(m * kf + k)] = table[base + k * members + m];
      for (S32 i = 0; i < kf * members; i++)
         table[base + i] = copy[U32(i)];
   };
   // Rotations and translations share this count because their sets are equal in the versions that
   // need the transposition.
   const S32 rotationMembers = S32(sequence.rotationSet.count());
   transpose(keyRotations.address(), keyRotations.size(), sequence.baseRotation, rotationMembers);
   transpose(keyTranslations.address(), keyTranslations.size(), sequence.baseTranslation, rotationMembers);
   transpose(objectStates.address, objectStates.count, sequence.baseObjectState, S32(objectMembers(sequence)));
   transpose(decalStates.address, decalStates.count, sequence.baseDecalState, S32(sequence.decalSet.count()));
}

namespace
{
   /// The sizes of everything an import appends to, to put the shape back on a refusal.
   struct ImportMark
   {
      U32 names, sequences, rotations, translations, uniform, aligned, arbitraryRotations, arbitraryFactors,
         groundRotations, groundTranslations, triggers;

      explicit ImportMark(const TSShape& s)
         : names(s.names.size()), sequences(s.sequences.size()), rotations(s.keyRotations.size()),
           translations(s.keyTranslations.size()), uniform(s.keyUniformScales.size()),
           aligned(s.keyAlignedScales.size()), arbitraryRotations(s.keyArbitraryScaleRotations.size()),
           arbitraryFactors(s.keyArbitraryScaleFactors.size()), groundRotations(s.groundRotations.size()),
           groundTranslations(s.groundTranslations.size()), triggers(s.triggers.size())
      {
      }

      /// Everything but the names of the nodes read (which stay, as the node map added them).
      void restore(TSShape& s, U32 keepNames) const
      {
         // The caller chooses how many names survive. All refusals but one pass the present size;
         // a node missing from the shape passes the size from before its name was read, so a name
         // just added for it goes again.
         s.names.setSize(keepNames);
         s.sequences.setSize(sequences);
         s.keyRotations.setSize(rotations);
         s.keyTranslations.setSize(translations);
         s.keyUniformScales.setSize(uniform);
         s.keyAlignedScales.setSize(aligned);
         s.keyArbitraryScaleRotations.setSize(arbitraryRotations);
         s.keyArbitraryScaleFactors.setSize(arbitraryFactors);
         s.groundRotations.setSize(groundRotations);
         s.groundTranslations.setSize(groundTranslations);
         s.triggers.setSize(triggers);
      }
   };

   // One node state of a file before version 22, 8 bytes of rotation and 12 of translation, which
   // importSequences splits between the two key tables.
   struct NodeState
   {
      QuaternionS16 rotation;
      Point3F translation;
   };
}

// Appends a file's sequences to this shape. The file's nodes are matched to the shape's by name,
// the key tables are appended, and each sequence is then renumbered from the file's node, key and
// trigger numbers to the shape's. The offsets are taken from the table sizes before anything is
// appended, so that order must hold. Sequences join the shape near the end, validate judges the
// result, and init runs only when it passes. A refusal prints one line and shrinks the appended
// tables through ImportMark.
bool TSShape::importSequences(Stream& stream)
{
   U32 version = 0;
   if (!stream.read(&version))
   {
      Con::errorf("Sequence import failed: empty file.");
      return false;
   }
   // Compared as unsigned, so a version with its top bit set counts as too new instead of
   // negative.
   if (version > U32(currentVersion))
   {
      Con::errorf("Sequence import failed:  shape exporter newer than running executable.");
      return false;
   }
   readVersion = S32(version);
   const S32 v = readVersion;
   // Must be taken before the first append, since it records the sizes to go back to.
   const ImportMark mark(*this);

   // Node map: the c-th file node of a name goes to the c-th shape node of that name.
   U32 fileNodes = 0;
   // A name takes at least the 4 bytes of its length, which limits how many nodes the rest of the
   // stream can hold.
   if (!readCount(stream, 4, fileNodes))
   {
      Con::errorf("Sequence import failed: bad node count.");
      return false;
   }
   Vector<S32> nodeMap, fileNames;
   for (U32 i = 0; i < fileNodes; i++)
   {
      const U32 namesBefore = names.size();
      const S32 name = readImportName(stream, true);
      if (name == -2)
      {
         Con::errorf("Sequence import failed: bad node name.");
         mark.restore(*this, names.size());
         return false;
      }
      S32 node = -1;
      S32 earlier = 0;
      // Counts the earlier file nodes of the same name; unnamed nodes are never counted as
      // duplicates.
      for (S32 other : fileNames)
         earlier += other == name && name >= 0 ? 1 : 0;
      if (earlier == 0)
         node = findNode(name);
      else
      {
         // Since seen rises only on a matching name, earlier 1 passes over the first match (0 is
         // not 1) and takes the second.
         S32 seen = 0;
         for (S32 n = 0; n < nodes.count && node < 0; n++)
            if (nodes[n].nameIndex == name && seen++ == earlier)
               node = n;
         if (node < 0)
         {
            Con::errorf("Sequence import failed: sequence node \"%s\" duplicated more in sequence than in shape.",
                        getName(name));
            mark.restore(*this, names.size());
            return false;
         }
      }
      if (node < 0)
      {
         Con::errorf("Sequence import failed:  sequence node \"%s\" not found in base shape.",
                     name >= 0 ? getName(name) : "");
         mark.restore(*this, namesBefore);
         return false;
      }
      // Both lists are indexed by file node: fileNames serves the duplicate count above, nodeMap
      // the renumbering of the sequence sets.
      fileNames.push_back(name);
      nodeMap.push_back(node);
   }

   bool ok = true;
   // Always returns false, so a caller can report, undo and leave in one statement. The names read
   // so far stay in the shape.
   auto refuse = [&](const char* what)
   {
      Con::errorf("Sequence import failed: %s.", what);
      mark.restore(*this, names.size());
      return false;
   };
   U32 reserved = 0, sourceObjects = 0;
   ok = stream.read(&reserved) && stream.read(&sourceObjects);
   Vector<S32> oldStarts;
   if (ok && v < 17)
   {
      // The check against 12 bytes for each entry also keeps count * 3 from wrapping.
      U32 count = 0;
      ok = readCount(stream, 12, count) && appendRaw(stream, oldStarts, count * 3);
   }
   if (!ok)
      return refuse("bad header");

   // In files before version 22 the key numbers start after one number for each file node. With
   // 100 rotations in the shape and 10 file nodes the base is 90, so file number 10 lands on 100,
   // the first key appended. From 22 on, file number 0 does.
   const S32 nodeOffset = v < 22 ? S32(fileNodes) : 0;
   const S32 rotationBase = S32(keyRotations.size()) - nodeOffset;
   const S32 translationBase = S32(keyTranslations.size()) - nodeOffset;
   const S32 uniformBase = S32(keyUniformScales.size());
   const S32 alignedBase = S32(keyAlignedScales.size());
   const S32 arbitraryBase = S32(keyArbitraryScaleRotations.size());
   // In older files a ground frame number refers to a node state, so it is left alone here and
   // resolved after the sequences are read.
   const S32 groundBase = v >= 22 ? S32(groundTranslations.size()) : 0;
   for (U32 i = 0; i + 2 < oldStarts.size(); i += 3)
      if (!shiftIndex(oldStarts[i], rotationBase) ||
          !shiftIndex(oldStarts[i + 1], S64(objectStates.count) - S64(sourceObjects)))
         return refuse("an old key start out of range");

   if (v < 22)
   {
      U32 count = 0;
      ok = readCount(stream, 20, count);
      // A state is pushed to both tables even when its read failed; the loop then ends and the
      // refusal below removes it.
      for (U32 i = 0; ok && i < count; i++)
      {
         NodeState state;
         ok = stream.read(8, &state.rotation) && stream.read(12, &state.translation);
         keyRotations.push_back(state.rotation);
         keyTranslations.push_back(state.translation);
      }
   }
   else
   {
      U32 arbitrary = 0, ground = 0;
      // The chain runs from left to right and so must keep the file's order. The two arbitrary
      // scale tables share one count, as do the two ground tables, hence 20 bytes per entry: 8 of
      // rotation and 12 of factor or translation.
      ok = readTable(stream, keyRotations) && readTable(stream, keyTranslations) &&
           readTable(stream, keyUniformScales) && readTable(stream, keyAlignedScales) &&
           readCount(stream, 20, arbitrary) && appendRaw(stream, keyArbitraryScaleRotations, arbitrary) &&
           appendRaw(stream, keyArbitraryScaleFactors, arbitrary) && readCount(stream, 20, ground) &&
           appendRaw(stream, groundTranslations, ground) && appendRaw(stream, groundRotations, ground);
   }
   if (!ok)
      return refuse("bad key tables");

   U32 sequenceCount = 0;
   ok = stream.read(&reserved) && readCount(stream, 60, sequenceCount);
   if (!ok)
      return refuse("bad sequence count");
   // Taken while the shape holds only its own triggers; the file's are appended after the
   // sequences.
   const S32 triggerBase = S32(triggers.size());
   // Sequences wait here until their bases, sets and ground frames are converted, so the shape's
   // list does not receive a half-converted one.
   Vector<Sequence> imported;
   Vector<S32> oldFirstKeyframes;
   for (U32 i = 0; i < sequenceCount; i++)
   {
      Sequence sequence;
      sequence.nameIndex = readImportName(stream, true);
      S32 oldFirst = 0;
      if (sequence.nameIndex == -2 || !sequence.read(stream, false, &oldFirst))
         return refuse("bad sequence");
      // Scale keys lie in one of three tables and the flags tell which, so the offset has to come
      // from the same table. With none of the flags set, the base is left as it is.
      S64 scaleBase = 0;
      if (v >= 22)
      {
         if (sequence.flags & Sequence::ScaleUniform)
            scaleBase = uniformBase;
         else if (sequence.flags & Sequence::ScaleAligned)
            scaleBase = alignedBase;
         else if (sequence.flags & Sequence::ScaleArbitrary)
            scaleBase = arbitraryBase;
      }
      // Files before version 17 are passed over: their bases come from oldStarts, whose node
      // starts have already been shifted.
      if (v >= 17 &&
          (!shiftIndex(sequence.baseRotation, rotationBase) || !shiftIndex(sequence.baseTranslation, translationBase) ||
           !shiftIndex(sequence.baseScale, scaleBase)))
         return refuse("a key base out of range");
      for (TSIntegerSet* set : { &sequence.rotationSet, &sequence.translationSet, &sequence.scaleSet })
      {
         // Keeps the nodeMap lookups below within the nodes the file named.
         if (set->end() > S32(fileNodes))
            return refuse("a sequence animates a node the file does not name");
         // Built apart from the set being walked, which would otherwise mix file numbers with
         // shape numbers. With file nodes 0, 1, 2 mapped to 2, 5, 7, the set {0, 2} becomes {2,
         // 7}.
         TSIntegerSet mapped;
         for (S32 n = set->start(); n < S32(TSIntegerSet::MAX); set->next(n))
         {
            if (nodeMap[n] >= S32(TSIntegerSet::MAX))
               return refuse("a node beyond what a sequence can animate");
            mapped.set(U32(nodeMap[n]));
         }
         *set = mapped;
      }
      if (!shiftIndex(sequence.firstTrigger, triggerBase) || !shiftIndex(sequence.firstGroundFrame, groundBase))
         return refuse("a trigger or ground frame base out of range");
      sequence.computeDirtyFlags();
      imported.push_back(sequence);
      oldFirstKeyframes.push_back(oldFirst);
   }
   if (v < 17)
   {
      // Old starts are matched to sequences by position, three to a sequence, so there must be
      // enough of them before they are indexed.
      if (oldStarts.size() < imported.size() * 3)
         return refuse("missing old key starts");
      for (U32 i = 0; i < imported.size(); i++)
         setOldKeyBases(imported[i], &oldStarts[i * 3]);
   }
   if (v < 22)
      for (Sequence& sequence : imported)
      {
         // Older files keep ground frames among the node states. They are copied to the ground
         // tables, and the sequence is pointed at the first copy. With a rotation base of 90, a
         // first frame of 30 and a count of 2, rotations 120 and 121 are copied.
         const S32 first = S32(groundTranslations.size());
         for (S32 j = 0; j < sequence.groundFrameCount; j++)
         {
            const S64 at = S64(sequence.firstGroundFrame) + j;
            // The two tables have separate bases and sizes, so the number is checked against both;
            // the sums are in 64 bits and cannot wrap.
            if (rotationBase + at < 0 || rotationBase + at >= S64(keyRotations.size()) || translationBase + at < 0 ||
                translationBase + at >= S64(keyTranslations.size()))
               return refuse("a ground frame names a missing node state");
            groundTranslations.push_back(keyTranslations[U32(translationBase + at)]);
            groundRotations.push_back(keyRotations[U32(rotationBase + at)]);
         }
         sequence.firstGroundFrame = first;
      }
   if (v >= 9 && !readTable(stream, triggers))
      return refuse("bad triggers");

   // Transposing needs the final bases and the loaded key tables, so it comes last, just before
   // the check of the whole shape.
   for (const Sequence& sequence : imported)
   {
      sequences.push_back(sequence);
      if (v < 17)
         transposeOldKeys(sequence);
   }
   // The refusal's own line says what was refused: the check prints none.
   if (!validate(false))
      return refuse("the sequences name keys the file does not hold");
   init();
   return true;
}

// Writes the shape's tables whole and its nodes in their own order, so file numbers equal shape
// numbers and the bases and sets go out unchanged; importSequences does the renumbering.
// Individual writes are not checked: a failure shows in the stream status at the end.
bool TSShape::exportSequences(Stream& stream) const
{
   stream.write(U32(currentVersion));
   stream.write(U32(nodes.count));
   for (const Node& node : nodes)
      writeName(stream, node.nameIndex >= 0 ? getName(node.nameIndex) : nullptr);
   stream.write(U32(0));
   stream.write(U32(objects.count));
   writeTable(stream, keyRotations);
   writeTable(stream, keyTranslations);
   writeTable(stream, keyUniformScales);
   writeTable(stream, keyAlignedScales);
   // Only the rotation count is written, and the reader uses it for the factors as well, so both
   // tables must have the same length. The ground tables below depend on the same rule, with
   // translations first.
   stream.write(keyArbitraryScaleRotations.size());
   stream.write(keyArbitraryScaleRotations.size() * 8, keyArbitraryScaleRotations.address());
   stream.write(keyArbitraryScaleFactors.size() * 12, keyArbitraryScaleFactors.address());
   stream.write(groundTranslations.size());
   stream.write(groundTranslations.size() * 12, groundTranslations.address());
   stream.write(groundRotations.size() * 8, groundRotations.address());
   stream.write(U32(0));
   stream.write(U32(sequences.size()));
   for (const Sequence& sequence : sequences)
   {
      // The name goes out as text, since an index would mean nothing in another shape; false keeps
      // the record from writing the index too.
      writeName(stream, sequence.nameIndex >= 0 ? getName(sequence.nameIndex) : nullptr);
      sequence.write(stream, false);
   }
   writeTable(stream, triggers);
   return stream.getStatus() == Stream::StreamOk;
}
