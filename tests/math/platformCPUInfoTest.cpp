/*
 * Checks how a processor is named and its abilities listed, and how its timed speed is rounded and
 * printed. Most tests feed made-up identifications or speeds to the separate steps, so they give
 * the same answer on every machine. The last one runs the real detection and can therefore check
 * only what holds for the processor at hand: the shape of the report, the name being a known one
 * and, on 64-bit x86, a few properties.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/platformCPUInfo.h"
#include "support/printedLines.h"

using namespace Processor;

namespace
{
   // Bit 31 leads to Prop3DNow only in the AMD cases below; Intel and an unknown vendor set it too
   // and gain nothing from it.
   constexpr U32 FPU = BIT(0), TSC = BIT(4), MMX = BIT(23), SSE = BIT(25), Ext31 = BIT(31);

   // The vendor names used here fill all 12 characters, so strncpy copies them whole and writes no
   // terminator after them.
   Identification makeId(const char* vendor, U32 signature, U32 features)
   {
      Identification id;
      id.present = true;
      std::strncpy(id.vendor, vendor, 12);
      id.signature = signature;
      id.features = features;
      return id;
   }
}

// The identification masks the signature to family and model; the extended fields play no part.
TEST(ProcessorDetection, FamilyAndModelAreTheSignaturesNibbles)
{
   // Family is bits 8 to 11 and model bits 4 to 7: 0x683 splits into 6, 8 and a lowest digit 3
   // that neither reads.
   EXPECT_EQ(familyOf(0x683), 6u);
   EXPECT_EQ(modelOf(0x683), 8u);
   EXPECT_EQ(familyOf(0x670), 6u);
   EXPECT_EQ(modelOf(0x670), 7u);
   EXPECT_EQ(familyOf(0xF10), 15u);
   EXPECT_EQ(modelOf(0xF10), 1u);
   EXPECT_EQ(familyOf(0xF29), 15u);
   EXPECT_EQ(modelOf(0x543), 4u);
}

TEST(ProcessorDetection, NamesAndProperties)
{
   struct Case
   {
      Identification id;
      const char* name;
      U32 properties;
   };
   // Names fall back step by step: an unlisted model takes its family's name (0x5A0), an unlisted
   // family its vendor's (0x710), and an unlisted vendor the general one. Properties come from the
   // feature bits, not from the name, so even the unlisted vendor gets PropFPU. The vendor is
   // matched in either case.
   const Case cases[] = {
      { Identification(), "Unknown x86 Compatible", PropC },
      { makeId("GenuineIntel", 0x543, FPU | TSC | MMX), "Intel Pentium MMX", PropC | PropFPU | PropRDTSC | PropMMX },
      { makeId("genuineintel", 0x683, FPU | TSC | MMX | SSE), "Intel Pentium III",
        PropC | PropFPU | PropRDTSC | PropMMX | PropSSE },
      { makeId("GenuineIntel", 0x633, FPU), "Intel Pentium II", PropC | PropFPU },
      { makeId("GenuineIntel", 0xF29, FPU | SSE), "Intel Pentium 4", PropC | PropFPU | PropSSE },
      { makeId("GenuineIntel", 0x480, 0), "Intel 486 class", PropC },
      // Only the table names a processor: a later family 6 model reads by its low nibble.
      { makeId("GenuineIntel", 0x670, FPU | TSC | MMX | SSE | Ext31), "Intel Pentium III",
        PropC | PropFPU | PropRDTSC | PropMMX | PropSSE },
      { makeId("GenuineIntel", 0x6E0, FPU), "Intel (unknown, Pentium Pro/II/III family)", PropC | PropFPU },
      { makeId("GenuineIntel", 0x5A0, 0), "Intel (unknown, Pentium family)", PropC },
      { makeId("GenuineIntel", 0x710, 0), "Intel (unknown)", PropC },
      { makeId("AuthenticAMD", 0x580, FPU | MMX | Ext31), "AMD K6-2", PropC | PropFPU | PropMMX | Prop3DNow },
      { makeId("AuthenticAMD", 0x662, FPU | TSC | MMX | SSE | Ext31), "AMD Athlon",
        PropC | PropFPU | PropRDTSC | PropMMX | Prop3DNow | PropSSE },
      { makeId("AuthenticAMD", 0xF10, FPU | TSC | MMX | SSE), "AMD (unknown)",
        PropC | PropFPU | PropRDTSC | PropMMX | PropSSE },
      { makeId("CyrixInstead", 0x540, FPU | MMX), "Cyrix GXm", PropC | PropFPU | PropMMX },
      { makeId("CyrixInstead", 0x600, FPU), "Cyrix 6x86mx/MII", PropC | PropFPU },
      // Bit 25 means SSE only for the two vendors that defined it so.
      { makeId("CyrixInstead", 0x999, SSE), "Cyrix (unknown)", PropC },
      { makeId("SomeVendorXY", 0x600, FPU | SSE | Ext31), "Unknown x86 Compatible", PropC | PropFPU },
   };
   for (const Case& c : cases)
   {
      Info info;
      describe(c.id, info);
      EXPECT_STREQ(info.name, c.name);
      EXPECT_EQ(info.properties, c.properties) << c.name;
   }
}

TEST(ProcessorDetection, SpeedRounding)
{
   // Speeds snap to common steps, not just to multiples of 50: 666 becomes 667, and 1733 stays.
   // 1425, equally far from 1400 and 1450, goes down.
   const U32 cases[][2] = {
      { 2994, 3000 }, { 1440, 1450 }, { 1425, 1400 }, { 666, 667 }, { 667, 667 },
      { 933, 933 }, { 500, 500 }, { 1003, 1000 }, { 1733, 1733 },
   };
   for (const auto& c : cases)
      EXPECT_EQ(roundSpeed(c[0]), c[1]) << c[0];

   EXPECT_EQ(timedSpeed(3.0e9), 3003u);
   // No cycles counted gives 0, the value that the report below prints as unknown.
   EXPECT_EQ(timedSpeed(0.0), 0u);
}

// The rounded speed is printed and returned, and the timed one gets a second line only where
// rounding changed it: 460 does, 450 does not. A speed of 0 prints as unknown but still returns
// 200, so callers get a usable number.
TEST(ProcessorDetection, SpeedReport)
{
   {
      PrintedLines capture;
      EXPECT_EQ(reportSpeed("Intel Pentium 4", 2994), 3000u);
      EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "   Intel Pentium 4, ~3.00 Ghz",
                                                             "     (timed at roughly 2.99 Ghz)" }));
   }
   {
      PrintedLines capture;
      EXPECT_EQ(reportSpeed("AMD K6-2", 450), 450u);
      EXPECT_EQ(capture.texts(), std::vector<std::string>{ "   AMD K6-2, ~450 Mhz" });
   }
   {
      PrintedLines capture;
      EXPECT_EQ(reportSpeed("AMD K6-2", 460), 466u);
      EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "   AMD K6-2, ~466 Mhz", "     (timed at roughly 460 Mhz)" }));
   }
   {
      PrintedLines capture;
      EXPECT_EQ(reportSpeed("Unknown x86 Compatible", 0), 200u);
      EXPECT_EQ(capture.texts(), std::vector<std::string>{ "   Unknown x86 Compatible, (Unknown) Mhz" });
   }
}

TEST(ProcessorDetection, InitReportsThisProcessor)
{
   PrintedLines capture;
   Processor::init();
   const std::vector<std::string> lines = capture.texts();
   // Stops the test here if lines are missing, since front, back and lines[1] are read next.
   ASSERT_GE(lines.size(), 3u);
   EXPECT_EQ(lines.front(), "Processor Init:");
   EXPECT_EQ(lines.back(), "");
   const Info& info = getInfo();
   // Finding the text at position 0 makes this a prefix test; the speed after the comma differs
   // between machines.
   EXPECT_EQ(lines[1].rfind(std::string("   ") + info.name + ", ", 0), 0u) << lines[1];
   EXPECT_TRUE(info.properties & PropC);
#if defined(__x86_64__)
   // Every 64-bit x86 processor has these.
   EXPECT_EQ(info.properties & (PropFPU | PropMMX | PropSSE | PropRDTSC), U32(PropFPU | PropMMX | PropSSE | PropRDTSC));
   EXPECT_TRUE(capture.contains("   FPU detected"));
   EXPECT_TRUE(capture.contains("   SSE detected"));
   EXPECT_GT(info.speedMHz, 100u);
#endif
   // The name is always one of the table's.
   const char* const names[] = { "Unknown x86 Compatible", "Intel 486 class", "Intel Pentium", "Intel Pentium MMX",
                                 "Intel (unknown, Pentium family)", "Intel Pentium Pro", "Intel Pentium II",
                                 "Intel Pentium Celeron", "Intel Pentium III",
                                 "Intel (unknown, Pentium Pro/II/III family)", "Intel Pentium 4", "Intel (unknown)",
                                 "AMD K5", "AMD K6", "AMD K6-2", "AMD K6-3", "AMD Athlon", "AMD (unknown)",
                                 "Cyrix Media GX", "Cyrix 6x86", "Cyrix GXm", "Cyrix 6x86mx/MII", "Cyrix (unknown)" };
   // Compares the text, as equal names need not share an address.
   EXPECT_TRUE(std::any_of(std::begin(names), std::end(names), [&](const char* n) { return !std::strcmp(n, info.name); }))
      << info.name;
}
