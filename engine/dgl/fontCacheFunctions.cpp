// Script functions that fill, inspect, save, copy, export and import the font cache.
#include <algorithm>
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gFont.h"
#include "platform/platformString.h"

namespace
{
   constexpr U32 MaxListedFonts = 4096;
   const char* const DashedLine = "--------------------------------------------------------------------------";

   // The variable is read at each call, so a script can change the directory between two font
   // commands.
   const char* cacheDirectory()
   {
      return Con::getVariable("$GUI::fontCacheDirectory");
   }

   Resource<GFont> makeFont(const char* faceName, const char* size)
   {
      return GFont::create(faceName, U32(Str::toInt(size)), cacheDirectory(), 0);
   }

   /// Every ".uft" entry the resource manager knows, interned (loading fonts may change its lists).
   void listCachedFonts(Vector<StringTableEntry>& names)
   {
      // The matches belong to this local object, so the names are interned to outlive it. No more
      // than MaxListedFonts entries are asked for.
      FindMatch match("*.uft", MaxListedFonts);
      gResourceManager->findMatches(&match);
      for (char* name : match.getMatches())
         names.push_back(gStringTable->insert(name));
   }

   /// A listed font; a font changed through it saves itself back to the same file (without a cache
   /// file the glyphs added through it would be lost when it is let go).
   Resource<GFont> loadCachedFont(StringTableEntry name)
   {
      // The result may be null, and the callers below test it before use, so one unreadable file
      // costs a message and the loop goes on.
      Resource<GFont> font(gResourceManager->load(name));
      if (!font.isNull())
         font->setCacheFile(name);
      return font;
   }

   /// Adds the codes from start up to (not including) end that the font can provide, each by its
   /// low 16 bits; the rest are reported with the caller's warning.
   void populateRange(GFont& font, U32 start, U32 end, const char* caller)
   {
      // A walk of up to 2^32 codes would hang the program for hours printing warnings: it stops
      // after as many codes as Unicode has.
      constexpr U32 MaxWalk = 0x110000;
      // The callers have refused a start after the end, so the unsigned difference does not wrap.
      // From 0x20 to 0x7F it is 95 codes; from 0 to 0xFFFFFFFF it is cut to 0x110000. Equal bounds
      // walk nothing.
      end = start + std::min(end - start, MaxWalk);
      for (U32 c = start; c < end; c++)
      {
         // Code 0x10041 is handled as 0x41, while the warning below prints the full value of c.
         const UTF16 code = UTF16(c);
         // A code the font already maps is accepted without asking the platform font. The others
         // dereference it, so callers must check hasPlatformFont first. getCharInfo is called for
         // its effect on the font; its result is dropped.
         if (font.getRemap(code) != -1 || font.getPlatformFont()->hasChar(code))
            font.getCharInfo(code);
         else
            Con::warnf("%s - skipping invalid char 0x%x", caller, c);
      }
   }

   /// Writes a font to a cache file; the console lines say how it went.
   void writeFontTo(GFont& font, const char* path, const char* doing)
   {
      FileStream stream;
      // A file that cannot be opened is reported here and nothing is returned, so the loop in
      // writeFontCache carries on with the next font.
      if (!gResourceManager->openFileForWrite(stream, path))
      {
         Con::errorf("      o Could not open '%s' for write!", path);
         return;
      }
      // The text in doing is itself the format and must hold exactly one %s, which takes the path.
      Con::printf(doing, path);
      font.write(stream);
      stream.close();
   }
}

ConsoleFunction(populateFontCacheString, void, 4, 4,
                "(faceName, size, string) - Populate the font cache for the specified font with characters from "
                "the specified string.")
{
   // The argument counts include the function's own name in argv[0], so three script arguments are
   // declared as 4 and begin at argv[1].
   Resource<GFont> font = makeFont(argv[1], argv[2]);
   if (font.isNull())
   {
      Con::errorf("populateFontCacheString - could not load font '%s %d'!", argv[1], Str::toInt(argv[2]));
      return;
   }
   // Without a platform font there is no source for new glyphs, so the request ends with a message
   // before the text is measured.
   if (!font->hasPlatformFont())
   {
      Con::errorf("populateFontCacheString - font '%s %d' has no platform font! Cannot generate more characters.",
                  argv[1], Str::toInt(argv[2]));
      return;
   }
   // The measured width is dropped; the call is made because measuring the text brings its
   // characters into the font.
   font->getTextExtent(argv[3]);
}

ConsoleFunction(populateFontCacheRange, void, 5, 5,
                "(faceName, size, rangeStart, rangeEnd) - Populate the font cache for the specified font with "
                "Unicode code points in the specified range. Note we only support BMP-0, so code points range "
                "from 0 to 65535.")
{
   Resource<GFont> font = makeFont(argv[1], argv[2]);
   if (font.isNull())
   {
      Con::errorf("populateFontCacheRange - could not load font '%s %d'!", argv[1], Str::toInt(argv[2]));
      return;
   }
   // Both bounds are parsed as signed numbers and then taken as unsigned, so an end of -1 becomes
   // 0xFFFFFFFF. It passes the order check, and populateRange's cap limits the walk.
   const U32 start = U32(Str::toInt(argv[3])), end = U32(Str::toInt(argv[4]));
   if (start > end)
   {
      Con::errorf("populateFontCacheRange - range start is after end!");
      return;
   }
   // populateRange calls through the platform font without testing it, so this check has to come
   // first.
   if (!font->hasPlatformFont())
   {
      Con::errorf("populateFontCacheRange - font '%s %d' has no platform font! Cannot generate more characters.",
                  argv[1], Str::toInt(argv[2]));
      return;
   }
   populateRange(*font, start, end, "populateFontCacheRange");
}

ConsoleFunction(dumpFontCacheStatus, void, 1, 1,
                "() - Return a full description of all cached fonts, along with info on the codepoints each "
                "contains.")
{
   Vector<StringTableEntry> names;
   listCachedFonts(names);
   Con::printf("%s", DashedLine);
   Con::printf("   Font Cache Usage Report (%u fonts found)", names.size());
   for (StringTableEntry name : names)
   {
      // The handle lasts for one turn of the loop, so each font is let go before the next is
      // loaded.
      Resource<GFont> font = loadCachedFont(name);
      if (font.isNull())
         Con::errorf(" o Couldn't load font : %s", name);
      else
         font->dumpInfo();
   }
}

ConsoleFunction(writeFontCache, void, 1, 1, "() - force all cached fonts toserialize themselves to the cache.")
{
   Vector<StringTableEntry> names;
   listCachedFonts(names);
   Con::printf("%s", DashedLine);
   Con::printf("   Writing font cache to disk (%u fonts found)", names.size());
   for (StringTableEntry name : names)
   {
      Resource<GFont> font = loadCachedFont(name);
      if (font.isNull())
         Con::errorf(" o Couldn't find font : %s", name);
      else
         writeFontTo(*font, name, "      o Writing '%s' to disk...");
   }
}

ConsoleFunction(populateAllFontCacheString, void, 2, 2,
                "(string) - Populate the font cache for all fonts with characters from the specified string.")
{
   Vector<StringTableEntry> names;
   listCachedFonts(names);
   Con::printf("Populating font cache with string '%s' (%u fonts found)", argv[1], names.size());
   for (StringTableEntry name : names)
   {
      // Loading through loadCachedFont names the file that receives the glyphs added below; a
      // plain load would leave them without one.
      Resource<GFont> font = loadCachedFont(name);
      if (font.isNull())
         Con::errorf(" o Couldn't load font : %s", name);
      else if (!font->hasPlatformFont())
         Con::errorf("populateAllFontCacheString - font '%s' has no platform font! Cannot generate more characters.",
                     name);
      else
         font->getTextExtent(argv[1]);
   }
}

ConsoleFunction(populateAllFontCacheRange, void, 3, 3,
                "(rangeStart, rangeEnd) - Populate the font cache for all fonts with Unicode code points in the "
                "specified range. Note we only support BMP-0, so code points range from 0 to 65535.")
{
   const U32 start = U32(Str::toInt(argv[1])), end = U32(Str::toInt(argv[2]));
   // The range is checked before the fonts are listed, so a reversed one loads nothing.
   if (start > end)
   {
      Con::errorf("populateAllFontCacheRange - range start is after end!");
      return;
   }
   Vector<StringTableEntry> names;
   listCachedFonts(names);
   Con::printf("Populating font cache with range 0x%x to 0x%x (%u fonts found)", start, end, names.size());
   for (StringTableEntry name : names)
   {
      Resource<GFont> font = loadCachedFont(name);
      if (font.isNull())
         Con::errorf(" o Couldn't load font : %s", name);
      else if (!font->hasPlatformFont())
         Con::errorf("populateAllFontCacheRange - font '%s' has no platform font! Cannot generate more characters.",
                     name);
      else
      {
         Con::printf("   o Populating font '%s'", name);
         // The range is walked anew for each font, so a code that several fonts lack is reported
         // once for each of them.
         populateRange(*font, start, end, "populateAllFontCacheRange");
      }
   }
}

ConsoleFunction(exportCachedFont, void, 6, 6,
                "(fontName, size, fileName, padding, kerning) - Export specified font to the specified filename "
                "as a PNG. The image can then be processed in Photoshop or another tool and reimported using "
                "importCachedFont. Characters in the font areexported as one long strip.")
{
   Resource<GFont> font = makeFont(argv[1], argv[2]);
   if (font.isNull())
   {
      Con::errorf("populateFontCacheString - could not load font '%s %d'!", argv[1], Str::toInt(argv[2]));
      return;
   }
   // The last two arguments are the padding and then the kerning. importCachedFont passes its own
   // in the same positions, and they must match for the strip to be cut where it was laid out.
   font->exportStrip(argv[3], U32(Str::toInt(argv[4])), U32(Str::toInt(argv[5])));
}

ConsoleFunction(importCachedFont, void, 6, 6,
                "(fontName, size, fileName, padding, kerning) - Import an image strip from exportCachedFont. Call "
                "with the same parameters you called exportCachedFont.")
{
   Resource<GFont> font = makeFont(argv[1], argv[2]);
   if (font.isNull())
   {
      Con::errorf("populateFontCacheString - could not load font '%s %d'!", argv[1], Str::toInt(argv[2]));
      return;
   }
   // The strip is read into the font that the same name and size select, so a changed size here
   // would address a different font.
   font->importStrip(argv[3], U32(Str::toInt(argv[4])), U32(Str::toInt(argv[5])));
}

ConsoleFunction(duplicateCachedFont, void, 4, 4,
                "(oldFontName, oldFontSize, newFontName) -Copy the specified old font to a new name. The new copy "
                "will not have a platform font backing it, and so will never have characters added to it. But "
                "this is useful for making copies of fonts to add postprocessing effects to via exportCachedFont.")
{
   // Room for any directory and face name: the size's digits and the set's name are short.
   std::vector<char> newPath(std::strlen(cacheDirectory()) + std::strlen(argv[3]) + 128);
   // The new name is combined with the old font's size, since the script gives no other: copying
   // size 14 under a new name yields the new name's file for size 14. The path is built before the
   // font is loaded, so a failure here leaves nothing to undo.
   if (!GFont::getCacheFileName(newPath.data(), U32(newPath.size()), cacheDirectory(), argv[3],
                                U32(Str::toInt(argv[2])), 0))
   {
      Con::errorf(" o Couldn't find font : %s", argv[3]);
      return;
   }
   Resource<GFont> font = makeFont(argv[1], argv[2]);
   if (font.isNull())
   {
      Con::errorf(" o Couldn't find font : %s", newPath.data());
      return;
   }
   // The copy is made as a file alone: the old font's data is written under the new path, and no
   // font object with the new name is created here.
   writeFontTo(*font, newPath.data(), "      o Writing duplicate font '%s' to disk...");
}
