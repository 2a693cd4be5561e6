// One kind of particle: its datablock (motion, life, spin, colour and size keys, textures) and the
// pooled record of a live particle.
#pragma once

#include "console/objects/simDatablock.h"
#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/point.h"

class ParticleData;
class ParticleEmitter;

/// A live particle: a record of the particle engine's pool, zeroed when taken from it.
struct Particle
{
   Point3F position;
   Point3F velocity;             ///< world units per second
   Point3F constantAcceleration; ///< set once by ParticleData::setupParticle
   Point3F orientationDirection; ///< the ejection direction, for oriented particles
   U32 lifetime;                 ///< total life, ms
   ParticleData* dataBlock;
   Particle* next;       ///< the next particle of the same emitter
   U32 age;              ///< ms lived
   Particle* nextInPool; ///< the next free record while in the pool
   ParticleEmitter* owner;
   ColorF color;
   F32 size;
   F32 spinSpeed; ///< degrees per second
};

/// How one kind of particle moves, lives, spins, changes colour and size, and looks.
class ParticleData : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   enum Constants
   {
      PDC_NUM_KEYS = 4,
      PDC_MAX_TEX = 50,
      /// Frames per second a datablock may ask for.
      MaxFramesPerSec = 200,
   };

   ParticleData();
   ~ParticleData() override;
   DECLARE_CONOBJECT(ParticleData);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   /// Clamps what it can with a console warning; false at the first value it cannot accept.
   bool validateFields();
   /// A received copy's checks for the values only the wire's 32 ms steps can have made invalid.
   void mendSteppedLife();
   /// Loads every named frame; false (with the message in `errorBuffer`) when one is missing.
   bool loadTextures(char errorBuffer[256]);
   /// The motion, life and spin of a new particle that already has its position and velocity.
   void setupParticle(Particle* particle, const Point3F& inheritVelocity);

   /// How many keys travel: up to the first of keys 0..2 whose time reaches 1, else all four.
   U32 sentKeyCount() const;
   /// The texture of a particle of `ageMs`.
   const TextureHandle& frameTexture(U32 ageMs) const;

   F32 dragCoefficient = 0.0f;
   F32 windCoefficient = 1.0f;
   F32 gravityCoefficient = 0.0f;
   F32 inheritedVelFactor = 0.0f;
   F32 constantAcceleration = 0.0f;
   S32 lifetimeMS = 1000;
   S32 lifetimeVarianceMS = 0;
   F32 spinSpeed = 0.0f;
   F32 spinRandomMin = 0.0f;
   F32 spinRandomMax = 0.0f;
   bool useInvAlpha = false;
   bool animateTexture = false;
   S32 framesPerSec = 1;
   /// Element 0 is also `textureName`.
   StringTableEntry animTexName[PDC_MAX_TEX];
   ColorF colors[PDC_NUM_KEYS];
   F32 sizes[PDC_NUM_KEYS];
   F32 times[PDC_NUM_KEYS];
   bool allowLighting = false;

   S32 numFrames = 1; ///< named frames, counted by preload
   TextureHandle textureList[PDC_MAX_TEX];
   bool received = false; ///< a client's copy, read from its server
};
