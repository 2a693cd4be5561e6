// The glyph source's system-independent part: UTF-8 forms and the source switch.
#include "platform/platformFont.h"

#include "platform/platformUTF.h"

bool PlatformFont::smSourceEnabled = true;
U32 PlatformFont::smCreateCount = 0;

bool PlatformFont::hasChar(const UTF8* text) const
{
   return hasChar(oneUTF32toUTF16(oneUTF8toUTF32(text)));
}

const CharInfo& PlatformFont::getCharInfo(const UTF8* text) const
{
   return getCharInfo(oneUTF32toUTF16(oneUTF8toUTF32(text)));
}
