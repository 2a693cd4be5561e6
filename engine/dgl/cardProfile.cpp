// Card profiles: the scripts that tune the renderer preferences to the card the OpenGL device meets.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "core/tVector.h"
#include "dgl/glBinding.h"
#include "dgl/openGLDevice.h"
#include "platform/conOutput.h"
#include "platform/platformCPUInfo.h"
#include "platform/platformFile.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

namespace
{
   // Chooses renderer preferences for a graphics card from its vendor and renderer strings. The
   // two console functions append entries to two file-wide lists; profileSystem runs
   // CardProfiles.cs, searches the lists, sets the preference variables, may run one further
   // script and finally empties both lists. Entries therefore have to be registered before that
   // call or by the scripts it runs. Without a profile script to run, a score from the OpenGL
   // extensions and the processor speed selects one of three quality scripts.
   struct CardProfile
   {
      char* vendor;
      char* renderer;
      bool safeMode, lockArray, subImage, fogTexture, noEnvColor, clipHigh, deleteContext, texCompress, interiorLock,
         skipFirstFog, only16, noArraysAlpha;
      char* proFile; // null for none
   };

   // Kept apart from CardProfile because it is looked up separately: a card may match in one list
   // and not in the other.
   struct OSCardProfile
   {
      char* vendor;
      char* renderer;
      bool allowOpenGL, allowD3D, preferOpenGL;
   };

   Vector<CardProfile> gCardProfiles;
   Vector<OSCardProfile> gOSCardProfiles;

   // Copies the terminating zero too. The result comes from kvMalloc and is released with kvFree
   // when the lists are cleared.
   char* ownCopy(const char* text)
   {
      U32 size = U32(std::strlen(text)) + 1;
      char* copy = static_cast<char*>(kvMalloc(size));
      std::memcpy(copy, text, size);
      return copy;
   }

   // The vendor occurs in the card's vendor; the renderer is "*" or occurs in the card's renderer.
   template <class Profile>
   const Profile* findProfile(const Vector<Profile>& list, const char* vendor, const char* renderer)
   {
      // The first match in order of registration wins, so an entry for one renderer must be
      // registered before a "*" entry of the same vendor. The comparison is case-sensitive. The
      // pointer returned leads into the list and holds only until the list changes.
      for (const Profile& p : list)
         if (std::strstr(vendor, p.vendor) && (std::strcmp(p.renderer, "*") == 0 || std::strstr(renderer, p.renderer)))
            return &p;
      return nullptr;
   }

   struct ClockBonus
   {
      U32 thresholdMHz, bonus;
   };
   // Rows must stay in ascending order: the first threshold above the processor speed decides.
   constexpr ClockBonus ClockBonuses[] = { { 400, 0 }, { 600, 5 }, { 800, 10 }, { 1000, 15 } };

   struct QualityScript
   {
      U32 threshold;
      const char* script;
   };
   // Thresholds are inclusive upper limits and must ascend as well.
   constexpr QualityScript QualityScripts[] = { { 33, "LowProfile.cs" },
                                                { 66, "MediumProfile.cs" },
                                                { 100, "HighProfile.cs" } };
}

// With flags of 0 or 1 the score runs from 25, no extension at all, to 5 * (10 + 2 + 3 + 5) = 100.
// Multitexture and compiled vertex arrays alone give 5 * (10 + 3) = 65.
U32 OpenGLDevice::cardScore()
{
   const GLExtensionState& s = gGLState;
   return 5 * (5 * (U32(s.multitexture) + 1) + 2 * U32(s.vertexArrayRange) + 3 * U32(s.compiledVertexArray) +
               U32(s.fxt1Compression) + U32(s.s3tcCompression) + U32(s.textureCompression) + U32(s.packedPixels) +
               U32(s.textureEnvCombine));
}

// Adds a speed bonus to the card's score and takes the first script whose threshold reaches the
// sum. At 700 MHz the bonus is 10, from the 800 row, so a score of 25 gives 35 and
// MediumProfile.cs; at 300 MHz the bonus is 0 and the same card gets LowProfile.cs.
const char* OpenGLDevice::qualityScript(U32 score, U32 processorMHz)
{
   // Stands for speeds of 1000 MHz and more, which no row exceeds.
   U32 bonus = ClockBonuses[3].bonus;
   for (const ClockBonus& row : ClockBonuses)
      if (row.thresholdMHz > processorMHz)
      {
         bonus = row.bonus;
         break;
      }
   for (const QualityScript& row : QualityScripts)
      if (row.threshold >= score + bonus)
         return row.script;
   // Reached when the sum passes 100, as with 100 + 15.
   return QualityScripts[2].script;
}

// Evaluates a file's text as console script. A file that cannot be opened is skipped without a
// message, so callers cannot tell whether anything ran.
void OpenGLDevice::execScriptFile(const char* fileName)
{
   File file;
   if (file.open(fileName, File::Read) != File::Ok)
      return;
   // The text and its terminating zero must fit a 32-bit length, or the buffer would be cut short.
   if (file.getSize() >= U64(~U32(0)))
      return;
   U32 size = U32(file.getSize());
   char* text = static_cast<char*>(kvMalloc(size + 1));
   U32 bytesRead = 0;
   file.read(size, text, &bytesRead);
   // Terminated at the count actually read, so a short read never exposes uninitialised bytes to
   // the evaluator.
   text[bytesRead] = '\0';
   Con::executef("eval", text);
   kvFree(text);
}

void OpenGLDevice::clearCardProfiles()
{
   // The entries have no destructor, so their strings are freed by hand before each is popped.
   while (!gCardProfiles.empty())
   {
      CardProfile& p = gCardProfiles.last();
      kvFree(p.vendor);
      kvFree(p.renderer);
      kvFree(p.proFile);
      gCardProfiles.pop_back();
   }
}

void OpenGLDevice::clearOSCardProfiles()
{
   while (!gOSCardProfiles.empty())
   {
      OSCardProfile& p = gOSCardProfiles.last();
      kvFree(p.vendor);
      kvFree(p.renderer);
      gOSCardProfiles.pop_back();
   }
}

void OpenGLDevice::profileSystem(const char* vendor, const char* renderer)
{
   // Must run before the search below, as it can register entries through addCardProfile.
   execScriptFile("CardProfiles.cs");
   // This system has none of the Windows versions the system-specific profile files are named for.

   const CardProfile* match = findProfile(gCardProfiles, vendor, renderer);
   if (match)
   {
      Con::setBoolVariable("$pref::Video::safeModeOn", match->safeMode);
      // The profile says what the card can do, while several preferences say what to disable,
      // hence the negations here and below.
      Con::setBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", !match->lockArray);
      Con::setBoolVariable("$pref::OpenGL::disableSubImage", !match->subImage);
      Con::setBoolVariable("$pref::TS::fogTexture", match->fogTexture);
      Con::setBoolVariable("$pref::OpenGL::noEnvColor", match->noEnvColor);
      Con::setBoolVariable("$pref::Video::clipHigh", match->clipHigh);
      // Keeping the context was a work-around for one other system's drivers.
      Con::setBoolVariable("$pref::Video::deleteContext", true);
      Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", !match->texCompress);
      Con::setBoolVariable("$pref::Interior::lockArrays", match->interiorLock);
      Con::setBoolVariable("$pref::TS::skipFirstFog", match->skipFirstFog);
      Con::setBoolVariable("$pref::Video::only16", match->only16);
      Con::setBoolVariable("$pref::OpenGL::noDrawArraysAlpha", match->noArraysAlpha);
   }
   const char* proFile = match ? match->proFile : nullptr;
   U32 score = 0;
   // Taken for no match and for a match with a null proFile alike; in the second case these
   // defaults replace the values set just above. Only this path needs the score.
   if (!proFile)
   {
      Con::setBoolVariable("$pref::Video::safeModeOn", true);
      Con::setBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", false);
      Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
      Con::setBoolVariable("$pref::TS::fogTexture", false);
      Con::setBoolVariable("$pref::OpenGL::noEnvColor", false);
      Con::setBoolVariable("$pref::Video::clipHigh", false);
      Con::setBoolVariable("$pref::Video::deleteContext", true);
      Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", false);
      Con::setBoolVariable("$pref::Interior::lockArrays", true);
      Con::setBoolVariable("$pref::TS::skipFirstFog", false);
      Con::setBoolVariable("$pref::Video::only16", false);
      Con::setBoolVariable("$pref::OpenGL::noDrawArraysAlpha", false);
      score = cardScore();
   }
   Con::setVariable("$pref::Video::profiledVendor", vendor);
   Con::setVariable("$pref::Video::profiledRenderer", renderer);

   // The scripts and the API preferences are applied once per card: when both strings equal the
   // pair stored at the end of this block, it is skipped. A change in either string runs it again,
   // unless $DisableSystemProfiling is set.
   if (!Con::getBoolVariable("$DisableSystemProfiling") &&
       !(std::strcmp(vendor, Con::getVariable("$pref::Video::defaultsVendor")) == 0 &&
         std::strcmp(renderer, Con::getVariable("$pref::Video::defaultsRenderer")) == 0))
   {
      if (proFile)
      {
         // The name is registered without its extension, which is added here.
         execScriptFile((std::string(proFile) + ".cs").c_str());
      }
      else
         execScriptFile(qualityScript(score, Processor::getInfo().speedMHz));

      // Searched after the script above, so entries that script adds are considered too. Without a
      // match all three preferences become true.
      const OSCardProfile* os = findProfile(gOSCardProfiles, vendor, renderer);
      Con::setBoolVariable("$pref::Video::allowOpenGL", os ? os->allowOpenGL : true);
      Con::setBoolVariable("$pref::Video::allowD3D", os ? os->allowD3D : true);
      Con::setBoolVariable("$pref::Video::preferOpenGL", os ? os->preferOpenGL : true);
      Con::setVariable("$pref::Video::defaultsVendor", vendor);
      Con::setVariable("$pref::Video::defaultsRenderer", renderer);
   }
   // Comes last because match and proFile point into memory this frees.
   clearCardProfiles();
   clearOSCardProfiles();
}

// The count of 16 includes the function's name in argv[0]: two strings, twelve switches in argv[3]
// to argv[14], and proFile in argv[15].
ConsoleFunction(addCardProfile, void, 16, 16,
                "(string vendor, string renderer,bool safeMode, bool lockArray, bool subImage, bool fogTexture,"
                "bool noEnvColor, bool clipHigh, bool deleteContext, bool texCompressbool interiorLock, "
                "bool skipFirstFog, bool only16,bool noArraysAlpha, string proFile)"
                "Register a card profile with the card profile manager.\n\n"
                "Most of the parameters are fairly self-explanatory and very internal to the rendering code; "
                "however there are a few of note:\n"
                "@param vendor   The vendor string the card claims.\n"
                "@param renderer The renderer string the card claims.\n"
                "@param proFile  Name of the file where further configuration information is kept.")
{
   CardProfile p;
   p.vendor = ownCopy(argv[1]);
   p.renderer = ownCopy(argv[2]);
   // The order here must follow the script's argument order, since each switch is filled by
   // position: texCompress is element 7 and reads argv[10].
   bool* switches[] = { &p.safeMode,     &p.lockArray,    &p.subImage,      &p.fogTexture,
                        &p.noEnvColor,   &p.clipHigh,     &p.deleteContext, &p.texCompress,
                        &p.interiorLock, &p.skipFirstFog, &p.only16,        &p.noArraysAlpha };
   for (U32 i = 0; i < 12; i++)
      *switches[i] = Str::toBool(argv[3 + i]);
   // An empty name is stored as null, which profileSystem takes as a request for the defaults and
   // a scored quality script.
   p.proFile = argv[15][0] ? ownCopy(argv[15]) : nullptr;
   gCardProfiles.push_back(p);
}

ConsoleFunction(addOSCardProfile, void, 6, 6,
                "(string vendor, string renderer, bool allowOpenGL, bool allowD3D, bool preferOpenGL) Register "
                "with the profile manager what rendering mode is preferred with the specified card.")
{
   OSCardProfile p;
   p.vendor = ownCopy(argv[1]);
   p.renderer = ownCopy(argv[2]);
   p.allowOpenGL = Str::toBool(argv[3]);
   p.allowD3D = Str::toBool(argv[4]);
   p.preferOpenGL = Str::toBool(argv[5]);
   // The list's entry takes over the two strings; clearOSCardProfiles frees them.
   gOSCardProfiles.push_back(p);
}
