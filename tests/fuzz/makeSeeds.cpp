// Writes the binary seeds of the fuzz corpora with the engine's own writers: compiled scripts made from
// the script seeds (whole, and damaged in each part of the format), bit stream packets, net event
// bodies, font cache files and glyph strips.
//
// Usage: fuzz_makeSeeds <tests/fuzz/corpus>. Run it when a format changes; the output is committed
// (compiled scripts as ".dso.bin", since ".dso" files are build output to git).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "console/script/codeBlock.h"
#include "console/script/compiler.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "dgl/gFont.h"
#include "dgl/textureManager.h"
#include "fontFuzz.h"
#include "fuzzSupport.h"
#include "seedFiles.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/shapeImage.h"
#include "interior/interiorInstance.h"
#include "interior/interiorMap.h"
#include "sky/sky.h"
#include "game/audioEmitter.h"
#include "game/gameConnectionEvents.h"
#include "game/item.h"
#include "player/player.h"
#include "game/physicalZone.h"
#include "game/projectile.h"
#include "game/camera.h"
#include "game/missionArea.h"
#include "game/missionMarker.h"
#include "game/pathCamera.h"
#include "game/trigger.h"
#include "game/shapeBase.h"
#include "game/staticShape.h"
#include "game/tsStatic.h"
#include "game/pathedInterior.h"
#include "terrain/sun.h"
#include "game/vgDecalProjector.h"
#include "game/fxBase/fxLight.h"
#include "game/vgLightObject.h"
#include "game/volumeLight.h"
#include "fx/particleEmitter.h"
#include "fx/particleEmitterNode.h"
#include "fx/debris.h"
#include "fx/explosion.h"
#include "fx/fireballAtmosphere.h"
#include "fx/splash.h"
#include "fx/fxRenderObject.h"
#include "fx/fxSunLight.h"
#include "fx/fxFoliageReplicator.h"
#include "fx/fxShapeReplicator.h"
#include "fx/lightning.h"
#include "fx/precipitation.h"
#include "fx/weatherLightning.h"
#include "water/waterBlock.h"
#include "editor/terrainEditSync.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "vehicles/flyingVehicle.h"
#include "vehicles/hoverVehicle.h"
#include "vehicles/rigidShape.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicleBlocker.h"
#include "vehicles/wheeledVehicle.h"
#include "sim/netInterface.h"
#include "sim/netStringTable.h"
#include "sim/simPath.h"

namespace fs = std::filesystem;

namespace
{
   using SeedFiles::Bytes;
   using SeedFiles::getU32;
   using SeedFiles::putU32;
   const auto writeFile = SeedFiles::write;

   //--- compiled scripts ------------------------------------------------------------------------------

   /// The compiled file of a script, version word first; empty when it does not compile.
   Bytes compileScript(const std::string& text, const std::string& fileName)
   {
      // The result is filled by the compiler and handed on to the writer below. Of the two ways to
      // get an empty return, the first is a syntax error here, the second a stream that could not
      // take the version word or the code; callers tell neither apart and just skip an empty file.
      Compiler::CompileResult result;
      Compiler::compileText(text.c_str(), fileName.c_str(), Compiler::IdentFile, result);
      // An empty text still makes a file (of one RETURN); a text with an error makes none.
      if (result.syntaxError)
         return {};
      // The stream writes straight into this 1 MiB buffer, and the resize at the end trims it to
      // what was written. Without the trim a seed would carry about a megabyte of trailing zero
      // bytes.
      Bytes bytes(1 << 20);
      MemStream stream(U32(bytes.size()), bytes.data());
      // The version word has to go down before the code, because writeCompiled is called on the
      // same stream and continues where it stands. findLayout counts on this and starts its walk
      // at offset 4.
      if (!stream.write(U32(ConsoleScriptEngine::CompiledVersion)) || !CodeBlock::writeCompiled(stream, result))
         return {};
      // The trim needs the position after the last write; taken earlier it would cut the file
      // short.
      bytes.resize(stream.getPosition());
      return bytes;
   }

   /// Where the parts of a compiled file start.
   struct Layout
   {
      // These members are byte offsets into the file, although several are named as sizes or
      // counts. codeSize, for example, says where the number of code words stands; the number
      // itself is read with getU32 at that offset. That is what lets the damaged variants
      // overwrite a count in place.
      size_t globalStringSize, functionStringSize, globalFloatCount, functionFloatCount;
      size_t codeSize, pairCount, code, pairs, identCount, identifiers;
   };

   // Walks the file from front to back, since where a part starts depends on the counts in the
   // parts before it. It expects a whole file as compileScript returns it and takes the counts in
   // it at their word, so it must run on the good bytes and not on a damaged copy.
   Layout findLayout(const Bytes& bytes)
   {
      Layout layout;
      // The first four bytes are the version word. From there a string table is its size word plus
      // that many bytes: with a first table of 10 bytes the second one starts at 4 + 4 + 10 = 18.
      size_t at = 4;
      layout.globalStringSize = at;
      at += 4 + getU32(bytes, at);
      layout.functionStringSize = at;
      at += 4 + getU32(bytes, at);
      layout.globalFloatCount = at;
      // A float entry takes 8 bytes, so a table of 2 floats moves the walk on by 4 + 16 = 20
      // bytes. The count is widened to size_t before it is used, to keep the product out of 32-bit
      // arithmetic.
      at += 4 + 8 * size_t(getU32(bytes, at));
      layout.functionFloatCount = at;
      at += 4 + 8 * size_t(getU32(bytes, at));
      layout.codeSize = at;
      // The code size and the pair count stand side by side ahead of the code, which is why the
      // pair count is at +4 and the code itself at +8, while the pairs come after the code.
      layout.pairCount = at + 4;
      layout.code = at + 8;
      const U32 words = getU32(bytes, layout.codeSize);
      at = layout.code;
      // Code words have no fixed width: a byte of 0xFF opens a word of five bytes, and another
      // value is a word of one byte. The end of the code can therefore be found only by stepping
      // through it. Three words stored as 1, 5 and 1 bytes move the walk on by 7.
      for (U32 i = 0; i < words; i++)
         at += bytes[at] == 0xFF ? 5 : 1;
      layout.pairs = at;
      // A pair is two 32-bit words, 8 bytes: the variants below treat the first as a line and the
      // second as a place in the code. With 3 pairs the identifier count stands 24 bytes after the
      // first pair.
      layout.identCount = at + 8 * size_t(getU32(bytes, layout.pairCount));
      // The identifier records follow their count directly. The variants below address the first
      // record as an offset word, a count word at +4, and its first place in the code at +8.
      layout.identifiers = layout.identCount + 4;
      return layout;
   }

   /// One damage per part of the format, each a seed of its own.
   void writeDamagedVariants(const fs::path& dir, const std::string& stem, const Bytes& good)
   {
      // The offsets are found once, on the undamaged file, and hold for the variants because each
      // of them starts from a fresh copy of it.
      const Layout layout = findLayout(good);
      // Copies the good file, applies one damage and names the result after it: with the stem
      // "operators" and "noCode" the seed is "operators-noCode.dso.bin". The copy keeps one damage
      // from reaching the next variant.
      auto variant = [&](const char* what, auto damage) {
         Bytes bytes = good;
         damage(bytes);
         writeFile(dir / (stem + "-" + what + ".dso.bin"), bytes);
      };

      variant("cutThird", [](Bytes& b) { b.resize(b.size() / 3); });
      variant("cutLastByte", [](Bytes& b) { b.pop_back(); });
      variant("hugeStrings", [&](Bytes& b) { putU32(b, layout.globalStringSize, 0xFFFFFFF0u); });
      // The number is picked for its product: 0x20000001 entries of 8 bytes are 0x100000008 bytes,
      // which in 32 bits wraps round to 8. A reader that multiplies in 32 bits would take the
      // table for a tiny one.
      variant("hugeFloats", [&](Bytes& b) { putU32(b, layout.functionFloatCount, 0x20000001u); });
      // This is the largest positive signed 32-bit number, so it is far past the file's end and
      // one step short of turning negative.
      variant("hugeCode", [&](Bytes& b) { putU32(b, layout.codeSize, 0x7FFFFFFFu); });
      variant("noCode", [&](Bytes& b) { putU32(b, layout.codeSize, 0); });
      // At 8 bytes a pair, 0x10000000 pairs are 0x80000000 bytes: the product still fits an
      // unsigned 32-bit number but is negative in a signed one.
      variant("hugePairs", [&](Bytes& b) { putU32(b, layout.pairCount, 0x10000000u); });
      variant("badOpcode", [&](Bytes& b) { b[layout.code] = 0x7E; });
      variant("wideWord", [&](Bytes& b) {
         // A one-byte word grown to its five-byte form with a value past every table.
         Bytes wide = { 0xFF, 0xF0, 0xFF, 0xFF, 0x7F };
         // Five bytes take the place of one, so the file grows by four and the parts behind the
         // code move with it. The counts stay true, since the number of words is the same; the
         // offsets in layout no longer hold for this copy past the change. Read low byte first,
         // the new value is 0x7FFFFFF0.
         b.erase(b.begin() + long(layout.code + 1));
         b.insert(b.begin() + long(layout.code + 1), wide.begin(), wide.end());
      });
      // With no pairs, the offset of the first pair is also the offset of the identifier count,
      // and these variants would damage that part instead of the one they are named for.
      if (getU32(good, layout.pairCount))
      {
         // The pair is pointed past the end by the file's own code size: for 40 code words it
         // names word 45. Derived this way, the seed stays out of range however the base script
         // grows.
         variant("pairPastCode", [&](Bytes& b) { putU32(b, layout.pairs + 4, getU32(b, layout.codeSize) + 5); });
         variant("pairOnOperand", [&](Bytes& b) { putU32(b, layout.pairs + 4, 1); });
         // 0x01000000 is 2 to the 24th, the first line number that no longer fits in 24 bits.
         variant("hugeLine", [&](Bytes& b) { putU32(b, layout.pairs, 0x01000000u); });
      }
      // The four variants below rewrite words of the first identifier record, which exists only
      // when the count is not zero.
      if (getU32(good, layout.identCount))
      {
         variant("identOffset", [&](Bytes& b) { putU32(b, layout.identifiers, 0xFFFFFFFFu); });
         variant("identCount", [&](Bytes& b) { putU32(b, layout.identifiers + 4, 0x40000000u); });
         variant("identOnOpcode", [&](Bytes& b) { putU32(b, layout.identifiers + 8, 0); });
         variant("identPastCode", [&](Bytes& b) { putU32(b, layout.identifiers + 8, 0xFFFFFFFEu); });
      }
      // The count word is in the file even when it is zero, so this variant and the next stand
      // outside the two conditions above.
      variant("hugeIdentCount", [&](Bytes& b) { putU32(b, layout.identCount, 0xFFFFFFFFu); });
      // Nothing but the version word differs from the good file, so a refusal of this seed can
      // come only from the version.
      variant("oldVersion", [](Bytes& b) { putU32(b, 0, 35); });
   }

   void makeCompiledSeeds(const fs::path& corpus)
   {
      // The input of this step is the seed corpus of another target, the script compiler's. A
      // script added there gives a compiled seed here on the next run, with no list to keep in
      // this file.
      const fs::path scripts = corpus / "scriptCompiler";
      const fs::path out = corpus / "compiledScript";
      fs::create_directories(out);

      std::vector<fs::path> files;
      // Only the two script extensions are taken, so other files lying in the corpus directory do
      // no harm.
      for (const auto& entry : fs::directory_iterator(scripts))
         if (entry.path().extension() == ".cs" || entry.path().extension() == ".bas")
            files.push_back(entry.path());
      // A directory is listed in no set order. Sorting makes a run go through the scripts in the
      // same order on each machine.
      std::sort(files.begin(), files.end());

      // The damaged variants come from one named script: chosen by size, a new script would move
      // them to other files and leave the old ones behind.
      const std::string damagedStem = "operators";
      // This stays empty if the named script is missing, does not compile, or compiles to more
      // than 4096 bytes, since the copy is made after the size check. In that case no damaged
      // variants are written and those already in the corpus stay as they are.
      Bytes damagedBase;
      for (const fs::path& file : files)
      {
         std::ifstream in(file, std::ios::binary);
         std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // The compiler is given a made-up relative name instead of the path on disk, so that
         // nothing of the machine's own directories is passed to it.
         Bytes bytes = compileScript(text, "fuzz/" + file.filename().string());
         // Seeds stay small: a big one only slows the fuzzer down.
         if (bytes.empty() || bytes.size() > 4096)
            continue;
         // The output takes the stem alone, so two scripts that differ only in extension would
         // share one output file. The sort puts ".bas" before ".cs", and the latter would be the
         // one left. Script seeds therefore need distinct stems.
         writeFile(out / (file.stem().string() + ".dso.bin"), bytes);
         if (file.stem() == damagedStem)
            damagedBase = bytes;
      }
      // These two bypass the size and emptiness checks of the loop. The first holds a compiled
      // file with nothing to run, the second just a version word and no part behind it.
      writeFile(out / "empty.dso.bin", compileScript("", "fuzz/empty.cs"));
      writeFile(out / "versionOnly.dso.bin", Bytes{ 36, 0, 0, 0 });
      if (!damagedBase.empty())
         writeDamagedVariants(out, damagedStem, damagedBase);
   }

   //--- bit stream packets ------------------------------------------------------------------------------
   // The fuzz target reads a setup byte, then operations: a 4-bit number, bit counts as 6-bit values
   // (taken modulo their range), then the value.

   enum Operation : U32
   {
      // The position in this list is the number put on the wire, so the order must agree with the
      // target's own numbering. Sixteen operations, 0 to 15, fill the 4 bits that op() writes; a
      // seventeenth would need a wider number on both sides.
      OpFlag, OpInt, OpSignedInt, OpRangedU32, OpClassId, OpFloat, OpSignedFloat, OpNormal, OpNormalZ,
      OpCompressedPoint, OpCompressionPoint, OpAffineTransform, OpString, OpBits, OpBytes, OpSeek,
   };

   // Builds one packet: op() puts down an operation's number and returns the stream, through which
   // the caller writes the parameters and the value; bytes() then copies out the packet behind its
   // set-up byte. The writer checks no parameters against the operation, so their order is up to
   // the caller.
   class PacketWriter
   {
   public:
      // The set-up byte is kept for the output and its bits 1 and 2 are also acted on here,
      // because strings and points are encoded against the stream's state. A writer left in
      // another state than the reader would give packets that mean something else.
      explicit PacketWriter(U8 setup) : mSetup(setup), mStream(mBuffer, sizeof(mBuffer))
      {
         // The buffer has no initial value of its own. Cleared, the unused bits of the last byte
         // are zero, and a rerun gives the same file.
         std::memset(mBuffer, 0, sizeof(mBuffer));
         if (setup & 1)
            mStream.setStringBuffer(mStringBuffer);
         // Points are written relative to this one once it is set. The seeds with set-up 2 choose
         // their points around it, so both move together if it changes.
         if (setup & 2)
            mStream.setCompressionPoint(1.0f, -2.0f, 300.5f);
      }

      // The reference is to the same stream each time. That is why the callers keep the one from
      // the first call and go on using it after later calls whose result they drop.
      BitStream& op(Operation operation)
      {
         mStream.writeInt(operation, 4);
         return mStream;
      }
      /// A bit count the target maps into [low, high].
      void count(S32 value, S32 low) { mStream.writeInt(U32(value - low), 6); }

      // Copies the packet and leaves the writer as it was, so it can be called twice for a whole
      // and a cut seed. A cut of 0 means whole; a cut as large as the packet or larger is ignored,
      // so that the set-up byte always stays.
      Bytes bytes(U32 cut = 0)
      {
         Bytes out{ mSetup };
         // The position counts whole bytes, so a packet ending in the middle of a byte carries
         // that byte with its spare bits at zero.
         const U32 size = mStream.getPosition();
         out.insert(out.end(), mBuffer, mBuffer + size);
         if (cut && cut < out.size())
            out.resize(out.size() - cut);
         // With a cut of 2, a packet of 30 bytes comes out as 28: the loss is at the end, and the
         // operations before it still read well.
         return out;
      }

   private:
      U8 mSetup;
      // One fixed buffer of 2048 bytes holds the whole packet. The largest seeds here, the ones
      // with a string of 255 characters, stay well below it.
      U8 mBuffer[2048];
      char mStringBuffer[256] = {};
      BitStream mStream;
   };

   void makeBitStreamSeeds(const fs::path& corpus)
   {
      const fs::path out = corpus / "bitStream";
      fs::create_directories(out);

      {
         // Each block has a writer of its own, so neither position nor string buffer nor
         // compression point is carried from one seed to the next.
         PacketWriter w(0);
         BitStream& s = w.op(OpFlag);
         s.writeFlag(true);
         // A bit count goes down as its distance from the lowest one allowed, in 6 bits. Here the
         // lowest is 0, so 17 is written as 17; for the signed integer below it is 1, so 9 bits
         // are written as 8.
         w.op(OpInt); w.count(17, 0); s.writeInt(0x1ABCD, 17);
         w.op(OpInt); w.count(32, 0); s.writeInt(0xDEADBEEF, 32);
         w.op(OpSignedInt); w.count(9, 1); s.writeSignedInt(-200, 9);
         // The first number is the low end of the range and the second its span. A span of
         // 0xFFFFFFFF from 0xFFFFFF00 reaches past 32 bits, and the value is written for an upper
         // end of 0xFFFFFFFF, which leaves a range of 256 values.
         w.op(OpRangedU32); s.writeInt(0xFFFFFF00u, 32); s.writeInt(0xFFFFFFFFu, 32);
         s.writeRangedU32(0xFFFFFFF0u, 0xFFFFFF00u, 0xFFFFFFFFu);
         writeFile(out / "integers.bin", w.bytes());
      }
      {
         // Each operation's parameters are written right after its number.
         PacketWriter w(0);
         BitStream& s = w.op(OpInt);
         // An integer of no bits at all: the count of 0 is the whole operation, and no value
         // follows before the next one starts.
         w.count(0, 0);
         w.op(OpSignedInt); w.count(12, 1); s.writeSignedInt(-1234, 12);
         // The low end is 10 and the span 90, so the upper end handed to writeRangedU32 is 100.
         // Writing the upper end itself as the second number would make the two sides use
         // different widths.
         w.op(OpRangedU32); s.writeInt(10, 32); s.writeInt(90, 32); s.writeRangedU32(55, 10, 100);
         w.op(OpFloat); w.count(10, 1); s.writeFloat(0.25f, 10);
         w.op(OpSignedFloat); w.count(16, 1); s.writeSignedFloat(-0.75f, 16);
         w.op(OpNormal); w.count(8, 1); s.writeNormalVector(0.0f, 0.6f, 0.8f, 8);
         // This normal takes two bit counts, and both have to be down before the vector because
         // the reader needs them to know its width. They are the same 10 and 6 that are passed to
         // the writer.
         w.op(OpNormalZ); w.count(10, 1); w.count(6, 1); s.writeNormalVector(0.6f, 0.0f, 0.8f, 10, 6);
         writeFile(out / "numbers.bin", w.bytes());
         // The same packet without its last two bytes, so that the final operation runs out of
         // bits while its earlier neighbours stay readable.
         writeFile(out / "numbersCut.bin", w.bytes(2));
      }
      {
         PacketWriter w(2);
         BitStream& s = w.op(OpCompressedPoint);
         // The points move away from the compression point (1, -2, 300.5) step by step: first half
         // a unit off on two axes, then hundreds of units, then a million. The aim is to meet the
         // different sizes a compressed point can take.
         s.writeCompressedPoint(1.5f, -2.0f, 301.0f);
         w.op(OpCompressedPoint); s.writeCompressedPoint(900.0f, -500.0f, 0.0f);
         w.op(OpCompressedPoint); s.writeCompressedPoint(1.0e6f, 2.0f, 3.0f);
         w.op(OpCompressionPoint); s.writeFlag(false);
         // Written by hand instead of through the point writer: two bits, then the packet ends,
         // leaving no coordinates for the point that was begun.
         w.op(OpCompressedPoint); s.writeInt(1, 2);
         writeFile(out / "points.bin", w.bytes());
      }
      {
         PacketWriter w(0);
         BitStream& s = w.op(OpCompressionPoint);
         // A set flag is followed by the three coordinates of the new compression point. In the
         // seed above the flag is clear, and there nothing follows it.
         s.writeFlag(true); s.write(10.0f); s.write(20.0f); s.write(-5.0f);
         w.op(OpCompressedPoint); s.writeCompressedPoint(10.25f, 19.5f, -5.0f);
         // The matrix goes row by row: a quarter turn about z in the first three columns and the
         // position (4, 5, 6) in the fourth.
         const F32 matrix[16] = { 0, -1, 0, 4, 1, 0, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1 };
         w.op(OpAffineTransform); s.writeAffineTransform(matrix);
         writeFile(out / "transforms.bin", w.bytes());
      }
      {
         PacketWriter w(0);
         BitStream& s = w.op(OpString);
         s.writeString("hello world");
         w.op(OpString); s.writeString("");
         // The escapes cover a control byte, a two-byte UTF-8 letter and a byte that is not valid
         // UTF-8. The blank after the last escape matters: a hexadecimal escape takes in as many
         // hex digits as follow it.
         w.op(OpString); s.writeString("\x01\x7F\xC3\xA9\xFF raw bytes \t\n");
         // 255 is the largest length a single byte can express, so this is the longest string
         // seed. It is written last, and the cut below therefore falls inside it.
         std::string longText(255, 'q');
         w.op(OpString); s.writeString(longText.c_str());
         writeFile(out / "strings.bin", w.bytes());
         writeFile(out / "stringsCut.bin", w.bytes(9));
      }
      {
         // Set-up 1 gives the stream a string buffer, against which the next string is compared.
         // Neighbours share less and less of their beginning: 14 characters ("players/alpha/"),
         // then 8 ("players/"), then none.
         PacketWriter w(1);
         BitStream& s = w.op(OpString);
         s.writeString("players/alpha/score");
         w.op(OpString); s.writeString("players/alpha/name");
         w.op(OpString); s.writeString("players/beta");
         w.op(OpString); s.writeString("other");
         writeFile(out / "deltaStrings.bin", w.bytes());
      }
      {
         PacketWriter w(4);
         BitStream& s = w.op(OpClassId);
         s.writeInt(2, 2); s.writeInt(0, 2); s.writeInt(3, 5);   // type 2 of group 0: 5 bits, 16 classes
         // A class id is a type in 2 bits, a group in 2 bits, then the id itself, whose width
         // hangs on the first two. Type 0 of group 3 takes 2 bits here and type 3 of group 1 takes
         // 30, filled with ones in the next line.
         w.op(OpClassId); s.writeInt(0, 2); s.writeInt(3, 2); s.writeInt(2, 2);
         w.op(OpClassId); s.writeInt(3, 2); s.writeInt(1, 2); s.writeInt(0x3FFFFFFFu, 30);
         w.op(OpClassId); s.writeInt(3, 2); s.writeInt(0, 2); s.writeInt(200, 8);   // past the count
         writeFile(out / "classIds.bin", w.bytes());
      }
      {
         PacketWriter w(7);
         BitStream& s = w.op(OpBits);
         // The count of 13 goes down in 11 bits, then 13 bits of alternating ones and zeros, a
         // pattern in which a shift by one bit shows at once.
         s.writeInt(13, 11); s.writeInt(0x1555, 13);
         // A byte count in 8 bits, then the bytes as bits: 3 bytes are 24 bits. The two numbers
         // have to agree or the next operation is read from the wrong place.
         w.op(OpBytes); s.writeInt(3, 8); s.writeBits(24, "abc");
         // The seek goes last because it moves the reader back to position 0, and what stands
         // behind it in the packet would not be the next thing read.
         w.op(OpSeek); s.writeInt(0, 16);
         writeFile(out / "bitsAndSeek.bin", w.bytes());
      }
      // Three packets without a PacketWriter: no set-up byte at all, a set-up byte with no
      // operation, and 64 bytes of ones. In the last one the first operation number reads as 15,
      // which is the seek.
      writeFile(out / "empty.bin", Bytes{});
      writeFile(out / "setupOnly.bin", Bytes{ 7 });
      writeFile(out / "ones.bin", Bytes(64, 0xFF));
   }

   //--- font cache files ------------------------------------------------------------------------------

   /// A font's ".uft" bytes.
   Bytes fontFile(GFont& font)
   {
      // Written as compileScript does it: a large buffer, the engine's own writer, then a trim to
      // the position reached.
      Bytes bytes(1 << 20);
      MemStream stream(U32(bytes.size()), bytes.data());
      font.write(stream);
      bytes.resize(stream.getPosition());
      return bytes;
   }

   /// Small fonts of the machine's sans face, whole and damaged. The fonts are never saved: their
   /// cache directory is one the resource manager refuses to write to.
   void makeFontCacheSeeds(const fs::path& corpus)
   {
      const fs::path out = corpus / "uftReader";
      fs::create_directories(out);
      // The font system must be up before the first GFont::create, and it is shut down at the end
      // of this function, after both fonts are let go.
      FontFuzz::initFonts();

      // Two sizes, so that these are two fonts and not one shared by both handles. The first is
      // never asked for any text and gives the file without glyphs; the second is measured below
      // to fill it.
      Resource<GFont> empty = GFont::create("DejaVu Sans", 9, "/unwritten", 0);
      Resource<GFont> font = GFont::create("DejaVu Sans", 10, "/unwritten", 0);
      if (empty.isNull() || font.isNull())
      {
         std::fprintf(stderr, "no font to make the font cache seeds from\n");
         // Without the typeface this step ends early: the font cache seeds already in the corpus
         // stay untouched and the remaining groups are still made.
         return;
      }
      writeFile(out / "noCodes.uft", fontFile(*empty));
      // Measuring a text is what brings its glyphs into the font. Skipped, the file would have no
      // more in it than the one above. The text has four characters, the last of them a letter
      // outside ASCII in two UTF-8 bytes.
      font->getTextWidth("Ag \xc3\xa9");
      const Bytes whole = fontFile(*font);
      writeFile(out / "glyphs.uft", whole);
      writeFile(out / "cut.uft", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
      Bytes version = whole;
      // The version word is the file's first four bytes. The rest stays as the current writer made
      // it, so the seed is a current file under another version number.
      putU32(version, 0, 2);
      writeFile(out / "version2.uft", version);
      // The last glyph record's sheet position pushed off the sheet.
      Bytes outside = whole;
      // One part of the head has a variable length, given by the byte at offset 4. With a length
      // of 11 there, the sum is 4 + 1 + 11 + 24 + 4 = 44. A change to the head written by the font
      // moves this offset, and the seed would then damage something else.
      const size_t records = 4 + 1 + whole[4] + 24 + 4;
      putU32(outside, records + 2, 250);
      writeFile(out / "glyphOutside.uft", outside);
      // Fontconfig's state would otherwise show as a leak at exit.
      empty.purge();
      font.purge();
      // The order counts: both handles are purged first, so that no font outlives the system that
      // made it.
      PlatformFont::shutdown();
   }

   Bytes readFile(const fs::path& path)
   {
      // A file that cannot be opened gives an empty result and no error, as the iterators of a
      // failed stream are at their end from the start.
      std::ifstream in(path, std::ios::binary);
      return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   }

   // PNG stores its numbers with the highest byte first, so putU32 cannot serve for its header.
   // 3000 is 0x0BB8 and goes down as 00 00 0B B8. The four bytes must already exist; nothing is
   // inserted.
   void putU32BE(Bytes& bytes, size_t at, U32 value)
   {
      for (U32 i = 0; i < 4; i++)
         bytes[at + i] = U8(value >> (24 - i * 8));
   }

   /// Glyph strip seeds (their layout is in fontStrip.cpp): a PNG file, or an image the target makes.
   Bytes stripSeed(U8 padding, U8 kerning, const Bytes& png)
   {
      // The third byte tells the target which kind of seed follows: 0 for a PNG file, as here, and
      // 1 for an image it makes itself, as in the function below.
      Bytes seed{ padding, kerning, 0 };
      seed.insert(seed.end(), png.begin(), png.end());
      return seed;
   }

   Bytes madeStripSeed(U8 padding, U8 kerning, U32 width, U32 height, U8 format, const Bytes& pixels)
   {
      // Width and height are stored less one, the width in two bytes with the low one first, the
      // height in one byte. A width of 300 becomes 299, or 0x012B, stored as 2B 01. This covers
      // widths from 1 to 65536 and heights from 1 to 256; larger sizes lose their upper bits.
      Bytes seed{ padding, kerning, 1, U8(width - 1), U8((width - 1) >> 8), U8(height - 1), format };
      seed.insert(seed.end(), pixels.begin(), pixels.end());
      return seed;
   }

   /// Strips that the fuzz target's font exports at a few spacings, read with their own spacing and
   /// with others, and damaged ones. The exports land in the scratch directory.
   void makeFontStripSeeds(const fs::path& corpus)
   {
      const fs::path out = corpus / "fontStrip";
      fs::create_directories(out);
      // The font is made once as a file, and the exports below read it back again and again. They
      // all start from the same glyphs that way, whatever spacing an earlier export used.
      const Bytes fontBytes = FontFuzz::makeFontFile();
      if (fontBytes.empty())
      {
         std::fprintf(stderr, "no font to make the glyph strip seeds from\n");
         return;
      }
      // Loads a new font from the bytes, exports it and reads the picture back. If the font does
      // not load or the export fails, the result is empty, and the seed made from it is just its
      // three leading bytes.
      auto exported = [&](U32 padding, U32 kerning) {
         GFont font;
         MemStream in(U32(fontBytes.size()), const_cast<U8*>(fontBytes.data()), true, false);
         if (!font.read(in) || !font.exportStrip("strips/seed.png", padding, kerning))
            return Bytes{};
         // The picture has to be read before the next call, because each export writes to the same
         // name. The path is relative and lies in the scratch directory that main enters first.
         return readFile("strips/seed.png");
      };
      // The export without spacing is kept, since most seeds below are variations of it; the sizes
      // checked further down also guard against its being empty.
      const Bytes plain = exported(0, 0);
      writeFile(out / "plain.bin", stripSeed(0, 0, plain));
      // Exported and read with the same spacing, so the two pairs of numbers must be changed
      // together. The seeds after the next comment break this agreement on purpose.
      writeFile(out / "padded.bin", stripSeed(2, 1, exported(2, 1)));
      writeFile(out / "kerned.bin", stripSeed(0, 5, exported(0, 5)));
      // Wider than the spacing read needs (accepted), narrower (refused), and spacing past the bound.
      writeFile(out / "readWithout.bin", stripSeed(0, 0, exported(3, 0)));
      writeFile(out / "readWithMore.bin", stripSeed(4, 0, plain));
      writeFile(out / "spacingTooLarge.bin", stripSeed(255, 0, plain));
      // Half of the file: the header is whole and the picture's data stops part of the way
      // through.
      writeFile(out / "cut.bin", stripSeed(0, 0, Bytes(plain.begin(), plain.begin() + plain.size() / 2)));
      // The header's width made large, with its CRC made good: the image data runs short.
      if (plain.size() > 33)
      {
         Bytes wide = plain;
         // A PNG begins with 8 signature bytes, then the length and name of the first chunk, 4
         // bytes each, which puts the width at offset 16. The first chunk ends at 33, hence the
         // size check above.
         putU32BE(wide, 16, 3000);
         // The header was changed after its checksum was made. Mended, the file gets past the
         // checksum, and the wrong width is what the reader meets.
         FontFuzz::mendChunkCrcs(wide);
         writeFile(out / "wide.bin", stripSeed(0, 0, wide));
      }
      // Images the target makes over the plain strip's size: grey, colour with alpha (coverage from the
      // colours weighted by alpha), and one pixel too narrow and too short.
      if (plain.size() > 24)
      {
         // The width and the height are the two numbers at offsets 16 and 20 of the header, which
         // is why at least 24 bytes are asked for. Taken from the real export, they follow the
         // font if its strip changes size.
         const U32 width = FontFuzz::bigEndian(&plain[16]), height = FontFuzz::bigEndian(&plain[20]);
         const Bytes pixels{ 0, 40, 255, 128, 7, 200, 90 };
         writeFile(out / "madeGrey.bin", madeStripSeed(0, 0, width, height, 0, pixels));
         writeFile(out / "madeColourAlpha.bin", madeStripSeed(0, 0, width, height, 2, pixels));
         writeFile(out / "madeSmaller.bin", madeStripSeed(0, 0, width - 1, height - 1, 1, pixels));
      }
   }

   //--- net events ------------------------------------------------------------------------------------

   /// The mode byte, then the bits `write` puts down.
   template <class Write> Bytes netSeed(U8 mode, Write write)
   {
      // The buffer is as large as one packet may be and starts at zero, so the spare bits of the
      // last byte are the same on each run.
      Bytes buffer(BitStream::MaxPacketDataSize);
      BitStream stream(buffer.data(), S32(buffer.size()));
      write(stream);
      Bytes out{ mode };
      // The stream counts bits, and a started byte is kept whole: 9 bits give (9 + 7) / 8 = 2
      // bytes.
      out.insert(out.end(), buffer.begin(), buffer.begin() + (stream.getCurPos() + 7) / 8);
      return out;
   }

   /// The bits `write` puts down alone, with no set-up byte.
   template <class Write> Bytes bitSeed(Write write)
   {
      // Goes through netSeed to have one place that sizes and trims the buffer, then drops the
      // mode byte, which here has no meaning.
      Bytes bytes = netSeed(0, write);
      bytes.erase(bytes.begin());
      return bytes;
   }

   /// A datablock seed: the block's wire form alone.
   template <class Block> Bytes blockSeed(Block& block)
   {
      // The block is asked to write itself as it stands, so what a seed holds is whatever the
      // caller set on it before this call.
      return bitSeed([&](BitStream& s) { block.packData(&s); });
   }

   /// A ghost update of `object` for no connection, with no set-up byte.
   template <class Object> Bytes plainUpdate(Object& object, U32 mask = 0xFFFFFFFF)
   {
      // There is no connection here, so this serves objects whose update can be written without
      // one. Updates that name ghosts of a connection go through updateSeed, which is given a
      // server.
      return bitSeed([&](BitStream& s) { object.packUpdate(nullptr, mask, &s); });
   }

   /// Two ghost updates of `object` behind the set-up byte: one with `firstMask`, then what `between`
   /// changes, then one with `secondMask`.
   template <class Object, class Between>
   Bytes updateSeed(U8 mode, Object* object, NetConnection* server, U32 firstMask, Between between, U32 secondMask)
   {
      // The change between the updates runs while the seed is being written, after the first
      // update is down. It is made on the real object and stays there afterwards, so a later seed
      // of the same object starts from the changed state unless the caller puts it back.
      return netSeed(mode,
                     [&](BitStream& s)
                     {
                        object->packUpdate(server, firstMask, &s);
                        between();
                        object->packUpdate(server, secondMask, &s);
                     });
   }

   /// `times` control states of `object` in a row behind the set-up byte (a second one is written
   /// against the first's compression point).
   template <class Object> Bytes controlSeed(U8 mode, Object* object, GameConnection* server, U32 times = 2)
   {
      // Writing the states into one stream matters: the stream keeps what the first state set on
      // it, and the second is encoded against that. Two separate streams would give two first
      // states.
      return netSeed(mode,
                     [&](BitStream& s)
                     {
                        for (U32 i = 0; i < times; i++)
                           object->writeControlState(server, &s);
                     });
   }

   /// The object system and the net string table for one group of seeds; an object system this
   /// started stops again at the end.
   class SeedObjects
   {
   public:
      // Notes whether the object system was already running before starting it. Groups can thus be
      // called with or without one, and a system that another group started is left alone at the
      // end.
      SeedObjects() : mStarted(!Sim::isActive())
      {
         if (mStarted)
            Sim::init();
         // The string table is made once and not taken down by the destructor, so that the groups
         // that follow find it.
         if (!gNetStringTable)
            NetStringTable::create();
      }
      // Runs as the group's function returns. The objects the group registered must be deleted
      // before that, which is the last statement in the groups that use this class.
      ~SeedObjects()
      {
         if (mStarted)
            Sim::shutdown();
      }

   private:
      bool mStarted;
   };

   /// The server's end of a connection, registered: what ghost updates are written for.
   GameConnection* newServerConnection()
   {
      // The connection is registered, so it is to be removed with deleteObject and not with
      // delete. It has no peer; it is there for packUpdate to write against.
      GameConnection* server = new GameConnection;
      server->registerObject();
      return server;
   }

   // Deletes in the order given. The callers put the objects first and their datablocks last,
   // because an object still refers to its datablock while it goes.
   void deleteObjects(std::initializer_list<SimObject*> objects)
   {
      for (SimObject* object : objects)
         object->deleteObject();
   }

   /// A remote command argument: kind in 2 bits, then its payload.
   void writeArg(BitStream& s, U32 kind, U32 value, const char* text = "")
   {
      // The kind fixes what follows: nothing for 0, a string for 1, a 5-bit slot for 2 and a
      // number for 3. The number of arguments is not written here; the caller puts it down first
      // and has to match it.
      s.writeInt(kind, 2);
      if (kind == 1)
         s.writeString(text);
      else if (kind == 2)
         s.writeInt(value, 5);
      else if (kind == 3)
      {
         // A number has a clear flag, then flags that pick the shortest of three widths. 5 takes
         // two flags and 7 bits, 9 in all. 40000 is not below 128 nor below 32768, so it takes
         // three flags and 31 bits, 34 in all. writeFlag returns what it wrote, which lets the
         // width be chosen in the same step.
         s.writeFlag(false);
         if (s.writeFlag(value < 128))
            s.writeInt(value, 7);
         else if (s.writeFlag(value < 32768))
            s.writeInt(value, 15);
         else
            s.writeInt(value, 31);
      }
   }

   void makeNetEventSeeds(const fs::path& corpus)
   {
      fs::path out = corpus / "netStringEvent";
      fs::create_directories(out);
      // The first flag tells a mapping from a string. Slot 3 is given a text, used by its number,
      // then a string is sent as raw text, then one with neither, and last slot 3 is given another
      // text.
      writeFile(out / "mapThenUse.bin", netSeed(1, [](BitStream& s) {
                   s.writeFlag(true); s.writeInt(3, 5); s.writeString("Hello");
                   s.writeFlag(false); s.writeFlag(true); s.writeFlag(true); s.writeInt(3, 5);
                   s.writeFlag(false); s.writeFlag(true); s.writeFlag(false); s.writeString("raw text");
                   s.writeFlag(false); s.writeFlag(false);
                   s.writeFlag(true); s.writeInt(3, 5); s.writeString("Replaced");
                }));
      writeFile(out / "unmapped.bin", netSeed(0, [](BitStream& s) {
                   // Slot 31 is the highest that 5 bits can name. The string after it refers to
                   // slot 7, which nothing in this seed has mapped.
                   s.writeFlag(true); s.writeInt(31, 5); s.writeString("");
                   s.writeFlag(false); s.writeFlag(true); s.writeFlag(true); s.writeInt(7, 5);
                }));
      writeFile(out / "longText.bin", netSeed(0, [](BitStream& s) {
                   s.writeFlag(true); s.writeInt(0, 5); s.writeString(std::string(255, 'w').c_str());
                }));

      out = corpus / "remoteCommand";
      fs::create_directories(out);
      writeFile(out / "serverCmd.bin", netSeed(0, [](BitStream& s) {
                   // The count comes first in 5 bits and equals the number of writeArg calls up to
                   // the next command: 5, then 3. The arguments go through the kinds in turn, kind
                   // 0 included.
                   s.writeInt(5, 5);
                   writeArg(s, 2, 0); writeArg(s, 2, 1); writeArg(s, 1, 0, "Bob"); writeArg(s, 3, 5); writeArg(s, 0, 0);
                   s.writeInt(3, 5);
                   // The two numbers both need the widest form, and the second, 2147483647, fills
                   // its 31 bits.
                   writeArg(s, 2, 0); writeArg(s, 3, 40000); writeArg(s, 3, 2147483647);
                }));
      writeFile(out / "clientCmdManyArgs.bin", netSeed(1, [](BitStream& s) {
                   // 20 arguments are the one written first and the 19 of the loop, which switches
                   // between a text with place marks and string slot 1.
                   s.writeInt(20, 5);
                   writeArg(s, 2, 0);
                   for (int i = 0; i < 19; i++)
                      writeArg(s, i % 2 ? 2 : 1, 1, "%1%2%3");
                }));
      // The count alone: 25 arguments are announced and the body ends there.
      writeFile(out / "tooManyArgs.bin", netSeed(0, [](BitStream& s) { s.writeInt(25, 5); }));
      writeFile(out / "unknownIndex.bin", netSeed(0, [](BitStream& s) {
                   // The text is split in two literals on purpose. Written as one, the digits
                   // after the escape would be read as part of the hexadecimal number.
                   s.writeInt(2, 5); writeArg(s, 2, 9); writeArg(s, 1, 0, "\x01" "12345");
                }));

      out = corpus / "fileTransfer";
      fs::create_directories(out);
      writeFile(out / "chunks.bin", netSeed(1, [](BitStream& s) {
                   U8 bytes[63];
                   for (U32 i = 0; i < 63; i++)
                      bytes[i] = U8(i * 7);
                   // A set flag opens a file with its size in 32 bits; a clear one brings a piece
                   // with its length in 6 bits, so 63 bytes are the most a piece can hold. 63 + 37
                   // make up the announced 100, and a piece of no bytes follows.
                   s.writeFlag(true); s.writeInt(100, 32);
                   s.writeFlag(false); s.writeInt(63, 6); s.writeBits(63 * 8, bytes);
                   s.writeFlag(false); s.writeInt(37, 6); s.writeBits(37 * 8, bytes);
                   s.writeFlag(false); s.writeInt(0, 6);
                }));
      writeFile(out / "overrun.bin", netSeed(1, [](BitStream& s) {
                   U8 bytes[20] = {};
                   // 10 bytes are announced and a single piece of 20 is sent, twice what the file
                   // should hold.
                   s.writeFlag(true); s.writeInt(10, 32);
                   s.writeFlag(false); s.writeInt(20, 6); s.writeBits(20 * 8, bytes);
                }));
      writeFile(out / "tooLarge.bin", netSeed(1, [](BitStream& s) { s.writeFlag(true); s.writeInt(0xFFFFFFFFu, 32); }));
      writeFile(out / "emptyFile.bin", netSeed(1, [](BitStream& s) { s.writeFlag(true); s.writeInt(0, 32); }));
      writeFile(out / "requests.bin", netSeed(0, [](BitStream& s) {
                   // A request is a count in 5 bits and that many names. The counts 3, 2 and 0
                   // must match the names after them, or a name would be read as the next count.
                   s.writeInt(3, 5); s.writeString("srv/data/a.png"); s.writeString("../x.png"); s.writeString("srv/main.cs");
                   s.writeInt(2, 5); s.writeString("/etc/passwd"); s.writeString("srv/data/empty.wav");
                   s.writeInt(0, 5);
                }));
   }
}

namespace
{
   //--- game connect requests -------------------------------------------------------------------------

   /// A set-up byte, then a connect request as a client writes it, changed by `edit` after the
   /// connection's own part.
   template <class Edit> Bytes connectRequest(U8 setup, Edit edit)
   {
      U8 buffer[1500] = {};
      BitStream stream(buffer, sizeof(buffer));
      GameConnection client;
      // The call names the base class so that only the connection's own part is written.
      // GameConnection's override would add the game's fields as well, and those are what `edit`
      // writes in the form the seed wants.
      client.NetConnection::writeConnectRequest(&stream);
      edit(stream);
      Bytes out{ setup };
      // Whole bytes up to the position are copied from a cleared buffer, which keeps the output
      // the same from run to run.
      out.insert(out.end(), buffer, buffer + stream.getPosition());
      return out;
   }

   void writeGameFields(BitStream& s, const char* game, U32 version, U32 minVersion, const char* password, U32 argc,
                        U32 argsWritten)
   {
      s.writeString(game);
      s.writeInt(version, 32);
      s.writeInt(minVersion, 32);
      const U32 challenge[4] = {};
      U32 digest[4];
      // What goes into the request is the four words of the digest; the password's text is not
      // written.
      NetInterface::computePasswordDigest(password, challenge, digest);
      for (U32 word : digest)
         s.writeInt(word, 32);
      // The number announced and the number written are separate parameters. Where they agree the
      // request is well formed; missingArgs.bin announces 5 and brings 2.
      s.writeInt(argc, 32);
      for (U32 i = 0; i < argsWritten; i++)
         s.writeString(i % 2 ? "Visitor" : "argument with spaces");
   }

   void makeGameConnectSeeds(const fs::path& corpus)
   {
      const fs::path out = corpus / "gameConnectRequest";
      fs::create_directories(out);
      const char* game = "Kavrel Game Engine Demo";
      writeFile(out / "plain.bin", connectRequest(0, [&](BitStream& s) { writeGameFields(s, game, 12, 12, "", 2, 2); }));
      // Sixteen arguments here and seventeen in tooManyArgs.bin below lie on either side of the
      // limit that the second one is named for, so the two belong together.
      writeFile(out / "password.bin",
                connectRequest(1, [&](BitStream& s) { writeGameFields(s, game, 12, 12, "sesame", 16, 16); }));
      writeFile(out / "wrongPassword.bin",
                connectRequest(1, [&](BitStream& s) { writeGameFields(s, game, 12, 12, "open", 0, 0); }));
      writeFile(out / "tooManyArgs.bin",
                connectRequest(0, [&](BitStream& s) { writeGameFields(s, game, 12, 12, "", 17, 17); }));
      writeFile(out / "missingArgs.bin",
                connectRequest(0, [&](BitStream& s) { writeGameFields(s, game, 12, 12, "", 5, 2); }));
      writeFile(out / "otherVersions.bin",
                connectRequest(0, [&](BitStream& s) { writeGameFields(s, game, 11, 13, "", 0, 0); }));
      writeFile(out / "otherGame.bin",
                connectRequest(0, [&](BitStream& s) { writeGameFields(s, "Another Game", 12, 12, "", 0, 0); }));
      // Not a request: set-up 2, then the number 12 in four bytes, low byte first, the same
      // version that the plain request gives.
      Bytes accept{ 2, 12, 0, 0, 0 };
      writeFile(out / "accept.bin", accept);
   }
}

namespace
{
   /// The knots of a path event or a demo path state.
   void writeKnots(BitStream& s, U32 count, bool full)
   {
      for (U32 i = 0; i < count; i++)
      {
         // The positions differ from knot to knot, (0, 0, 0), (1, 2, 0), (2, 4, 0), so that knots
         // read in the wrong order or at the wrong offset can be told apart. A full knot takes 36
         // bytes, one of a demo state 16, as it leaves out the rotation and the type.
         s.write(F32(i)); s.write(F32(i * 2)); s.write(0.0f);
         if (full)
         {
            s.write(0.0f); s.write(0.0f); s.write(0.0f); s.write(1.0f);
         }
         // Each knot lasts 500, and the callers write the path's total ahead of the knots to
         // match: 1500 for three knots, 1000 for two, 500 for one. Changing this number means
         // changing those.
         s.write(U32(500));
         if (full)
            s.write(U32(i % 3));
      }
   }

   void makeWorldObjectSeeds(const fs::path& corpus)
   {
      fs::path out = corpus / "pathManagerEvent";
      fs::create_directories(out);
      writeFile(out / "threePaths.bin", netSeed(0, [](BitStream& s) {
                   for (U32 id = 0; id < 3; id++)
                   {
                      // Id, flag, total time and knot count come before the knots. The flag is set
                      // on the first path alone, so the ids 0, 1 and 2 arrive as one row of paths.
                      s.write(id); s.writeFlag(id == 0); s.write(U32(1500)); s.write(U32(3));
                      writeKnots(s, 3, true);
                   }
                }));
      writeFile(out / "pathPastTheEnd.bin", netSeed(0, [](BitStream& s) {
                   // The first and only path of this seed has id 4, with no paths 0 to 3 sent
                   // before it.
                   s.write(U32(4)); s.writeFlag(false); s.write(U32(500)); s.write(U32(1));
                   writeKnots(s, 1, true);
                }));
      writeFile(out / "fromAClient.bin", netSeed(1, [](BitStream& s) {
                   s.write(U32(0)); s.writeFlag(true); s.write(U32(500)); s.write(U32(1));
                   writeKnots(s, 1, true);
                }));
      writeFile(out / "demoState.bin", netSeed(2, [](BitStream& s) {
                   // In a demo state the number of paths comes first and a path has no id, its
                   // place in the list being enough. Its knots are written in the short form.
                   s.write(U32(2));
                   s.write(U32(1000)); s.write(U32(2)); writeKnots(s, 2, false);
                   s.write(U32(500)); s.write(U32(1)); writeKnots(s, 1, false);
                }));

      out = corpus / "decalData";
      fs::create_directories(out);
      auto decal = [](F32 size, const char* name, U8 illuminated, S32 lifeSpan)
      {
         Bytes buffer(256);
         BitStream s(buffer.data(), S32(buffer.size()));
         s.write(size); s.write(size);
         // The name is a length byte and then its characters, with no terminator. The byte limits
         // it to 255, and the buffer of 256 has to hold the other fields as well, so the names
         // here are kept short.
         s.write(U8(std::strlen(name))); s.write(U32(std::strlen(name)), name);
         s.write(illuminated); s.write(lifeSpan);
         // Only whole-byte values are written above, so the position is the exact length.
         buffer.resize(s.getPosition());
         return buffer;
      };
      writeFile(out / "scorch.bin", decal(1.5f, "data/decals/scorch", 1, 5000));
      writeFile(out / "outsideTheTree.bin", decal(1.0f, "../../etc/passwd", 0, 3));
      writeFile(out / "hugeValues.bin", decal(1e30f, "data/x", 0, 0x7FFFFFFF));
   }
}

namespace
{
   /// The terrain block's and the sun's ghost updates, written by the objects themselves.
   void makeTerrainSeeds(const fs::path& corpus)
   {
      fs::path out = corpus / "terrainBlockUpdate";
      fs::create_directories(out);
      TerrainBlock block;
      block.setFileName("data/terrains/demo.ter");
      block.setFileCRC(0x1234ABCD);
      Vector<S32> runs;
      // A run is packed into one number, its first square in the low 16 bits and its length above
      // them. The six runs start at 0, 300, 600 and so on up to 1500, and each is 3 squares long.
      for (U32 i = 0; i < 6; i++)
         runs.push_back(S32((i * 300) | (3 << 16)));
      block.setEmptySquareRuns(runs);
      writeFile(out / "full.bin", plainUpdate(block, TerrainBlock::FullUpdateMask));
      writeFile(out / "runsOnly.bin", plainUpdate(block, TerrainBlock::EmptySquaresMask));
      runs.clear();
      // The run starts at 65530 and is 10 long, so it ends at 65540, while a terrain of 256 by 256
      // has 65536 squares. It still fits the packing, since start and length are held in 16 bits
      // each.
      runs.push_back(S32(65530 | (10 << 16)));
      block.setEmptySquareRuns(runs);
      // The runs were emptied before this one was added, so the bad run is alone in its update and
      // no good one comes first.
      writeFile(out / "runPastTheEnd.bin", plainUpdate(block, TerrainBlock::EmptySquaresMask));
      // Pieces of runs past those of a runs update: the third of 700, and the 29th of 131072.
      for (const U32 total : { 700u, 131072u })
      {
         const U32 piece = total == 700 ? 2 : TerrainBlock::RunSlots;
         const U32 first = piece * TerrainBlock::RunsPerPiece;
         // The last piece of a list is usually not full, so its end is held at the total. For 700
         // runs the third piece stops at run 700 instead of going on to the next multiple.
         const U32 end = std::min(total, first + TerrainBlock::RunsPerPiece);
         writeFile(out / (total == 700 ? "runPiece.bin" : "runPieceWide.bin"), bitSeed([&](BitStream& s) {
                      // The body is put down by hand because the block writes pieces only for
                      // lists of its own. The third flag is the one that brings runs; the clear
                      // ones before and after it leave out the other parts.
                      s.writeFlag(false);
                      s.writeFlag(false);
                      s.writeFlag(true);
                      s.write(total);
                      s.write(piece);
                      for (U32 i = first; i < end; i++)
                         s.write(U32(i * 90));
                      s.writeFlag(false);
                   }));
      }

      // A bump scale that is no number.
      writeFile(out / "bumpScaleNoNumber.bin", bitSeed([](BitStream& s) {
                   s.writeFlag(true);
                   s.write(U32(0));
                   s.writeFlag(false);
                   for (U32 i = 0; i < 3; i++)
                      s.writeString("");
                   s.write(std::nanf(""));
                   s.write(0.0f);
                   s.write(S32(0));
                   s.write(S32(8));
                   s.write(U32(0));
                }));

      out = corpus / "sunUpdate";
      fs::create_directories(out);
      Sun sun;
      sun.setAngles(400.0f, 35.0f);
      writeFile(out / "default.bin", plainUpdate(sun, Sun::UpdateMask));
      // The colour parts 2 and -1 lie outside the usual 0 to 1, one on each side, with a good
      // value beside them.
      sun.setColours(ColorF(2, -1, 0.5f, 1), ColorF(0.1f, 0.2f, 0.3f, 1));
      writeFile(out / "outOfRange.bin", plainUpdate(sun, Sun::UpdateMask));
      // A direction that is no number, then none at all.
      writeFile(out / "noDirection.bin", bitSeed([](BitStream& s) {
                   for (F32 x : { std::nanf(""), 0.0f })
                   {
                      s.writeFlag(true);
                      // Eleven values a body: three of the direction, four of one colour and four
                      // of the other. The loop writes two complete updates into one seed, so the
                      // second is read by an object that already took the first.
                      for (F32 value : { x, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.1f, 0.1f, 0.1f, 1.0f })
                         s.write(value);
                      s.writeFlag(true);
                   }
                }));
   }

   /// The static shape instance's ghost updates: a first one with the lighting fields, a later one
   /// with the placement alone, and a hand-made first one carrying seven lights.
   void makeTSStaticSeeds(const fs::path& corpus)
   {
      const fs::path out = corpus / "tsStaticUpdate";
      fs::create_directories(out);
      TSStatic object;
      object.setShapeName("shapes/crate.dts");
      MatrixF at(true);
      at.setPosition(Point3F(12, -40, 3));
      object.setTransform(at);
      object.setScale(Point3F(2, 2, 1));
      // Set before the first update is written, so that the optional lighting fields are in it.
      // The later update has an empty mask and does not bring them.
      object.mUseCustomAmbientLighting = true;
      object.mCustomAmbientLighting = ColorF(0.2f, 0.4f, 0.6f, 1.0f);
      writeFile(out / "initial.bin", plainUpdate(object, TSStatic::InitialUpdateMask));
      writeFile(out / "later.bin", plainUpdate(object, 0));

      Bytes buffer(1500);
      BitStream s(buffer.data(), S32(buffer.size()));
      // By hand the whole matrix is written, 16 values, then the scale and the name. The order
      // must be that of the object's own update, as nothing in the stream marks where a field
      // starts.
      for (F32 v : at.m)
         s.write(v);
      for (U32 i = 0; i < 3; i++)
         s.write(1.0f);
      s.writeString("shapes/crate.dts");
      s.writeFlag(true);
      for (U32 i = 0; i < 4; i++)
         s.writeFlag(i & 1);
      for (U32 i = 0; i < 4; i++)
         s.write(U8(200));
      s.writeFlag(true);
      s.writeFlag(true);
      // Seven is the most that a count of 3 bits can say, and seven ghost numbers follow, 0 to 600
      // in steps of a hundred.
      s.writeInt(7, 3);
      for (S32 i = 0; i < 7; i++)
         s.writeInt(i * 100, NetConnection::GhostIdBitSize);
      buffer.resize(s.getPosition());
      writeFile(out / "sevenLights.bin", buffer);
   }

   /// The interior instance's ghost updates: the initial one, a later one with every part, and
   /// hand-made ones carrying a light group and a skin that is not a plain name.
   void makeInteriorInstanceSeeds(const fs::path& corpus)
   {
      const fs::path out = corpus / "interiorInstanceUpdate";
      fs::create_directories(out);
      InteriorInstance object;
      object.setInteriorFile("data/interiors/rooms.dif");
      MatrixF at(true);
      at.setPosition(Point3F(12, -40, 3));
      object.setTransform(at);
      object.setScale(Point3F(2, 2, 1));
      object.setSkinBase("night");
      writeFile(out / "initial.bin", plainUpdate(object, InteriorInstance::InitialUpdateMask));
      // This mask has each bit set but the lowest, which asks for the later form of the update
      // with its parts all present.
      writeFile(out / "later.bin", plainUpdate(object, 0xFFFFFFFE));
      auto handMade = [](bool lightGroup, const char* skin)
      {
         Bytes buffer(1500);
         BitStream s(buffer.data(), S32(buffer.size()));
         // The two clear flags leave out the parts ahead of the third. A set flag has its content
         // right behind it, as with the skin's name, so flags and values must keep this order.
         s.writeFlag(false);
         s.writeFlag(false);
         s.writeFlag(true);
         s.writeFlag(lightGroup);
         s.writeFlag(true);
         s.writeString(skin);
         s.writeFlag(true);
         s.writeFlag(true);
         s.writeInt(5, 10);
         s.writeFlag(false);
         buffer.resize(s.getPosition());
         return buffer;
      };
      // The two seeds use the same body and differ in one thing each from the usual: the first has
      // the light group's flag with a plain skin, the second a skin name with path parts and no
      // light group.
      writeFile(out / "lightGroup.bin", handMade(true, "base"));
      writeFile(out / "pathSkin.bin", handMade(false, "../../x"));
   }

   /// The map object's ghost updates, and the map writer's text of the hand-made room.
   void makeInteriorMapSeeds(const fs::path& corpus)
   {
      fs::path out = corpus / "interiorMapUpdate";
      fs::create_directories(out);
      InteriorMap map;
      map.setMapFile("data/interiors/room.map");
      MatrixF at(true);
      at.setPosition(Point3F(12, -40, 3));
      map.setTransform(at);
      map.setScale(Point3F(2, 2, 1));
      writeFile(out / "full.bin", plainUpdate(map, InteriorMap::InitMask | InteriorMap::DrawStyleMask));
      writeFile(out / "drawStyle.bin", plainUpdate(map, InteriorMap::DrawStyleMask));
      // A scale of 0 on one axis flattens the object. It is set last, so the two updates above
      // were still written with a good one.
      map.setScale(Point3F(0, 1, 1));
      writeFile(out / "zeroScale.bin", plainUpdate(map, InteriorMap::InitMask));

      out = corpus / "interiorMapFile";
      fs::create_directories(out);
      InteriorMapResource room;
      // The map lies beside the fuzz directory: from tests/fuzz/corpus two steps up lead to tests,
      // and on to data/maps/room.map. The path was made absolute in main, so the steps up also
      // work for a corpus given by a relative name.
      const fs::path source = corpus.parent_path().parent_path() / "data" / "maps" / "room.map";
      // If the room cannot be loaded, the seed written by an earlier run stays, and the update
      // seeds above are already done.
      if (!room.load(source.c_str()))
         return;
      // 256 KiB is also the largest input the target of ".map" files looks at, so a text that fits
      // here is not turned away there for its size.
      Bytes buffer(256 * 1024);
      MemStream text(U32(buffer.size()), buffer.data());
      room.writeMap(text);
      buffer.resize(text.getPosition());
      writeFile(out / "writtenRoom.map", buffer);
   }

   /// The sky's and the water block's ghost updates.
   void makeSkyAndWaterSeeds(const fs::path& corpus)
   {
      fs::path out = corpus / "skyUpdate";
      fs::create_directories(out);
      Sky sky;
      sky.materialList = gStringTable->insert("data/skies/sky.dml", true);
      for (U32 i = 0; i < 3; i++)
      {
         // The volumes grow with their number: (100, 0, 50), (200, 0, 100) and (300, 0, 150).
         // Equal volumes would not show one taken for another.
         sky.setFogVolume(i, Point3F(100.0f * F32(i + 1), 0.0f, 50.0f * F32(i + 1)));
         sky.setFogStormFlag(i, true);
      }
      // The volumes were set one at a time above; the count has to be brought up to date before an
      // update is packed from it.
      sky.countFogVolumes();
      // The mask leaves out the storm fog, as no storm has been started yet. The storms are begun
      // below and go into an update of their own.
      writeFile(out / "init.bin", plainUpdate(sky, 0xFF & ~Sky::StormFogMask));
      sky.stormFog(0.5f, 10.0f);
      sky.stormClouds(true, 5.0f);
      sky.realFog(true, 0.8f, 0.2f, 0.01f);
      writeFile(out / "storms.bin", plainUpdate(sky, Sky::StormFogMask | Sky::StormCloudMask | Sky::StormRealFogMask));
      sky.visibleDistance = 2500.0f;
      writeFile(out / "farAndWindy.bin", plainUpdate(sky, Sky::VisibilityMask | Sky::WindMask));

      out = corpus / "waterBlockUpdate";
      fs::create_directories(out);
      WaterBlock water;
      water.surfaceTexture = gStringTable->insert("data/water/surface", true);
      water.submergeTexture[0] = gStringTable->insert("../../outside", true);
      writeFile(out / "default.bin", plainUpdate(water, 1));
      water.setScale(Point3F(4000.0f, 30.0f, 5.0f));
      water.removeWetEdges = true;
      // Called after the fields were changed directly, as an editor does when its edit is
      // finished, so that the block takes the new values in before the update is packed.
      water.afterInspectorApply();
      writeFile(out / "largeAndDirty.bin", plainUpdate(water, 1));

      out = corpus / "audioEmitterUpdate";
      fs::create_directories(out);
      AudioEmitter emitter;
      emitter.setDataField(gStringTable->insert("fileName"), nullptr, "data/sound/hum.wav");
      writeFile(out / "fileOnly.bin", plainUpdate(emitter, AudioEmitter::InitialUpdateMask));
      for (const char* field : { "volume 0.5", "is3D 0", "loopCount 3", "minLoopGap 100", "maxLoopGap 900",
                                 "type 7", "outsideAmbient 0", "coneVector 1 0 0" })
      {
         const std::string text(field);
         // Only the first blank splits name from value. "coneVector 1 0 0" gives the field
         // "coneVector" and the value "1 0 0", with the other blanks kept.
         const size_t space = text.find(' ');
         emitter.setDataField(gStringTable->insert(text.substr(0, space).c_str()), nullptr,
                              text.substr(space + 1).c_str());
      }
      writeFile(out / "everyField.bin", plainUpdate(emitter, AudioEmitter::InitialUpdateMask));
      // The edit is put between the two inspector calls, as one made in the editor would be, and
      // the update is then asked for with the mask for changed fields instead of the initial one.
      emitter.beforeInspectorApply();
      emitter.setDataField(gStringTable->insert("isLooping"), nullptr, "0");
      emitter.setDataField(gStringTable->insert("ReferenceDistance"), nullptr, "5");
      emitter.afterInspectorApply();
      writeFile(out / "edit.bin",
                plainUpdate(emitter, AudioEmitter::DirtyUpdateMask | AudioEmitter::TransformUpdateMask));
      // A rotation part of 1e20: matrix entries beyond floats, which turned the cone to -inf.
      writeFile(out / "endlessCone.bin", bitSeed([](BitStream& s) {
                   s.writeFlag(false);
                   s.writeFlag(true);
                   for (F32 value : { 5.0f, 6.0f, 7.0f, 1.0e20f, 0.0f, 0.0f })
                      s.write(value);
                   s.writeFlag(false);
                   // Eighteen clear flags say that no field follows, so the transform is the whole
                   // content of this update.
                   for (U32 i = 0; i < 18; i++)
                      s.writeFlag(false);
                   s.writeInt(0, 8);
                }));

      // The sky's fog colour that is no number, then its wind far beyond any.
      out = corpus / "skyUpdate";
      writeFile(out / "windBeyondAny.bin", bitSeed([](BitStream& s) {
                   // Seven clear flags skip the parts that come before the wind. One more or one
                   // fewer would hand the three values to another part of the sky.
                   for (U32 i = 0; i < 7; i++)
                      s.writeFlag(false);
                   s.writeFlag(true);
                   for (F32 value : { 1.0e30f, 0.0f, -1.0e30f })
                      s.write(value);
                }));
      writeFile(out / "fogColourNoNumber.bin", bitSeed([](BitStream& s) {
                   s.writeFlag(true);
                   s.writeString("");
                   for (F32 value : { std::nanf(""), 0.5f, 0.5f })
                      s.write(value);
                   s.write(U32(0));
                }));

      // The water block placed at 1e30.
      out = corpus / "waterBlockUpdate";
      writeFile(out / "beyondTheWorld.bin", bitSeed([](BitStream& s) {
                   s.writeFlag(false);
                   for (F32 value : { 1.0e30f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f })
                      s.write(value);
                   s.writeFlag(false);
                   for (F32 value : { 64.0f, 64.0f, 10.0f })
                      s.write(value);
                }));
   }
}

namespace
{
   /// The audio datablocks' wire forms, written by the datablocks themselves.
   void makeAudioSeeds(const fs::path& corpus)
   {
      // The one function serves the different audio datablocks, since it takes them by their
      // common base and the call to packData goes to the block's own version. None of them is
      // registered: writing themselves does not need it.
      auto pack = [](SimDataBlock& block)
      {
         Bytes buffer(512);
         BitStream s(buffer.data(), S32(buffer.size()));
         block.packData(&s);
         buffer.resize(s.getPosition());
         return buffer;
      };
      fs::path out = corpus / "audioDescriptionData";
      fs::create_directories(out);
      AudioDescription plain;
      writeFile(out / "plain.bin", pack(plain));
      AudioDescription positioned;
      // Looping and gaps are set together, here and in the next block.
      positioned.mDescription.is3D = true;
      positioned.mDescription.isLooping = true;
      positioned.mDescription.minLoopGap = 100;
      positioned.mDescription.maxLoopGap = 400;
      positioned.mDescription.type = 12;
      writeFile(out / "positionedLoop.bin", pack(positioned));
      AudioDescription negativeGaps;
      negativeGaps.mDescription.isLooping = true;
      // The gaps are wrong in two ways: both are below zero, and the least, -5, is above the most,
      // -10.
      negativeGaps.mDescription.minLoopGap = -5;
      negativeGaps.mDescription.maxLoopGap = -10;
      writeFile(out / "negativeLoopGaps.bin", pack(negativeGaps));

      out = corpus / "audioProfileData";
      fs::create_directories(out);
      AudioProfile profile;
      profile.mFilename = gStringTable->insert("sounds/chime.wav");
      writeFile(out / "chime.bin", pack(profile));
      profile.mFilename = gStringTable->insert("../../etc/passwd");
      writeFile(out / "outsideTheTree.bin", pack(profile));

      out = corpus / "audioEnvironmentData";
      fs::create_directories(out);
      AudioEnvironment room;
      room.mRoom = 8;
      writeFile(out / "cave.bin", pack(room));
      AudioEnvironment own;
      // With the preset switched off the block writes its single values, of which two are changed
      // here. The seed above takes the other way and sends preset 8.
      own.mUseRoom = false;
      own.mDecayTime = 3.0f;
      own.mReflectionsDelay = 0.02f;
      writeFile(out / "ownValues.bin", pack(own));

      out = corpus / "audioSampleEnvironmentData";
      fs::create_directories(out);
      AudioSampleEnvironment sample;
      sample.mDirect = -500;
      sample.mOcclusion = 0.5f;
      writeFile(out / "occluded.bin", pack(sample));
   }
}

namespace
{
   /// The game framework's seeds: the four events, the game block both ways, a game base update
   /// and a demo with datablocks, moves and a "demo" field.
   void makeGameSeeds(const fs::path& corpus)
   {
      // The console and the object system have to be up before the first object is registered.
      // This function starts them itself and ends with Sim::shutdown, so the groups after it
      // cannot count on its objects.
      FuzzSupport::initConsole();
      Sim::installObjectSystem();
      Sim::init();
      GameBaseData* data = new GameBaseData;
      // Fixed ids go into the bytes of the seeds. With ids handed out by the system, the output
      // would depend on how many objects had been made before.
      data->registerObjectWithId(3);
      GameBaseData* second = new GameBaseData;
      second->registerObjectWithId(4);
      GameConnection* client = new GameConnection;
      client->registerObject();
      // The two connections play the two ends. The client has to be told that it is one before it
      // collects moves or writes packets, because the same class serves both sides.
      client->setIsConnectionToServer();
      GameConnection* server = new GameConnection;
      server->registerObject();

      fs::path out = corpus / "gameEvents";
      fs::create_directories(out);
      writeFile(out / "everyEvent.bin", netSeed(0, [&](BitStream& s) {
                   // An event is a number in 2 bits and the body the event packs itself. Numbers 0
                   // to 3 follow in turn, with the datablock event twice: entries 0 and 1 of a
                   // transfer of 2.
                   s.writeInt(0, 2);
                   SimDataBlockEvent(data, 0, 2, 1).pack(server, &s);
                   s.writeInt(0, 2);
                   SimDataBlockEvent(second, 1, 2, 1).pack(server, &s);
                   s.writeInt(1, 2);
                   Sim2DAudioEvent(data).pack(server, &s);
                   s.writeInt(2, 2);
                   MatrixF at(true);
                   at.setPosition(Point3F(10.0f, -4.0f, 2.5f));
                   Sim3DAudioEvent(data, &at).pack(server, &s);
                   s.writeInt(3, 2);
                   SetMissionCRCEvent(0x12345678).pack(server, &s);
                }));
      writeFile(out / "existingDatablock.bin", netSeed(1, [&](BitStream& s) {
                   s.writeInt(0, 2);
                   SimDataBlockEvent(data, 0, 1, 1).pack(server, &s);
                }));

      out = corpus / "gamePacketBlock";
      fs::create_directories(out);
      // Without moves collected beforehand, the client's packet would have none in it. Three are
      // taken here.
      for (U32 i = 0; i < 3; i++)
         client->collectMove(0);
      writeFile(out / "clientToServer.bin", netSeed(2, [&](BitStream& s) {
                   // The notify is what the connection would keep until the packet is
                   // acknowledged. Nothing will answer this packet, so it is deleted by hand once
                   // the packet is written.
                   PacketNotify* notify = client->allocNotify();
                   client->writePacket(&s, notify);
                   delete notify;
                }));
      writeFile(out / "serverToClient.bin", netSeed(3, [&](BitStream& s) {
                   PacketNotify* notify = server->allocNotify();
                   // Changing the view angle first gives the server's packet something to tell the
                   // client.
                   server->setControlCameraFov(60.0f);
                   server->writePacket(&s, notify);
                   delete notify;
                }));
      // A full control state for a ghost the client does not have.
      writeFile(out / "unresolvedControl.bin", netSeed(1, [&](BitStream& s) {
                   s.writeInt(0, 32);
                   s.writeFlag(true);
                   s.writeFlag(true);
                   s.writeInt(100, 7);
                   s.writeFlag(false);
                   s.writeFlag(true);
                   s.writeFlag(true);
                   s.writeInt(17, 12);
                }));

      out = corpus / "gameBaseUpdate";
      fs::create_directories(out);
      ShapeBase* object = new ShapeBase;
      // The datablock is set before the object is registered, here and with the objects further
      // down, since registration builds on it.
      object->setDataBlock(data);
      object->registerObject();
      object->setScale(Point3F(2.0f, 1.0f, 0.5f));
      writeFile(out / "scaleAndDatablock.bin", netSeed(1, [&](BitStream& s) {
                   object->packUpdate(server, 0xFFFFFFFF, &s);
                   object->packUpdate(server, GameBase::ScaleMask, &s);
                }));
      writeFile(out / "missingDatablock.bin", netSeed(0, [&](BitStream& s) {
                   object->packUpdate(server, GameBase::DataBlockMask, &s);
                }));

      out = corpus / "gameDemoFile";
      fs::create_directories(out);
      client->setPeerVersion(GameConnection::CurrentProtocolVersion);
      client->setDataField(gStringTable->insert("demoLevel"), nullptr, "7");
      Con::setVariable("Client::MissionFile", "missions/demo.mis");
      ResizeBitStream header;
      client->writeDemoHeader(&header);
      // The file begins with 8 bytes of its own, the protocol version and the length of the start
      // block, and the block follows. The length and the number of bytes copied are both the
      // position plus one; they must stay equal, or the reader would look for the first record in
      // the wrong place.
      Bytes demo(8);
      putU32(demo, 0, GameConnection::CurrentProtocolVersion);
      putU32(demo, 4, header.getPosition() + 1);
      demo.insert(demo.end(), header.getBuffer(), header.getBuffer() + header.getPosition() + 1);
      for (U32 i = 0; i < 3; i++)
      {
         Move move;
         move.y = 1.0f;
         // Of the three moves just the middle one has the trigger pressed, so the demo holds a
         // press and a release.
         move.trigger[0] = i == 1;
         // The record is written from the clamped values, so the move has to be clamped first.
         move.clamp();
         U8 record[Move::RecordSize];
         move.writeRecord(record);
         // A block's head is two bytes: the low part of its size, then its type in the upper four
         // bits of the second byte. The lower four bits are left at zero, so this form serves
         // sizes below 256. The send-packet block that follows each move has size 0 and no
         // content.
         demo.push_back(U8(Move::RecordSize));
         demo.push_back(U8(GameConnection::BlockTypeMove << 4));
         demo.insert(demo.end(), record, record + sizeof(record));
         demo.push_back(0);
         demo.push_back(U8(NetConnection::BlockTypeSendPacket << 4));
      }
      writeFile(out / "movesAndFields.rec", demo);
      // 20 bytes are the 8 of the file's head and the first 12 of the start block, so the length
      // given in the head promises more than the file has.
      Bytes cut(demo.begin(), demo.begin() + 20);
      writeFile(out / "cutHeader.rec", cut);
      // A start block past the growing stream's first size: long fields, so that it is written whole.
      for (U32 i = 0; i < 24; i++)
      {
         char name[32];
         std::snprintf(name, sizeof(name), "demoNote%u", i);
         // 24 fields of 200 characters make 4800 characters of values alone. Each field is filled
         // with its own letter, from a to x, so a shifted or mixed-up value is easy to see.
         client->setDataField(gStringTable->insert(name), nullptr, std::string(200, char('a' + i)).c_str());
      }
      ResizeBitStream longHeader;
      client->writeDemoHeader(&longHeader);
      longHeader.validate();
      Bytes longStart(8);
      putU32(longStart, 0, GameConnection::CurrentProtocolVersion);
      putU32(longStart, 4, longHeader.getPosition() + 1);
      longStart.insert(longStart.end(), longHeader.getBuffer(), longHeader.getBuffer() + longHeader.getPosition() + 1);
      longStart.push_back(0);
      longStart.push_back(U8(NetConnection::BlockTypeSendPacket << 4));
      writeFile(out / "longStart.rec", longStart);

      // The shape goes first, then the connections, and the system stops when they are gone.
      object->deleteObject();
      client->deleteObject();
      server->deleteObject();
      Sim::shutdown();
   }
}

namespace
{
   /// The image seeds: image datablocks in their wire form, and ghost updates of a static shape whose
   /// slot 0 holds the image at id 3 (the fuzz target's machine: Idle, Fire, and the cycle A, B).
   void makeShapeImageSeeds(const fs::path& corpus)
   {
      // The group before this one stopped the object system, so it is started anew, and this
      // function stops it again at its end.
      Sim::init();
      if (!gNetStringTable)
         NetStringTable::create();
      ShapeBaseImageData* image = new ShapeBaseImageData;
      image->shapeName = gStringTable->insert("shapes/gun.dts");
      // States are linked by name while the datablock is being filled: Idle goes to Fire on the
      // trigger and to A when wet, Fire goes back to Idle after 0.064, and A and B lead to each
      // other, which makes a loop without a way out. The names used as targets must be names of
      // states.
      image->stateName[0] = gStringTable->insert("Idle", true);
      image->stateTransitionTriggerDown[0] = gStringTable->insert("Fire", true);
      image->stateTransitionWet[0] = gStringTable->insert("A", true);
      image->stateName[1] = gStringTable->insert("Fire", true);
      image->stateFire[1] = true;
      image->stateTimeoutValue[1] = 0.064f;
      image->stateTransitionTimeout[1] = gStringTable->insert("Idle", true);
      image->stateRecoil[1] = ShapeBaseImageData::LightRecoil;
      image->stateName[2] = gStringTable->insert("A", true);
      image->stateTransitionLoaded[2] = gStringTable->insert("B", true);
      image->stateName[3] = gStringTable->insert("B", true);
      image->stateTransitionLoaded[3] = gStringTable->insert("A", true);
      // Registered once the names are in place. From here on the code below works on stateData,
      // where a target is a state's number and no longer a name.
      image->registerObjectWithId(3);
      StaticShapeData* carrier = new StaticShapeData;
      carrier->registerObjectWithId(4);
      GameConnection* server = new GameConnection;
      server->registerObject();

      fs::path out = corpus / "shapeImageData";
      fs::create_directories(out);
      ShapeBaseImageData plain;
      writeFile(out / "defaults.bin", blockSeed(plain));
      image->lightType = ShapeBaseImageData::WeaponFireLight;
      image->mountOffset.setPosition(Point3F(0.0f, 0.1f, 0.2f));
      image->casingId = 5;
      image->stateData[1].sequence = 0;
      image->stateData[1].emitterId = 6;
      image->stateData[1].emitterTime = 0.5f;
      image->stateData[1].emitterNode = 1;
      image->stateData[1].soundId = 7;
      writeFile(out / "statesAndEffects.bin", blockSeed(*image));
      // The effects were for the datablock seed alone. They are taken out again before the image
      // is mounted, so that the updates come from the plain machine.
      image->lightType = ShapeBaseImageData::NoLight;
      image->mountOffset.identity();
      image->casingId = 0;
      // State 1 is emptied and then given its main values again by hand: the same name, fire flag
      // and 0.064 as above, with the timeout leading to state 0, which is Idle.
      image->stateData[1] = ShapeBaseImageData::StateData();
      image->stateData[1].name = gStringTable->insert("Fire", true);
      image->stateData[1].fire = true;
      image->stateData[1].timeoutValue = 0.064f;
      image->stateData[1].transitionOnTimeout = 0;

      out = corpus / "shapeImageUpdate";
      fs::create_directories(out);
      StaticShape* shape = new StaticShape;
      shape->setDataBlock(carrier);
      shape->registerObject();
      // The image is mounted after the shape is registered, and its ammo and trigger are set on
      // the mounted slot, so the first update already shows the slot in use.
      shape->mountImage(image, 0, true, NetStringHandle());
      shape->setImageAmmoState(0, true);
      shape->setImageTriggerState(0, true);
      writeFile(out / "firstUpdateFiring.bin", netSeed(0, [&](BitStream& s) {
                   shape->packUpdate(server, 0xFFFFFFFF, &s);
                   // The state is entered twice between the two updates, and the second update,
                   // limited to the images, has to carry the outcome.
                   shape->setImageState(0, 1, true);
                   shape->setImageState(0, 1, true);
                   shape->packUpdate(server, ShapeBase::ImageMask, &s);
                }));
      shape->setImageWetState(0, true);
      writeFile(out / "wetIntoACycle.bin", netSeed(0, [&](BitStream& s) {
                   shape->packUpdate(server, 0xFFFFFFFF, &s);
                   shape->unmountImage(0);
                   shape->packUpdate(server, ShapeBase::ImageMask, &s);
                }));
      // netSeed puts a mode byte in front, so both files are read back, lose their first byte and
      // are written again. Running the loop a second time on the same files would eat into the
      // update itself.
      for (const char* name : { "firstUpdateFiring.bin", "wetIntoACycle.bin" })
      {
         // The target reads updates without a set-up byte.
         Bytes bytes = readFile(out / name);
         bytes.erase(bytes.begin());
         writeFile(out / name, bytes);
      }
      // The shape goes before the datablocks it calls back through.
      shape->deleteObject();
      server->deleteObject();
      Sim::shutdown();
   }
}

namespace
{
   /// The shape seeds: datablocks in their wire form, and ghost updates and control states of a
   /// shape, a static shape and a camera. Call after makeGameSeeds (it uses its object system).
   void makePlayerSeeds(const fs::path& corpus)
   {
      if (!gNetStringTable)
         NetStringTable::create();
      // The connection is there so that the updates have something to be written against; the
      // player itself is not registered.
      GameConnection* server = newServerConnection();

      fs::path out = corpus / "playerData";
      fs::create_directories(out);
      PlayerData plain;
      writeFile(out / "defaults.bin", blockSeed(plain));
      PlayerData tuned;
      tuned.maxForwardSpeed = 14.0f;
      tuned.jumpDelay = 20;
      tuned.recoverDelay = 60;
      tuned.boundingBox.set(1.2f, 0.8f, 2.0f);
      // Five tuned values lie away from the defaults, so the two datablock seeds differ in several
      // parts of the form.
      tuned.footPuffNumParts = 8;
      writeFile(out / "tuned.bin", blockSeed(tuned));

      out = corpus / "playerUpdate";
      fs::create_directories(out);
      PlayerData* data = new PlayerData;
      data->registerObjectWithId(6);
      char error[256] = "";
      // Preloading on the server's side readies the datablock before a player takes it. A message,
      // if there is one, would land in the buffer and is not looked at.
      data->preload(true, error);
      // The object system may be stopped here: the player takes its datablock directly.
      Player* player = new Player;
      player->onNewDataBlock(data);
      MatrixF at(true);
      at.setPosition(Point3F(10.0f, 20.0f, 30.0f));
      player->setTransform(at);
      player->setVelocity(Point3F(3.0f, 4.0f, -1.0f));
      writeFile(out / "firstUpdate.bin", updateSeed(
                                            0, player, server, 0xFFFFFFFF, [] {}, Player::PositionMask));
      // The state is changed after the first seed was written, so the recovery shows up in this
      // update and not in the earlier one.
      player->setState(Player::RecoverState, 5);
      writeFile(out / "recovering.bin", netSeed(0, [&](BitStream& s) {
                   player->packUpdate(server, Player::PositionMask | Player::ImpactSoundMask, &s);
                }));
      writeFile(out / "controlState.bin", controlSeed(1, player, server));
      // Standing, then five million units on at the slowest speed sent: a warp of 1e10 ticks
      // before the clamp.
      writeFile(out / "farAtTheSlowestSpeed.bin", netSeed(0,
                                                          [&](BitStream& s)
                                                          {
                                                             player->setVelocity(Point3F(0.0f, 0.0f, 0.0f));
                                                             player->packUpdate(server, Player::PositionMask, &s);
                                                             MatrixF far(true);
                                                             far.setPosition(Point3F(5.0e6f, 20.0f, 30.0f));
                                                             player->setTransform(far);
                                                             player->setVelocity(Point3F(0.0f, 1.0f / 32.0f, 0.0f));
                                                             player->packUpdate(server, Player::PositionMask, &s);
                                                          }));
   }

   void makeShapeBaseSeeds(const fs::path& corpus)
   {
      if (!gNetStringTable)
         NetStringTable::create();
      StaticShapeData* data = new StaticShapeData;
      data->registerObjectWithId(5);
      GameConnection* server = newServerConnection();

      fs::path out = corpus / "shapeBaseData";
      fs::create_directories(out);
      ShapeBaseData plain;
      writeFile(out / "defaults.bin", blockSeed(plain));
      ShapeBaseData full;
      full.shapeName = gStringTable->insert("shapes/test.dts");
      full.computeCRC = true;
      full.crc = 0x1234;
      full.mass = 3.0f;
      full.cameraDefaultFov = 75.0f;
      // Both references point to the static shape datablock registered above with id 5, so that
      // the block has an existing object to name.
      full.explosion = data;
      full.debris = data;
      full.useEyePoint = true;
      writeFile(out / "fullBlock.bin", blockSeed(full));

      out = corpus / "shapeBaseUpdate";
      fs::create_directories(out);
      ShapeBase* shape = new ShapeBase;
      shape->setDataBlock(data);
      shape->registerObject();
      // The shape is given damage, a name, a skin, a cloak, invincibility and a fade before its
      // first update, so the optional parts are written and not just their clear flags.
      shape->setDamageLevel(0.5f);
      shape->setShapeName("Generator");
      shape->setSkinName("blue");
      shape->setCloakedState(true);
      shape->setInvincibleMode(2.0f, 0.5f);
      shape->startFade(1.0f, 0.0f, true);
      writeFile(out / "shapeFirstUpdate.bin",
                updateSeed(
                   0, shape, server, 0xFFFFFFFF, [] {}, ShapeBase::MountedMask | ShapeBase::DamageMask));
      // A single control state, where the players and vehicles write two: the last argument
      // overrides the usual count.
      writeFile(out / "shapeControlState.bin", controlSeed(4, shape, server, 1));
      StaticShape* fixed = new StaticShape;
      fixed->setDataBlock(data);
      fixed->registerObject();
      fixed->setPowered(true);
      writeFile(out / "staticShapeUpdate.bin", netSeed(1, [&](BitStream& s) {
                   fixed->packUpdate(server, 0xFFFFFFFF, &s);
                }));
      Camera* camera = new Camera;
      camera->setDataBlock(data);
      camera->registerObject();
      camera->setPosition(Point3F(1.0f, 2.0f, 3.0f), Point3F(0.2f, 0.0f, 1.0f));
      writeFile(out / "cameraUpdate.bin", updateSeed(
                                             2, camera, server, 0xFFFFFFFF, [] {}, Camera::PositionMask));
      camera->setOrbitMode(nullptr, Point3F(4.0f, 5.0f, 6.0f), AngAxisF(Point3F(0, 0, 1), 0.5f), 1.0f, 5.0f, 2.0f,
                           false);
      // Two control states in one seed with a change of mode between them: the camera first
      // circles a point, then flies free, so the reader has to switch while it reads.
      writeFile(out / "cameraControlState.bin", netSeed(6, [&](BitStream& s) {
                   camera->writeControlState(server, &s);
                   camera->setFlyMode();
                   camera->writeControlState(server, &s);
                }));
   }
}

namespace
{
   /// The mission objects' seeds: the mission area's and markers' updates, the path camera's and the
   /// trigger's, and the trigger datablock. Updates leave out the datablock: the targets set their own.
   void makeMissionObjectSeeds(const fs::path& corpus)
   {
      GameConnection* server = new GameConnection;
      server->registerObject();
      // The bit for the datablock is taken out of the mask and the remaining ones stay set. An
      // update made with it would name a datablock id that the targets do not expect.
      const U32 mask = 0xFFFFFFFF & ~U32(GameBase::DataBlockMask);

      fs::path out = corpus / "missionMarkerUpdate";
      fs::create_directories(out);
      MissionArea* area = new MissionArea;
      area->setArea(RectI(-64, 32, 256, 128));
      writeFile(out / "missionArea.bin", netSeed(0, [&](BitStream& s) { area->packUpdate(server, mask, &s); }));
      // The area was never registered, so it is deleted directly. The markers below are registered
      // and are left to the object system.
      delete area;
      MissionMarkerData* markerData = new MissionMarkerData;
      markerData->registerObject();
      MatrixF at(true);
      at.setPosition(Point3F(10.0f, 20.0f, 30.0f));
      MissionMarker* marker = new MissionMarker;
      marker->setDataBlock(markerData);
      marker->registerObject();
      marker->setTransform(at);
      writeFile(out / "marker.bin", netSeed(1, [&](BitStream& s) { marker->packUpdate(server, mask, &s); }));
      WayPoint* point = new WayPoint;
      point->setDataBlock(markerData);
      // Name and team are set as text fields before registration, the way a mission file would
      // give them.
      point->setDataField(gStringTable->insert("name"), nullptr, "Gate A");
      point->setDataField(gStringTable->insert("team"), nullptr, "3");
      point->registerObject();
      point->setHidden(true);
      writeFile(out / "wayPoint.bin", netSeed(2, [&](BitStream& s) {
                   point->packUpdate(server, mask, &s);
                   // The second update has the team alone and follows in the same stream, so the
                   // reader starts it where the full one ended.
                   point->packUpdate(server, WayPoint::UpdateTeamMask, &s);
                }));
      SpawnSphere* sphere = new SpawnSphere;
      sphere->setDataBlock(markerData);
      sphere->registerObject();
      sphere->mRadius = 12.0f;
      writeFile(out / "spawnSphere.bin", netSeed(3, [&](BitStream& s) { sphere->packUpdate(server, mask, &s); }));
      // A path's marker, then one placed at 1e30.
      Marker* pathMarker = new Marker;
      pathMarker->registerObject();
      pathMarker->setTransform(at);
      writeFile(out / "pathMarker.bin", netSeed(4, [&](BitStream& s) {
                   pathMarker->packUpdate(server, mask, &s);
                   for (F32 value : { 1.0e30f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f })
                      s.write(value);
                   s.writeFlag(false);
                }));

      out = corpus / "pathCameraUpdate";
      fs::create_directories(out);
      PathCameraData* cameraData = new PathCameraData;
      cameraData->registerObject();
      PathCamera* camera = new PathCamera;
      camera->setDataBlock(cameraData);
      // Four knots stand 10 units apart along x, at 0, 10, 20 and 30. The third counts for its
      // position only, so the path has a knot of another kind between normal ones.
      for (U32 i = 0; i < 4; i++)
         camera->pushBack(new CameraSpline::Knot(Point3F(F32(i) * 10.0f, 0.0f, 0.0f), QuaternionF(0, 0, 0, 1), 10.0f,
                                                 i == 2 ? CameraSpline::Knot::PositionOnly : CameraSpline::Knot::Normal,
                                                 CameraSpline::Knot::Spline));
      camera->registerObject();
      // Position and target are given in knots: 1.5 is halfway from the second to the third, 2.5
      // halfway from the third to the last. Both need the knots pushed before.
      camera->setPosition(1.5f);
      camera->setTarget(2.5f);
      Bytes seed = netSeed(0, [&](BitStream& s) {
         camera->packUpdate(server, mask, &s);
         camera->packUpdate(server, PathCamera::PositionMask, &s);
      });
      seed.erase(seed.begin());
      writeFile(out / "window.bin", seed);
      // A path index of -1.5e21, which the ticks turned into an integer.
      Bytes far = netSeed(0, [&](BitStream& s) {
         camera->packUpdate(server, mask, &s);
         // Named with its class, the call writes the shape's part alone, with an empty mask. The
         // flags and the index after it take the place of the path camera's own part, which could
         // not be made to send such an index.
         camera->ShapeBase::packUpdate(server, 0, &s);
         s.writeFlag(false);
         s.writeFlag(true);
         s.write(-1.5e21f);
         s.writeFlag(false);
         s.writeFlag(false);
         s.writeFlag(false);
      });
      far.erase(far.begin());
      writeFile(out / "farIndex.bin", far);

      out = corpus / "triggerUpdate";
      fs::create_directories(out);
      TriggerData* triggerData = new TriggerData;
      triggerData->tickPeriodMS = 250;
      writeFile(out / "dataBlock.bin", netSeed(1, [&](BitStream& s) { triggerData->packData(&s); }));
      triggerData->registerObject();
      Trigger* trigger = new Trigger;
      trigger->setDataBlock(triggerData);
      // Twelve numbers: a corner and the three edges that leave it. The edge along y points to -1,
      // so the box reaches from 0 to 1 in x and z and from 0 to -1 in y. The scale set below
      // stretches it.
      trigger->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 1 0 0 0 -1 0 0 0 1");
      trigger->registerObject();
      trigger->setScale(Point3F(4.0f, 4.0f, 2.0f));
      trigger->setTransform(at);
      writeFile(out / "box.bin", netSeed(0, [&](BitStream& s) {
                   trigger->packUpdate(server, mask, &s);
                   trigger->packUpdate(server, 0, &s);
                }));
   }
}

namespace
{
   /// The moving part's ghost updates (written field by field, as its packUpdate does, for the
   /// target's path 0 of 1000 ms: times in 10 bits) and its datablock.
   void makePathedInteriorSeeds(const fs::path& corpus)
   {
      fs::path out = corpus / "pathedInteriorUpdate";
      fs::create_directories(out);
      // A negative time leaves the time out, and a target of 0 leaves the target out. The other
      // arguments go into the stream as they are, without a check against the path.
      auto update = [](bool initial, S32 path, S32 time, S32 target)
      {
         Bytes buffer(1500);
         BitStream s(buffer.data(), S32(buffer.size()));
         s.writeFlag(false); // scale
         s.writeFlag(false); // datablock
         if (s.writeFlag(initial))
         {
            s.writeString("interiors/door.dif", 255);
            s.write(S32(0));
            MatrixF at(true);
            at.setPosition(Point3F(100, 0, 5));
            s.writeAffineTransform(at.m);
            for (U32 i = 0; i < 3; i++)
               s.write(1.0f);
            s.write(path);
         }
         // The path lasts 1000 ms, and 10 bits reach to 1023, the smallest width that covers it.
         // Times from 1001 to 1023 can thus be written though the path has no such time, as
         // later.bin does.
         if (s.writeFlag(time >= 0))
            s.writeInt(time, 10);
         // A target has up to three forms. 500 is a set flag, a clear one and 10 bits; -1 is three
         // set flags; another negative number, such as -2, is two set flags and a clear one.
         if (s.writeFlag(target != 0))
         {
            if (s.writeFlag(target < 0))
               s.writeFlag(target == -1);
            else
               s.writeInt(target, 10);
         }
         buffer.resize(s.getPosition());
         return buffer;
      };
      writeFile(out / "initial.bin", update(true, 0, 250, 500));
      writeFile(out / "forever.bin", update(true, 0, 990, -1));
      writeFile(out / "later.bin", update(false, 0, 1023, 1000));
      // Path 7 does not exist for the target, which has only path 0.
      writeFile(out / "unknownPath.bin", update(true, 7, 10, -2));

      out = corpus / "pathedInteriorData";
      fs::create_directories(out);
      Bytes buffer(64);
      BitStream s(buffer.data(), S32(buffer.size()));
      // Three flags in a row, each with a 10-bit number behind it if set: the first gives 4, the
      // second nothing, the third 1023, the highest the width allows.
      s.writeFlag(true);
      s.writeInt(4, 10);
      s.writeFlag(false);
      s.writeFlag(true);
      s.writeInt(1023, 10);
      buffer.resize(s.getPosition());
      writeFile(out / "twoSounds.bin", buffer);
   }
}

namespace
{
   /// The light object's datablock (a default one, and an animated static spot) and its ghost
   /// updates (a first one with everything, a later one with the attachment alone).
   /// The animated light's and the render object's ghost updates.
   void makeFlareSeeds(const fs::path& corpus)
   {
      const fs::path lights = corpus / "fxLightUpdate";
      const fs::path objects = corpus / "renderObjectUpdate";
      fs::create_directories(lights);
      fs::create_directories(objects);
      // The objects in this function are plain locals and are never registered; packing an update
      // for no connection does not ask for it. For each kind a default update comes first, then
      // one with fields changed.
      fxLight light;
      writeFile(lights / "default.bin", plainUpdate(light));
      light.setTransform(MatrixF(Euler3F(0.0f, 0.0f, 1.2f), Point3F(4, 9, -2)));
      light.setDataField(gStringTable->insert("IconSize"), nullptr, "2.5");
      light.setDataField(gStringTable->insert("Enable"), nullptr, "0");
      writeFile(lights / "placed.bin", plainUpdate(light));

      fxRenderObject object;
      writeFile(objects / "default.bin", plainUpdate(object));
      object.setTransform(MatrixF(Euler3F(0.0f, 0.0f, 0.7f), Point3F(-20, 3, 5)));
      object.mTextureName = gStringTable->insert("fx/sign");
      object.mQuadSize = 3.0f;
      object.mQuadRotateSpeed = -45.0f;
      writeFile(objects / "sign.bin", plainUpdate(object));

      const fs::path suns = corpus / "sunLightUpdate";
      fs::create_directories(suns);
      fxSunLight sun;
      writeFile(suns / "default.bin", plainUpdate(sun));
      sun.setTransform(MatrixF(Euler3F(0.0f, 0.0f, 0.4f), Point3F(100, -40, 20)));
      sun.mLockToRealSun = false;
      sun.mSunElevation = 120.0f;
      // The three animations are switched on along with separate colour keys, so the key strings
      // below are part of what the update is about. They differ in length.
      sun.mAnimColourOn = sun.mAnimElevationOn = sun.mAnimRotationOn = true;
      sun.mSingleColourKeys = false;
      sun.mRedKeys = gStringTable->insert("AZMQ", true);
      sun.mGreenKeys = gStringTable->insert("z", true);
      sun.mBlueKeys = gStringTable->insert("", true);
      // A time of 0 for an animation that is switched on: a case where the time could end up as a
      // divisor.
      sun.mElevationTime = 0.0f;
      sun.mBlendMode = 7;
      writeFile(suns / "animated.bin", plainUpdate(sun));

      const fs::path foliage = corpus / "foliageReplicatorUpdate";
      fs::create_directories(foliage);
      fxFoliageReplicator grass;
      // The number that drives the placing is set by hand, so the file does not hang on what the
      // default happens to be.
      grass.mSettings.seed = 42;
      writeFile(foliage / "default.bin", plainUpdate(grass));
      grass.setTransform(MatrixF(Euler3F(0.0f, 0.0f, 0.3f), Point3F(10, 20, 0)));
      grass.mSettings.foliageFile = gStringTable->insert("fx/grass");
      grass.mSettings.foliageCount = 50;
      grass.mSettings.foliageRetries = 4;
      grass.mSettings.outerRadiusX = 30;
      // The two radii differ, so the area is longer one way, and one taken for the other would
      // show.
      grass.mSettings.outerRadiusY = 20;
      grass.mSettings.cullResolution = 8;
      grass.mSettings.swayOn = grass.mSettings.lightOn = grass.mSettings.useDebugInfo = true;
      grass.mSettings.fadeInRegion = 0.0f;
      writeFile(foliage / "grass.bin", plainUpdate(grass));

      const fs::path shapes = corpus / "shapeReplicatorUpdate";
      fs::create_directories(shapes);
      fxShapeReplicator rocks;
      rocks.mSettings.seed = 7;
      writeFile(shapes / "default.bin", plainUpdate(rocks));
      rocks.setTransform(MatrixF(Euler3F(0.0f, 0.0f, 0.5f), Point3F(-30, 12, 4)));
      rocks.mSettings.shapeFile = gStringTable->insert("shapes/rock.dts");
      rocks.mSettings.shapeCount = 12;
      rocks.mSettings.shapeRetries = 5;
      // The two switches change how a shape is placed and stretched, and the scale limit and slope
      // set next to them are values that go with them.
      rocks.mSettings.fixShapeAspect = rocks.mSettings.alignToTerrain = true;
      rocks.mSettings.shapeScaleMax.set(2, 2, 2);
      rocks.mSettings.offsetZ = -3;
      rocks.mSettings.allowedTerrainSlope = 40;
      writeFile(shapes / "rocks.bin", plainUpdate(rocks));
   }

   void makeLightObjectSeeds(const fs::path& corpus)
   {
      const fs::path blocks = corpus / "lightObjectData";
      const fs::path updates = corpus / "lightObjectUpdate";
      fs::create_directories(blocks);
      fs::create_directories(updates);
      vgLightObjectData block;
      // Written before a field is touched, so it holds the defaults; the block is then changed
      // step by step and written again after each step.
      writeFile(blocks / "default.bin", bitSeed([&](BitStream& s) { block.packData(&s); }));
      block.staticLight = block.spotLight = true;
      block.spotAngle = 45.0f;
      // Three of the channels are animated and given keys where needed; the others stay still, so
      // the seed has both kinds side by side.
      block.animColour = block.animRadius = block.animOffsets = true;
      block.redKeys = gStringTable->insert("AZMQ", true);
      block.radiusKeys = gStringTable->insert("a", true);
      block.lightingModelName = gStringTable->insert("VG - Near Linear");
      block.mountPoint = 2;
      writeFile(blocks / "animatedSpot.bin", bitSeed([&](BitStream& s) { block.packData(&s); }));
      // One time is zero and one is negative. The target in lightObjectData.cpp checks that after
      // a step each channel time is at least 0.1, and these two start below that.
      block.colourTime = 0.0f;
      block.radiusTime = -3.0f;
      writeFile(blocks / "shortChannelTimes.bin", bitSeed([&](BitStream& s) { block.packData(&s); }));

      vgLightObject light;
      MatrixF at(true);
      at.setPosition(Point3F(3, -7, 12));
      light.setTransform(at);
      writeFile(updates / "initial.bin", bitSeed([&](BitStream& s) { light.packUpdate(nullptr, 0xFFFFFFFF, &s); }));
      // The same light written with the attachment's mask alone, so the placement set above is not
      // asked for again.
      writeFile(updates / "attachment.bin",
                bitSeed([&](BitStream& s) { light.packUpdate(nullptr, vgLightObject::AttachMask, &s); }));
   }

   /// The particle datablocks (a default and a busy one of each kind, behind their set-up byte)
   /// and the emitter node's updates (a plain one, a turned one with a fast emitter).
   void makeParticleSeeds(const fs::path& corpus)
   {
      const fs::path blocks = corpus / "particleDataBlock";
      const fs::path updates = corpus / "particleEmitterNodeUpdate";
      fs::create_directories(blocks);
      fs::create_directories(updates);
      ParticleData particle;
      writeFile(blocks / "particleDefault.bin", netSeed(0, [&](BitStream& s) { particle.packData(&s); }));
      particle.windCoefficient = 0.5f;
      particle.constantAcceleration = -1.0f;
      particle.spinSpeed = 30.0f;
      particle.spinRandomMin = -90.0f;
      particle.spinRandomMax = 90.0f;
      particle.lifetimeVarianceMS = 200;
      particle.animateTexture = true;
      particle.framesPerSec = 8;
      // The four times rise from 0 and stop at 0.9, so the last key does not stand at the very end
      // of the particle's life.
      const F32 times[4] = { 0.0f, 0.3f, 0.6f, 0.9f };
      for (U32 i = 0; i < 4; i++)
         particle.times[i] = times[i];
      particle.animTexName[0] = gStringTable->insert("fx/flame0");
      particle.animTexName[1] = gStringTable->insert("fx/flame1");
      writeFile(blocks / "particleAnimated.bin", netSeed(0, [&](BitStream& s) { particle.packData(&s); }));

      ParticleEmitterData emitter;
      // An emitter names its particles by id, and even the default seed gets one, id 3. The busy
      // one below adds three more and sends four.
      emitter.dataBlockIds.push_back(3);
      writeFile(blocks / "emitterDefault.bin", netSeed(1, [&](BitStream& s) { emitter.packData(&s); }));
      // The period varies by 3 around 7, so it stays between 4 and 10 and cannot come near zero.
      emitter.ejectionPeriodMS = 7;
      emitter.periodVarianceMS = 3;
      emitter.ejectionOffset = 0.5f;
      emitter.phiReferenceVel = 90.0f;
      emitter.phiVariance = 30.0f;
      emitter.orientParticles = true;
      emitter.lifetimeMS = 400;
      emitter.useEmitterSizes = true;
      for (U32 id : { 4u, 5u, 6u })
         emitter.dataBlockIds.push_back(id);
      writeFile(blocks / "emitterBusy.bin", netSeed(1, [&](BitStream& s) { emitter.packData(&s); }));

      ParticleEmitterNodeData node;
      node.timeMultiple = 0.5f;
      writeFile(blocks / "nodeData.bin", netSeed(2, [&](BitStream& s) { node.packData(&s); }));

      ParticleEmitterNode plain;
      writeFile(updates / "plain.bin", plainUpdate(plain));
      ParticleEmitterNode turned;
      // The angle is in radians: 1.5707963 is a quarter turn about x.
      turned.setTransform(MatrixF(Euler3F(1.5707963f, 0.0f, 0.0f), Point3F(10, -4, 2)));
      turned.setDataField(gStringTable->insert("velocity"), nullptr, "3.5");
      writeFile(updates / "turned.bin", plainUpdate(turned));
   }

   /// The effect datablocks (a default and a busy one of each kind, behind their set-up byte) and the
   /// splash's and fireball atmosphere's updates.
   void makeEffectSeeds(const fs::path& corpus)
   {
      const fs::path blocks = corpus / "effectDataBlock";
      const fs::path updates = corpus / "effectUpdate";
      fs::create_directories(blocks);
      fs::create_directories(updates);
      ExplosionData explosion;
      writeFile(blocks / "explosionDefault.bin", netSeed(0, [&](BitStream& s) { explosion.packData(&s); }));
      explosion.dtsFileName = gStringTable->insert("shapes/fireball.dts");
      // References are plain id numbers in this form and need no object behind them while the
      // block is written. Index 1 of the emitter list is filled and index 0 left, so the list has
      // a gap.
      explosion.particleEmitterId = 5;
      explosion.emitterIDList[1] = 6;
      explosion.debrisIDList[0] = 7;
      explosion.explosionIDList[0] = 8;
      explosion.debrisNum = 10;
      // Ten pieces with a variance of 3 mean 7 to 13.
      explosion.debrisNumVariance = 3;
      explosion.explosionScale = Point3F(2, 2, 2);
      explosion.shakeCamera = true;
      explosion.lightStartRadius = 8.0f;
      const F32 times[4] = { 0.0f, 0.5f, 0.8f, 1.0f };
      for (U32 i = 0; i < 4; i++)
      {
         // Times and sizes are filled together, entry by entry; the sizes grow from 1 to 4 while
         // the times run from 0 to 1.
         explosion.times[i] = times[i];
         explosion.sizes[i] = Point3F(1.0f + F32(i), 1.0f + F32(i), 1.0f + F32(i));
      }
      writeFile(blocks / "explosionBusy.bin", netSeed(0, [&](BitStream& s) { explosion.packData(&s); }));

      DebrisData debris;
      writeFile(blocks / "debrisDefault.bin", netSeed(1, [&](BitStream& s) { debris.packData(&s); }));
      debris.shapeName = gStringTable->insert("shapes/rock.dts");
      debris.emitterIDList[0] = 5;
      debris.explosionId = 8;
      debris.numBounces = 3;
      debris.explodeOnMaxBounce = true;
      debris.terminalVelocity = 20.0f;
      writeFile(blocks / "debrisBusy.bin", netSeed(1, [&](BitStream& s) { debris.packData(&s); }));

      SplashData splash;
      writeFile(blocks / "splashDefault.bin", netSeed(2, [&](BitStream& s) { splash.packData(&s); }));
      splash.numSegments = 24;
      splash.ejectionFreq = 12.0f;
      splash.explosionId = 9;
      splash.emitterIDList[0] = 5;
      splash.textureName[0] = gStringTable->insert("fx/splashRing");
      writeFile(blocks / "splashBusy.bin", netSeed(2, [&](BitStream& s) { splash.packData(&s); }));
      // Rings of more points than a splash keeps, and of none.
      splash.numSegments = 5000;
      writeFile(blocks / "splashManySegments.bin", netSeed(2, [&](BitStream& s) { splash.packData(&s); }));
      // Left from the step before are the ring's other values, so the two seeds differ from the
      // busy one in the number of segments alone.
      splash.numSegments = -1;
      writeFile(blocks / "splashNoPoints.bin", netSeed(2, [&](BitStream& s) { splash.packData(&s); }));

      FireballAtmosphereData fireball;
      fireball.fireballId = 7;
      writeFile(blocks / "fireballData.bin", netSeed(3, [&](BitStream& s) { fireball.packData(&s); }));

      // The full mask is used and no connection. The set-up byte is what tells the target which of
      // the two effects to read, 0 for the splash and 1 for the fireballs.
      auto update = [](U8 setUp, NetObject& object)
      { return netSeed(setUp, [&](BitStream& s) { object.packUpdate(nullptr, 0xFFFFFFFF, &s); }); };
      Splash splashObject;
      splashObject.setInitialState(Point3F(12, -3, 1), Point3F(0, 0, 1), 1.0f);
      writeFile(updates / "splash.bin", update(0, splashObject));
      FireballAtmosphere sky;
      sky.setDataField(gStringTable->insert("dropsPerMinute"), nullptr, "600");
      writeFile(updates / "fireball.bin", update(1, sky));
   }

   /// The volume light's ghost updates: the default shaft, and a textured narrow one.
   void makeVolumeLightSeeds(const fs::path& corpus)
   {
      const fs::path out = corpus / "volumeLightUpdate";
      fs::create_directories(out);
      volumeLight light;
      writeFile(out / "default.bin", plainUpdate(light));
      light.setXExtent(2.0f);
      // The two subdivisions are unequal and odd, so that one taken for the other gives another
      // mesh.
      light.setSubdivideU(3);
      light.setSubdivideV(7);
      light.setTailColour(ColorF(1.0f, 0.5f, 0.0f, 0.5f));
      writeFile(out / "narrow.bin", plainUpdate(light));
   }

   /// The decal projector's ghost updates: one with a drop point and the first decal datablock,
   /// and one without a drop.
   void makeDecalProjectorSeeds(const fs::path& corpus)
   {
      const fs::path out = corpus / "decalProjectorUpdate";
      fs::create_directories(out);
      // Writes what both seeds share, the scale's flag, the datablock and the placement, and
      // leaves the rest to the function passed in. That function has to begin with the flag for
      // the drop.
      auto update = [](auto&& write)
      {
         Bytes buffer(1500);
         BitStream s(buffer.data(), S32(buffer.size()));
         s.writeFlag(false); // no scale
         s.writeFlag(true);  // the decal, its datablock: the first datablock id
         s.writeInt(0, DataBlockObjectIdBitSize);
         MatrixF at(true);
         at.setPosition(Point3F(5, 6, 20));
         s.writeAffineTransform(at.m);
         write(s);
         buffer.resize(s.getPosition());
         return buffer;
      };
      writeFile(out / "dropped.bin", update([](BitStream& s) {
                   // The drop is a point and a direction: (5, 6, 0) lies straight below the
                   // projector at (5, 6, 20), and (0, 0, 1) points up from it.
                   s.writeFlag(true);
                   for (F32 v : { 5.0f, 6.0f, 0.0f, 0.0f, 0.0f, 1.0f })
                      s.write(v);
                }));
      writeFile(out / "noDrop.bin", update([](BitStream& s) { s.writeFlag(false); }));
   }
}

namespace
{
   /// The seeds of items, projectiles and physical zones: their datablocks and ghost updates. Call
   /// after makeShapeBaseSeeds (it uses its object system); the ids match the fuzz targets'.
   void makeGameplaySeeds(const fs::path& corpus)
   {
      GameConnection* server = newServerConnection();
      ItemData* itemData = new ItemData;
      itemData->elasticity = 0.5f;
      itemData->friction = 0.25f;
      itemData->gravityMod = 0.5f;
      itemData->maxVelocity = 30.0f;
      itemData->lightType = ItemData::PulsingLight;
      itemData->registerObjectWithId(6);
      ProjectileData* shotData = new ProjectileData;
      shotData->isBallistic = true;
      shotData->hasLight = true;
      shotData->lifetime = 100;
      shotData->registerObjectWithId(7);

      fs::path out = corpus / "gameplayDataBlock";
      fs::create_directories(out);
      writeFile(out / "itemData.bin", netSeed(0, [&](BitStream& s) { itemData->packData(&s); }));
      ProjectileData plainShot;
      writeFile(out / "projectileDefaults.bin", netSeed(1, [&](BitStream& s) { plainShot.packData(&s); }));
      // The references are set for this one seed and cleared right after it, because the same
      // datablock is used by the live projectile below.
      shotData->explosion = itemData;
      shotData->decalId[2] = 9;
      writeFile(out / "projectileData.bin", netSeed(1, [&](BitStream& s) { shotData->packData(&s); }));
      shotData->explosion = nullptr;
      shotData->decalId[2] = 0;

      out = corpus / "gameplayUpdate";
      fs::create_directories(out);
      Item* item = new Item;
      item->setDataBlock(itemData);
      item->registerObject();
      item->setTransform(MatrixF(true));
      item->setVelocity(Point3F(1.0f, 2.0f, 3.0f));
      // The first update leaves out one bit of the mask. Between the two the item is given a fall
      // of 4, and the second update is limited to position and rotation.
      writeFile(out / "itemUpdates.bin",
                updateSeed(
                   0, item, server, 0xFFFFFFFF & ~Item::NoWarpMask,
                   [&] { item->setVelocity(Point3F(0.0f, 0.0f, -4.0f)); }, Item::PositionMask | Item::RotationMask));
      Projectile* shot = new Projectile;
      shot->setDataBlock(shotData);
      // The starting velocity is a field and has to be set before the projectile is registered.
      shot->setDataField(gStringTable->insert("initialVelocity"), nullptr, "10 0 5");
      shot->registerObject();
      // The explosion's bit is held back from the first update, as the shot is still flying. It
      // explodes between the two, and the second update asks for that bit and the bounce.
      writeFile(out / "projectileUpdates.bin",
                updateSeed(
                   1, shot, server, 0xFFFFFFFF & ~Projectile::ExplosionMask,
                   [&] { shot->explode(Point3F(1.0f, 2.0f, 3.0f), Point3F(0.0f, 0.0f, 1.0f), StaticObjectType); },
                   Projectile::ExplosionMask | Projectile::BounceMask));
      PhysicalZone* zone = new PhysicalZone;
      zone->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 1 0 0 0 -1 0 0 0 1");
      zone->setDataField(gStringTable->insert("gravityMod"), nullptr, "0.5");
      zone->registerObject();
      writeFile(out / "zoneUpdates.bin",
                updateSeed(
                   2, zone, server, 0xFFFFFFFF, [&] { zone->deactivate(); }, PhysicalZone::ActiveMask));
      // The zone, shot and item go first, then the connection, then the datablocks that the item
      // and the shot use.
      deleteObjects({ zone, shot, item, server, itemData, shotData });
   }
}

namespace
{
   /// The weather datablocks and ghost updates (a default and a busy one of each, behind their
   /// set-up byte) and both strike events (a strike with and without a target, a weather strike).
   void makeWeatherSeeds(const fs::path& corpus)
   {
      const fs::path blocks = corpus / "weatherDataBlock";
      const fs::path updates = corpus / "weatherUpdate";
      const fs::path events = corpus / "weatherStrikeEvent";
      for (const fs::path& dir : { blocks, updates, events })
         fs::create_directories(dir);
      // The datablocks here are written twice, fresh and then with textures or values added, so
      // the second seed has what the first leaves empty. The set-up byte tells the kind: 0
      // precipitation, 1 lightning, 2 weather lightning.
      PrecipitationData rain;
      writeFile(blocks / "precipitationDefault.bin", netSeed(0, [&](BitStream& s) { rain.packData(&s); }));
      rain.dropTexture = gStringTable->insert("fx/rain/drops");
      rain.splashTexture = gStringTable->insert("fx/rain/splash");
      rain.dropSize = 0.2f;
      rain.splashMS = 400;
      rain.useTrueBillboards = false;
      writeFile(blocks / "precipitationRain.bin", netSeed(0, [&](BitStream& s) { rain.packData(&s); }));
      LightningData bolts;
      writeFile(blocks / "lightningDefault.bin", netSeed(1, [&](BitStream& s) { bolts.packData(&s); }));
      bolts.strikeTextures[0] = gStringTable->insert("fx/lightning/bolt");
      writeFile(blocks / "lightningBolt.bin", netSeed(1, [&](BitStream& s) { bolts.packData(&s); }));
      WeatherLightningData weather;
      writeFile(blocks / "weatherDefault.bin", netSeed(2, [&](BitStream& s) { weather.packData(&s); }));
      weather.strikeTextureNames[0] = gStringTable->insert("fx/lightning/bolt");
      weather.flashTextureNames[1] = gStringTable->insert("fx/lightning/flash");
      weather.fuzzyTextureNames[0] = gStringTable->insert("fx/lightning/glow");
      writeFile(blocks / "weatherTextures.bin", netSeed(2, [&](BitStream& s) { weather.packData(&s); }));

      Precipitation precipitation;
      writeFile(updates / "precipitationFirst.bin",
                netSeed(0, [&](BitStream& s) { precipitation.packUpdate(nullptr, 0xFFFFFFFF, &s); }));
      precipitation.mNumDrops = 300;
      precipitation.mBoxWidth = 30.0f;
      precipitation.mUseTurbulence = true;
      // The storm is changed after the first update was written, so the change goes into the
      // second, which asks for the fields and the storm together.
      precipitation.modifyStorm(0.5f, 2000);
      writeFile(updates / "precipitationStorm.bin",
                netSeed(0,
                        [&](BitStream& s) {
                           precipitation.packUpdate(nullptr, Precipitation::FieldsMask | Precipitation::StormChangeMask,
                                                    &s);
                        }));
      // Drops of no mass in a box of no size.
      precipitation.mMinMass = precipitation.mMaxMass = 0.0f;
      precipitation.mBoxWidth = precipitation.mBoxHeight = 0.0f;
      writeFile(updates / "precipitationNoBoxNoMass.bin",
                netSeed(0, [&](BitStream& s) { precipitation.packUpdate(nullptr, Precipitation::FieldsMask, &s); }));
      Lightning lightning;
      lightning.setScale(Point3F(300, 200, 100));
      writeFile(updates / "lightningFirst.bin",
                netSeed(1, [&](BitStream& s) { lightning.packUpdate(nullptr, 0xFFFFFFFF, &s); }));
      WeatherLightning far;
      far.setScale(Point3F(800, 800, 200));
      far.boltDeathAge = 2.0f;
      writeFile(updates / "weatherFirst.bin",
                netSeed(2, [&](BitStream& s) { far.packUpdate(nullptr, 0xFFFFFFFF, &s); }));
      // Only the game base's part, with a vast finite scale: thunder 4.9e16 s away before the
      // objects' own limits held it.
      auto vastScale = [](BitStream& s)
      {
         s.writeFlag(true);
         for (U32 i = 0; i < 3; i++)
            s.write(3.0e30f);
         s.writeFlag(false);
         s.writeFlag(false);
      };
      writeFile(updates / "lightningVastScale.bin", netSeed(1, vastScale));
      writeFile(updates / "weatherVastScale.bin", netSeed(2, vastScale));

      // The events as a server writes them for ghosts 5 (the storm) and 9 (a target).
      auto strike = [](BitStream& s, U32 index, bool target)
      {
         s.writeFlag(true);
         s.writeInt(index, 13);
         s.writeFloat(0.25f, 10);
         s.writeFloat(0.75f, 10);
         if (s.writeFlag(target))
            s.writeInt(9, 13);
      };
      writeFile(events / "lightningStrike.bin", netSeed(0, [&](BitStream& s) { strike(s, 5, true); }));
      // A strike without a target has one more flag, which is clear here. That makes 36 bits, kept
      // as 5 bytes behind the set-up byte.
      writeFile(events / "lightningFlash.bin", netSeed(0,
                                                       [&](BitStream& s)
                                                       {
                                                          strike(s, 5, false);
                                                          s.writeFlag(false);
                                                       }));
      // The weather strike stops after the two places: 34 bits and no flag for a target.
      writeFile(events / "weatherStrike.bin", netSeed(1,
                                                      [&](BitStream& s)
                                                      {
                                                         s.writeFlag(true);
                                                         s.writeInt(5, 13);
                                                         s.writeFloat(0.5f, 10);
                                                         s.writeFloat(0.1f, 10);
                                                      }));
   }
}

namespace
{
   /// The seeds of vehicles, rigid shapes and blockers: their datablocks, ghost updates and control
   /// states; the ids match the fuzz targets'.
   void makeRigidSeeds(const fs::path& corpus)
   {
      // Declared first so that it is destroyed last, when the function returns and the objects
      // have been deleted at its end.
      SeedObjects objects;
      GameConnection* server = newServerConnection();
      VehicleData* vehicleData = new VehicleData;
      vehicleData->integration = 4;
      vehicleData->numDmgEmitterAreas = 2.0f;
      vehicleData->maxEnergy = 100.0f;
      vehicleData->registerObjectWithId(40);
      RigidShapeData* shapeData = new RigidShapeData;
      shapeData->integration = 4;
      shapeData->dragForce = 0.05f;
      shapeData->registerObjectWithId(41);

      fs::path out = corpus / "rigidDataBlock";
      fs::create_directories(out);
      writeFile(out / "vehicleData.bin", netSeed(0, [&](BitStream& s) { vehicleData->packData(&s); }));
      writeFile(out / "rigidShapeData.bin", netSeed(1, [&](BitStream& s) { shapeData->packData(&s); }));
      // The two references use the ids registered above, 40 and 41, and are cleared once the seed
      // is written, before a live shape takes the datablock.
      shapeData->dustTrailID = 41;
      shapeData->splashEmitterIDList[1] = 40;
      writeFile(out / "rigidShapeRefs.bin", netSeed(1, [&](BitStream& s) { shapeData->packData(&s); }));
      shapeData->dustTrailID = 0;
      shapeData->splashEmitterIDList[1] = 0;
      // What a hostile server may send: counts that would hang a client, a zero mass and tolerance.
      vehicleData->integration = -1;
      vehicleData->numDmgEmitterAreas = 1000.0f;
      vehicleData->contactTol = 0.0f;
      writeFile(out / "vehicleHostile.bin", netSeed(0, [&](BitStream& s) { vehicleData->packData(&s); }));
      vehicleData->integration = 4;
      vehicleData->numDmgEmitterAreas = 2.0f;
      vehicleData->contactTol = 0.1f;
      shapeData->integration = 1000;
      shapeData->mass = 0.0f;
      writeFile(out / "rigidShapeHostile.bin", netSeed(1, [&](BitStream& s) { shapeData->packData(&s); }));
      shapeData->integration = 4;
      shapeData->mass = 1.0f;

      out = corpus / "rigidUpdate";
      fs::create_directories(out);
      // Turned about three axes at once, so no part of the rotation is zero and a mixed-up axis
      // would show.
      MatrixF turned(Euler3F(0.2f, 0.1f, 0.7f));
      turned.setPosition(Point3F(1.0f, 2.0f, 3.0f));
      Vehicle* vehicle = new Vehicle;
      vehicle->setDataBlock(vehicleData);
      vehicle->registerObject();
      vehicle->setTransform(turned);
      // The push is applied half a unit beside the object's position along y, so it sets the body
      // turning as well as moving.
      vehicle->applyImpulse(Point3F(1.0f, 2.5f, 3.0f), Point3F(10.0f, 0.0f, 50.0f));
      writeFile(out / "vehicleUpdates.bin", updateSeed(
                                               0, vehicle, server, 0xFFFFFFFF, [&] { vehicle->processTick(nullptr); },
                                               Vehicle::PositionMask | Vehicle::EnergyMask));
      writeFile(out / "vehicleZeroRotation.bin",
                updateSeed(
                   0, vehicle, server, 0xFFFFFFFF, [&] { vehicle->getRigid().rotation.set(0.0f, 0.0f, 0.0f, 0.0f); },
                   Vehicle::PositionMask));
      // The zero rotation was set on the live body and remains there after updateSeed returns. It
      // is made a proper one again before the next seed.
      vehicle->getRigid().rotation.identity();
      // Finite momenta whose speeds are no float over the body's mass and inertia.
      const Rigid moving = vehicle->getRigid();
      writeFile(out / "vehicleHugeMomentum.bin", updateSeed(
                                                    0, vehicle, server, 0xFFFFFFFF,
                                                    [&]
                                                    {
                                                       // 3.0e38 is just under the largest float, about
                                                       // 3.4e38, so the momentum itself can be sent.
                                                       vehicle->getRigid().linearMomentum.set(3.0e38f, 0.0f, 0.0f);
                                                       vehicle->getRigid().angularMomentum.set(0.0f, 0.0f, 3.0e38f);
                                                    },
                                                    Vehicle::PositionMask));
      vehicle->getRigid() = moving;
      writeFile(out / "vehicleControl.bin", controlSeed(3, vehicle, server));
      RigidShape* shape = new RigidShape;
      shape->setDataBlock(shapeData);
      shape->registerObject();
      shape->setTransform(turned);
      shape->applyImpulse(Point3F(1.0f, 2.5f, 3.0f), Point3F(1.0f, 0.0f, 5.0f));
      // One tick moves the shape, then it is frozen, so the second update has both a new state and
      // the freeze to tell. The shape remains frozen for the seeds after it.
      auto tickAndFreeze = [&]
      {
         shape->processTick(nullptr);
         shape->freezeSim(true);
      };
      writeFile(out / "rigidShapeUpdates.bin", updateSeed(1, shape, server, 0xFFFFFFFF, tickAndFreeze,
                                                          RigidShape::RigidStateMask | RigidShape::FreezeMask));
      writeFile(out / "rigidShapeNaN.bin",
                updateSeed(
                   1, shape, server, 0xFFFFFFFF,
                   [&] { shape->getRigid().linearMomentum.x = std::numeric_limits<F32>::quiet_NaN(); },
                   RigidShape::RigidStateMask));
      // The missing number is taken out again, or it would also be in the control state written
      // next.
      shape->getRigid().linearMomentum.x = 0.0f;
      writeFile(out / "rigidShapeControl.bin", controlSeed(4, shape, server));
      VehicleBlocker* blocker = new VehicleBlocker;
      blocker->setDimensions(Point3F(2.0f, 3.0f, 4.0f));
      blocker->registerObject();
      blocker->setTransform(turned);
      writeFile(out / "blockerUpdates.bin",
                updateSeed(
                   2, blocker, server, 0xFFFFFFFF, [&] { blocker->setDimensions(Point3F(1.0f, 1.0f, 9.0f)); }, 1));
      // Blocker, shape and vehicle are deleted ahead of the connection, and the datablocks come
      // last.
      deleteObjects({ blocker, shape, vehicle, server, vehicleData, shapeData });
   }
}

namespace
{
   /// The seeds of the tire, spring and vehicle kinds' datablocks and of the three vehicles'
   /// updates and control states; the ids match the fuzz targets'.
   void makeVehicleKindsSeeds(const fs::path& corpus)
   {
      SeedObjects objects;
      GameConnection* server = newServerConnection();
      // Fixed ids 42 to 46 are used for the three vehicle datablocks, the tire and the spring.
      // They must stay those the targets give their own objects.
      WheeledVehicleData* wheeled = new WheeledVehicleData;
      wheeled->integration = 4;
      wheeled->maxEnergy = 100.0f;
      wheeled->registerObjectWithId(42);
      FlyingVehicleData* flying = new FlyingVehicleData;
      flying->integration = 4;
      flying->minDrag = 10.0f;
      flying->maneuveringForce = 500.0f;
      flying->registerObjectWithId(43);
      HoverVehicleData* hover = new HoverVehicleData;
      hover->integration = 4;
      hover->dragForce = 0.5f;
      hover->mainThrustForce = 100.0f;
      hover->registerObjectWithId(44);
      WheeledVehicleTire* tire = new WheeledVehicleTire;
      tire->shapeFile = gStringTable->insert("shapes/tire.dts");
      tire->registerObjectWithId(45);
      WheeledVehicleSpring* spring = new WheeledVehicleSpring;
      spring->registerObjectWithId(46);

      fs::path out = corpus / "vehicleKindsDataBlock";
      fs::create_directories(out);
      writeFile(out / "tire.bin", netSeed(0, [&](BitStream& s) { tire->packData(&s); }));
      writeFile(out / "spring.bin", netSeed(1, [&](BitStream& s) { spring->packData(&s); }));
      // The ids 45 and 46 are those of the tire and the spring registered above. They are there to
      // fill the two references and are set back to 0 once the seed is written.
      wheeled->tireEmitterId = 45;
      wheeled->soundIds[1] = 46;
      writeFile(out / "wheeledVehicleData.bin", netSeed(2, [&](BitStream& s) { wheeled->packData(&s); }));
      wheeled->tireEmitterId = wheeled->soundIds[1] = 0;
      writeFile(out / "flyingVehicleData.bin", netSeed(3, [&](BitStream& s) { flying->packData(&s); }));
      writeFile(out / "hoverVehicleData.bin", netSeed(4, [&](BitStream& s) { hover->packData(&s); }));
      // What a hostile server may send: divisors of zero, a drag of nothing, factors past their range.
      tire->radius = 0.0f;
      spring->length = -1.0f;
      flying->minDrag = 0.0f;
      flying->maneuveringForce = 0.0f;
      hover->dragForce = 0.0f;
      hover->vertFactor = 7.0f;
      hover->mainThrustForce = 0.0f;
      writeFile(out / "tireHostile.bin", netSeed(0, [&](BitStream& s) { tire->packData(&s); }));
      writeFile(out / "springHostile.bin", netSeed(1, [&](BitStream& s) { spring->packData(&s); }));
      writeFile(out / "flyingHostile.bin", netSeed(3, [&](BitStream& s) { flying->packData(&s); }));
      writeFile(out / "hoverHostile.bin", netSeed(4, [&](BitStream& s) { hover->packData(&s); }));
      // Tire, spring and the drags are made usable again, because the vehicles below are ticked
      // with these same datablocks.
      tire->radius = 0.6f;
      spring->length = 1.0f;
      flying->minDrag = 10.0f;
      hover->dragForce = 0.5f;
      hover->vertFactor = 0.25f;

      out = corpus / "vehicleKindsUpdate";
      fs::create_directories(out);
      MatrixF turned(Euler3F(0.2f, 0.1f, 0.7f));
      turned.setPosition(Point3F(1.0f, 2.0f, 3.0f));
      // A car without a shape: the layout the fuzz target gives its own.
      wheeled->wheelCount = 4;
      for (S32 i = 0; i < 4; i++)
         wheeled->wheel[i].pos.set(i % 2 ? 1.0f : -1.0f, i < 2 ? 1.5f : -1.5f, -0.3f);
      WheeledVehicle* car = new WheeledVehicle;
      car->setDataBlock(wheeled);
      car->registerObject();
      car->setTransform(turned);
      for (S32 i = 0; i < 4; i++)
      {
         // Tires and springs are fitted wheel by wheel after the car is registered, and the speeds
         // 0.5, 1.5, 2.5 and 3.5 differ so that wheels swapped on reading would show.
         car->setWheelTire(i, tire);
         car->setWheelSpring(i, spring);
         car->getWheel(i).spinVelocity = F32(i) + 0.5f;
      }
      // A single wheel is steered, the last one, and against the usual direction, so the steering
      // is negative and uneven.
      car->setWheelSteering(3, -0.5f);
      writeFile(out / "wheeledUpdates.bin", updateSeed(
                                               0, car, server, 0xFFFFFFFF, [&] { car->processTick(nullptr); },
                                               U32(Vehicle::PositionMask) | U32(WheeledVehicle::WheelMask)));
      writeFile(out / "wheeledControl.bin", controlSeed(3, car, server));
      FlyingVehicle* flyer = new FlyingVehicle;
      flyer->setDataBlock(flying);
      flyer->registerObject();
      flyer->setTransform(turned);
      // Switched on before the first update so that the update has it.
      flyer->useCreateHeight(true);
      writeFile(out / "flyingUpdates.bin",
                updateSeed(
                   1, flyer, server, 0xFFFFFFFF, [&] { flyer->processTick(nullptr); }, Vehicle::PositionMask));
      writeFile(out / "flyingControl.bin", controlSeed(4, flyer, server, 1));
      HoverVehicle* craft = new HoverVehicle;
      craft->setDataBlock(hover);
      craft->registerObject();
      craft->setTransform(turned);
      writeFile(out / "hoverUpdates.bin",
                updateSeed(
                   2, craft, server, 0xFFFFFFFF, [&] { craft->processTick(nullptr); }, Vehicle::PositionMask));
      writeFile(out / "hoverControl.bin", controlSeed(5, craft, server, 1));
      // The tire and the spring go last, after the car that has them fitted.
      deleteObjects({ craft, flyer, car, server, wheeled, flying, hover, tire, spring });
   }
}

namespace
{
   /// The pieces of an edited terrain, packed by a server block on a terrain of heights, materials,
   /// alphas and names for ghost 5: heights, alphas, names, rebuild, then all four in one body; and
   /// two a hostile server writes (a material byte with junk bits, a name up the tree).
   void makeTerrainEditSeeds(const fs::path& corpus)
   {
      SeedObjects objects;
      // Has to come before the block is registered, since the block loads the saved ".ter" file
      // through the resource system.
      installTerrainResource();
      TerrainFile* file = new TerrainFile;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
         {
            const U32 at = TerrainFile::index(x, y);
            // Heights go up by 7 steps along x and 3 along y and start over at 500: at (10, 20) it
            // is 70 + 60 = 130, times 16, or 2080. The highest is 499 * 16 = 7984, well within 16
            // bits.
            file->heightMap[at] = U16(((x * 7 + y * 3) % 500) * 16);
            // The materials 0, 1 and 2 match the three names given below. A fourth value here
            // would need a fourth name.
            file->baseMaterialMap[at] = U8((x + y) % 3);
            // Squares whose x and y differ in the lowest bit get the flag, which lays a chessboard
            // over the terrain.
            file->squareFlags[at] = U16((x ^ y) & 1 ? 0x80 : 0);
            // The alphas of materials 0 and 2 are opposites, x and 255 - x, and add up to 255 in
            // each point. Material 1 gets no map, so the file has a gap in the middle.
            file->ensureAlphaMap(0)[at] = U8(x);
            file->ensureAlphaMap(2)[at] = U8(255 - x);
         }
      const char* const names[] = { "data/terrains/sand", "data/terrains/grass", "data/terrains/rock" };
      for (U32 i = 0; i < 3; i++)
         file->materialNames[i] = gStringTable->insert(names[i], true);
      // The grid is derived from the heights and flags, so it is built when the loops are done and
      // before the file is saved.
      file->buildGridMap();
      // The relative path leads into the scratch directory that main has entered. The result is
      // checked further down, together with the block's registration.
      const bool saved = file->save("data/terrains/edited.ter");
      delete file;
      TerrainBlock* block = new TerrainBlock;
      block->setFileName("data/terrains/edited.ter");
      if (!saved || !block->registerObject())
         FuzzSupport::fail("the edited terrain was not added");

      const fs::path out = corpus / "terrainEditEvent";
      fs::create_directories(out);
      // Returns a function that packs one piece. The inner one copies what it uses, because it
      // runs after this call has returned and its parameters are gone.
      auto piece = [&](U32 kind, U32 tile)
      { return [=](BitStream& s) { TerrainEditEvent(block, 5, kind, tile).pack(nullptr, &s); }; };
      // A terrain of 256 by 256 points in tiles of 16 has 4096 tiles, so 4095 in the next line is
      // the last one, and 12 bits hold the number exactly. 131 is one from the inside.
      writeFile(out / "heights.bin", bitSeed(piece(TerrainEditEvent::HeightTile, 131)));
      writeFile(out / "alphas.bin", bitSeed(piece(TerrainEditEvent::AlphaTile, 4095)));
      writeFile(out / "names.bin", bitSeed(piece(TerrainEditEvent::NameList, 0)));
      writeFile(out / "rebuild.bin", bitSeed(piece(TerrainEditEvent::RebuildGrid, 0)));
      writeFile(out / "all.bin", bitSeed(
                                    [&](BitStream& s)
                                    {
                                       // The pieces are called in turn on the same stream, each
                                       // starting at the bit where the one before it stopped, as
                                       // the pieces have no separator.
                                       piece(TerrainEditEvent::NameList, 0)(s);
                                       piece(TerrainEditEvent::HeightTile, 131)(s);
                                       piece(TerrainEditEvent::AlphaTile, 4095)(s);
                                       piece(TerrainEditEvent::RebuildGrid, 0)(s);
                                    }));
      writeFile(out / "junkMaterialByte.bin", bitSeed(
                                                 [](BitStream& s)
                                                 {
                                                    // The head by hand: ghost 5 in 12 bits, the kind in
                                                    // 2, the tile in 12. With 16 points of 24 bits the
                                                    // piece is 410 bits long, stored in 52 bytes.
                                                    s.writeInt(5, 12);
                                                    s.writeInt(TerrainEditEvent::HeightTile, 2);
                                                    s.writeInt(131, 12);
                                                    for (U32 p = 0; p < 16; p++)
                                                    {
                                                       s.writeInt(4000, 16);
                                                       // The fourth point alone has the odd byte, so good
                                                       // points stand before and after it.
                                                       s.writeInt(p == 3 ? 0x0F : 0x01, 8);
                                                    }
                                                 }));
      writeFile(out / "nameUpTheTree.bin",
                bitSeed(
                   [](BitStream& s)
                   {
                      s.writeInt(5, 12);
                      s.writeInt(TerrainEditEvent::NameList, 2);
                      // Eight names, the unused ones empty, and no tile number before them: a list
                      // of names belongs to the whole terrain.
                      for (const char* name : { "sand", "../../prefs", "", "", "", "", "", "" })
                         s.writeString(name);
                   }));
      // The block goes before the function returns, because the object system may be stopped by
      // SeedObjects at that point.
      block->deleteObject();
   }
}

int main(int argc, char** argv)
{
   fs::path corpus;
   // A wrong call ends with 2 before anything is written or any directory entered.
   if (!SeedFiles::corpusArgument(argc, argv, corpus))
      return 2;
   // The fonts' exports need a game directory to write in.
   corpus = fs::absolute(corpus);
   // Comes after the corpus path was made absolute. Once the working directory has changed, a
   // relative path would lead into the scratch directory, and the seeds would land there.
   FuzzSupport::enterScratchDirectory();
   // The groups run in a fixed order. Several use state that earlier ones leave behind, such as
   // the string table or the object system, so moving a call can change or break the seeds of
   // later groups.
   makeCompiledSeeds(corpus);
   makeBitStreamSeeds(corpus);
   makeFontCacheSeeds(corpus);
   makeFontStripSeeds(corpus);
   makeNetEventSeeds(corpus);
   makeGameConnectSeeds(corpus);
   makeWorldObjectSeeds(corpus);
   makeTerrainSeeds(corpus);
   makeTerrainEditSeeds(corpus);
   makeInteriorMapSeeds(corpus);
   makeInteriorInstanceSeeds(corpus);
   makeTSStaticSeeds(corpus);
   makeSkyAndWaterSeeds(corpus);
   makeAudioSeeds(corpus);
   // Starts and stops the object system by itself. The image seeds after it start their own; the
   // groups further down rely on what these two have set up.
   makeGameSeeds(corpus);
   makeShapeImageSeeds(corpus);
   makeShapeBaseSeeds(corpus);
   makePlayerSeeds(corpus);
   makeMissionObjectSeeds(corpus);
   makePathedInteriorSeeds(corpus);
   makeLightObjectSeeds(corpus);
   makeFlareSeeds(corpus);
   makeDecalProjectorSeeds(corpus);
   makeVolumeLightSeeds(corpus);
   makeParticleSeeds(corpus);
   makeEffectSeeds(corpus);
   makeGameplaySeeds(corpus);
   makeWeatherSeeds(corpus);
   // This group and the next bring their own SeedObjects, which starts the object system if it is
   // not running, so they depend less on their place in this list than those above.
   makeRigidSeeds(corpus);
   makeVehicleKindsSeeds(corpus);
   return 0;
}
