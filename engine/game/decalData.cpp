// The decal datablock: its fields, wire form and preload.
//
// Wire form (after the game datablock base's part):
//   F32       sizeX            half width
//   F32       sizeY            half height, likewise
//   U8 + n    textureName      length byte (cut to 255) and the characters; must stay in the game tree
//   U8        selfIlluminated  0 or 1
//   S32       lifeSpan         milliseconds, read unsigned by the manager
#include "game/decalData.h"

#include <algorithm>
#include <cstring>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "sim/dataBlockPtrType.h"
#include "sim/worldObjectHooks.h"

// Carries a decal's size, texture name, illumination flag and life span from script to the
// clients, and loads its texture there. packData and unpackData must handle the same values in the
// same order. unpackData refuses a malformed name or flag, while preload corrects negative sizes
// and, on the client only, loads the texture through the WorldObjects hooks. The datablock holds
// that texture until the next preload or its destructor releases it.
IMPLEMENT_CO_DATABLOCK_V1(DecalData);

DecalData::DecalData() : textureName(gStringTable->insert(""))
{
   // The default is copied at construction, so a later change of smDecalTimeout does not reach
   // datablocks that already exist.
   lifeSpan = DecalManager::smDecalTimeout;
   datablock = this;
}

DecalData::~DecalData()
{
   // The manager is told first, while the texture and the other fields are still intact.
   if (gDecalManager)
      gDecalManager->dataDeleted(this);
   if (texture && WorldObjects::hooks().releaseTexture)
      WorldObjects::hooks().releaseTexture(texture);
}

void DecalData::declareFields()
{
   Parent::declareFields();
   addField("sizeX", TypeF32, Offset(sizeX, DecalData));
   addField("sizeY", TypeF32, Offset(sizeY, DecalData));
   addField("textureName", TypeFilename, Offset(textureName, DecalData));
   addField("SelfIlluminated", TypeBool, Offset(selfIlluminated, DecalData));
   addField("LifeSpan", TypeS32, Offset(lifeSpan, DecalData));
}

void DecalData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // The length travels in one byte, so a name of 300 characters is sent as its first 255.
   const size_t length = std::min<size_t>(std::strlen(textureName), 255);
   stream->write(sizeX);
   stream->write(sizeY);
   stream->write(U8(length));
   stream->write(U32(length), textureName);
   stream->write(U8(selfIlluminated ? 1 : 0));
   stream->write(lifeSpan);
}

void DecalData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Room for the longest name a length byte allows, 255 characters, plus the terminator;
   // name[length] is therefore always in bounds.
   char name[256];
   U8 length = 0;
   U8 illuminated = 0;
   stream->read(&sizeX);
   stream->read(&sizeY);
   stream->read(&length);
   stream->read(length, name);
   name[length] = '\0';
   stream->read(&illuminated);
   stream->read(&lifeSpan);
   selfIlluminated = illuminated != 0;
   // Comparing strlen with the sent length catches a zero byte inside the name: 5 bytes holding
   // "ab", a zero and "cd" measure only 2. An empty name passes here and is refused later by
   // preload. The sizes and life span are already stored by this point.
   if (!stream->isValid() || std::strlen(name) != length || (length && !ResourceManager::isValidWriteFileName(name)) ||
       illuminated > 1)
   {
      // The caller ends the connection on the bad stream; nothing of the name is kept.
      Con::errorf("DecalData::unpackData - bad decal data (texture '%s')", name);
      // The stream may have been read without trouble and only its values be wrong, so the error
      // has to be set by hand.
      stream->setError();
      textureName = gStringTable->insert("");
      return;
   }
   textureName = gStringTable->insert(name);
}

bool DecalData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // A negative size is reported and set to 0, but does not fail the preload.
   if (sizeX < 0.0f)
   {
      Con::warnf("DecalData::preload: sizeX < 0");
      sizeX = 0.0f;
   }
   if (sizeY < 0.0f)
   {
      Con::warnf("DecalData::preload: sizeY < 0");
      sizeY = 0.0f;
   }
   // Checked before the server returns, so a datablock without a texture name fails on both sides.
   if (!textureName[0])
   {
      Con::errorf("No texture name for decal!");
      return false;
   }
   // The server needs no texture; the path check and the load below are the client's.
   if (server)
      return true;
   if (!ResourceManager::isValidWriteFileName(textureName))
   {
      Con::errorf("Unable to load texture: %s for decal!", textureName);
      return false;
   }
   const WorldObjectHooks& hooks = WorldObjects::hooks();
   // preload may run more than once, so the texture of an earlier run is released before its
   // pointer is overwritten.
   if (texture && hooks.releaseTexture)
      hooks.releaseTexture(texture);
   // Without a load hook the texture stays null and the preload fails like any other missing
   // texture.
   texture = hooks.loadTexture ? hooks.loadTexture(textureName) : nullptr;
   if (!texture)
   {
      Con::errorf("Unable to load texture: %s for decal!", textureName);
      return false;
   }
   return true;
}

ConsoleDatablockType(DecalDataPtr, TypeDecalDataPtr, sizeof(DecalData*), "DecalData");

ConsoleGetType(TypeDecalDataPtr)
{
   return DataBlockPtrType::getText(*static_cast<DecalData**>(dptr));
}

ConsoleSetType(TypeDecalDataPtr)
{
   DataBlockPtrType::set<DecalData>(dptr, argc, argv, "DecalData");
}
