// The audio emitter.
//
// Ghost update (every field behind a flag; a set flag adds its bit to the client's `dirty`):
//
//   field                   width               when
//   initial                 flag
//   transform               flag + affine       initial, or moved
//   profile                 flag, flag, 10 bits  id - 3; the second flag: present
//   description             flag, flag, 10 bits  id - 3
//   fileName                flag + string        at most 255 characters
//   useProfileDescription   flag + flag
//   volume                  flag + F32
//   isLooping               flag + flag          true also sends the three loop fields
//   is3D                    flag + flag          true also sends the six 3D fields
//   referenceDistance, maxDistance               flag + F32 each
//   coneInsideAngle, coneOutsideAngle            flag + 32 bits each
//   coneOutsideVolume       flag + F32
//   coneVector              flag + 3 F32
//   loopCount, minLoopGap, maxLoopGap            flag + 32 bits each
//   type                    flag + 32 bits       above 31 becomes 0
//   outsideAmbient          flag + flag
//   enableVisualFeedback    8 bits
//
// The server keeps `dirty` as the fields its last edit changed and sends them to every client
// whose mask carries the fields bit; the initial update sends every field not at its default.
#include "game/audioEmitter.h"

#include <algorithm>
#include <cmath>

#include "audio/audioBuffer.h"
#include "audio/audioDataBlocks.h"
#include "audio/openAL.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simEvents.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/ambientAudioManager.h"
#include "math/mRandomGenerator.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_NETOBJECT_V1(AudioEmitter);

bool (*AudioEmitter::smEditorActive)() = nullptr;

namespace
{
   MRandomLCG gLoopRandom(S32(0xDEADBEEF));

   const AudioSourceDescription kEmitterDefaults = {
      1.0f, true, false, true, 1.0f, 100.0f, 360, 360, 1.0f, Point3F(0.0f, 0.0f, 1.0f), 0.0f, -1, 0, 0, 0,
   };

   class AudioEmitterLoopEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override { static_cast<AudioEmitter*>(object)->onLoopEvent(); }
   };

   constexpr U32 DataBlockIdBits = 10;

   void writeDataBlockId(BitStream* stream, SimObject* block)
   {
      if (stream->writeFlag(block != nullptr))
         stream->writeRangedU32(block->getId() - DataBlockObjectIdFirst, 0, (1u << DataBlockIdBits) - 1);
   }

   S32 readDataBlockId(BitStream* stream)
   {
      if (!stream->readFlag())
         return 0;
      return S32(stream->readRangedU32(0, (1u << DataBlockIdBits) - 1)) + DataBlockObjectIdFirst;
   }

   template <class T> T* findDataBlock(S32 id)
   {
      return id ? dynamic_cast<T*>(Sim::findObjectById(SimObjectId(id))) : nullptr;
   }
}

const AudioSourceDescription& AudioEmitter::getDefaults()
{
   return kEmitterDefaults;
}

AudioEmitter::AudioEmitter() : mFileName(gStringTable->insert("")), mDescription(kEmitterDefaults)
{
   mTypeMask |= MarkerObjectType;
   mNetFlags |= ScopeAlways | Ghostable;
}

AudioEmitter::~AudioEmitter() = default;

void AudioEmitter::declareFields()
{
   Parent::declareFields();
   addGroup("Profile");
   addField("profile", TypeAudioProfilePtr, Offset(mProfile, AudioEmitter));
   addField("useProfileDescription", TypeBool, Offset(mUseProfileDescription, AudioEmitter));
   endGroup("Profile");
   addGroup("Media");
   addField("description", TypeAudioDescriptionPtr, Offset(mDescriptionObject, AudioEmitter));
   addField("fileName", TypeFilename, Offset(mFileName, AudioEmitter));
   addField("type", TypeS32, Offset(mDescription.type, AudioEmitter));
   endGroup("Media");
   addGroup("Sound");
   addField("volume", TypeF32, Offset(mDescription.volume, AudioEmitter));
   addField("outsideAmbient", TypeBool, Offset(mOutsideAmbient, AudioEmitter));
   addField("ReferenceDistance", TypeF32, Offset(mDescription.referenceDistance, AudioEmitter));
   addField("maxDistance", TypeF32, Offset(mDescription.maxDistance, AudioEmitter));
   endGroup("Sound");
   addGroup("Looping");
   addField("isLooping", TypeBool, Offset(mDescription.isLooping, AudioEmitter));
   addField("loopCount", TypeS32, Offset(mDescription.loopCount, AudioEmitter));
   addField("minLoopGap", TypeS32, Offset(mDescription.minLoopGap, AudioEmitter));
   addField("maxLoopGap", TypeS32, Offset(mDescription.maxLoopGap, AudioEmitter));
   endGroup("Looping");
   addGroup("Advanced");
   addField("enableVisualFeedback", TypeBool, Offset(mEnableVisualFeedback, AudioEmitter));
   addField("is3D", TypeBool, Offset(mDescription.is3D, AudioEmitter));
   addField("coneInsideAngle", TypeS32, Offset(mDescription.coneInsideAngle, AudioEmitter));
   addField("coneOutsideAngle", TypeS32, Offset(mDescription.coneOutsideAngle, AudioEmitter));
   addField("coneOutsideVolume", TypeF32, Offset(mDescription.coneOutsideVolume, AudioEmitter));
   addField("coneVector", TypePoint3F, Offset(mDescription.coneVector, AudioEmitter));
   endGroup("Advanced");
}

//--- life ----------------------------------------------------------------------------------------

bool AudioEmitter::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (isGhost())
   {
      if (!update())
         Con::errorf("AudioEmitter::onAdd: client failed initial update!");
      gAmbientAudioManager.addEmitter(this);
   }
   else
   {
      // The description's own corrections, but type and environment level stay as they are.
      const S32 type = mDescription.type;
      const F32 environmentLevel = mDescription.environmentLevel;
      AudioDescription::validate(mDescription);
      mDescription.type = type;
      mDescription.environmentLevel = environmentLevel;
   }
   mObjBox = Box3F(-mObjScale.x, -mObjScale.y, -mObjScale.z, mObjScale.x, mObjScale.y, mObjScale.z);
   updateWorldBox();
   addToScene();
   return true;
}

void AudioEmitter::onRemove()
{
   if (isGhost())
   {
      gAmbientAudioManager.removeEmitter(this);
      cancelLoopEvent();
      alxStop(mAudioHandle);
      mAudioHandle = 0;
   }
   removeFromScene();
   Parent::onRemove();
}

void AudioEmitter::setTransform(const MatrixF& mat)
{
   mDescription.coneVector.set(mat[1], mat[5], mat[9]);
   Parent::setTransform(mat);
   if (!isGhost())
      markDirty(TransformUpdateMask);
}

void AudioEmitter::setScale(const Point3F&)
{
}

F32 AudioEmitter::getVolume() const
{
   if (mUseProfileDescription && mProfile && mProfile->mDescriptionObject)
      return mProfile->mDescriptionObject->mDescription.volume;
   if (mDescriptionObject)
      return mDescriptionObject->mDescription.volume;
   return mDescription.volume;
}

//--- editing ---------------------------------------------------------------------------------------

void AudioEmitter::beforeInspectorApply()
{
   if (isGhost())
      return;
   mBeforeEdit = { getPosition(),          mProfile,        mDescriptionObject, mFileName,
                   mUseProfileDescription, mOutsideAmbient, mDescription };
}

void AudioEmitter::afterInspectorApply()
{
   if (isGhost())
      return;
   const Snapshot& b = mBeforeEdit;
   const AudioSourceDescription& o = b.own;
   const AudioSourceDescription& n = mDescription;
   U32 dirty = 0;
   if (getPosition() != b.position)
      dirty |= Transform;
   if (mProfile != b.profile)
      dirty |= Profile;
   if (mDescriptionObject != b.description)
      dirty |= Description;
   if (mFileName != b.fileName)
      dirty |= Filename;
   if (mUseProfileDescription != b.useProfileDescription)
      dirty |= UseProfileDescription;
   if (mOutsideAmbient != b.outsideAmbient)
      dirty |= OutsideAmbient;
   if (n.volume != o.volume)
      dirty |= Volume;
   if (n.isLooping != o.isLooping)
      dirty |= IsLooping;
   if (n.is3D != o.is3D)
      dirty |= Is3D;
   if (n.referenceDistance != o.referenceDistance)
      dirty |= ReferenceDistance;
   if (n.maxDistance != o.maxDistance)
      dirty |= MaxDistance;
   if (n.coneInsideAngle != o.coneInsideAngle)
      dirty |= ConeInsideAngle;
   if (n.coneOutsideAngle != o.coneOutsideAngle)
      dirty |= ConeOutsideAngle;
   if (n.coneOutsideVolume != o.coneOutsideVolume)
      dirty |= ConeOutsideVolume;
   if (n.coneVector != o.coneVector)
      dirty |= ConeVector;
   if (n.loopCount != o.loopCount)
      dirty |= LoopCount;
   if (n.minLoopGap != o.minLoopGap)
      dirty |= MinLoopGap;
   if (n.maxLoopGap != o.maxLoopGap)
      dirty |= MaxLoopGap;
   if (n.type != o.type)
      dirty |= AudioType;
   mDirty = dirty;
   if (dirty)
      markDirty(DirtyUpdateMask);
}

//--- the sound -----------------------------------------------------------------------------------

void AudioEmitter::cancelLoopEvent()
{
   if (mLoopEvent)
      Sim::cancelEvent(mLoopEvent);
   mLoopEvent = 0;
}

void AudioEmitter::postLoopEvent(S32 delay)
{
   cancelLoopEvent();
   mLoopEvent = Sim::postEvent(this, new AudioEmitterLoopEvent, Sim::getCurrentTime() + U32(std::max(delay, 0)));
}

bool AudioEmitter::createSound()
{
   alxStop(mAudioHandle);
   mAudioHandle = 0;
   if (mDirty & Profile)
      mProfile = findDataBlock<AudioProfile>(mProfileId);
   if (mDirty & Description)
      mDescriptionObject = findDataBlock<AudioDescription>(mDescriptionId);
   const MatrixF& transform = getTransform();

   if (mUseProfileDescription && mProfileId)
      mAudioHandle = alxCreateSourceFromProfile(mProfile, &transform);
   else
   {
      const char* file = (mFileName && mFileName[0]) ? mFileName : (mProfile ? mProfile->mFilename : nullptr);
      if (!file || !file[0])
      {
         Con::errorf("AudioEmitter::update: invalid audio filename!");
         return false;
      }
      if (mDescriptionObject)
         mAudioHandle = alxCreateSourceFromDescription(mDescriptionObject, file, &transform);
      else if (mDescription.isLooping &&
               (mDescription.loopCount != -1 || std::max(mDescription.minLoopGap, mDescription.maxLoopGap) != 0))
      {
         // Played once per loop, the next start posted as an event after the sound and a gap.
         AudioSourceDescription once = mDescription;
         once.isLooping = false;
         mAudioHandle = alxCreateSource(&once, file, &transform);
         Resource<AudioBuffer> buffer = AudioBuffer::find(file);
         const U32 alBuffer = buffer.isNull() ? 0 : buffer->getALBuffer();
         if (alBuffer)
         {
            const S32 waveLen = alxGetWaveLen(S32(alBuffer));
            if (waveLen)
            {
               const S32 gapMin = std::max(std::min(mDescription.minLoopGap, mDescription.maxLoopGap), 0);
               const S32 gapMax = std::max(mDescription.minLoopGap, mDescription.maxLoopGap);
               const U32 range = U32(std::max(gapMax - gapMin, 0)) + 1;
               // Summed in 32 bits as they wrap: a script's gap near S32's end would overflow an S32 sum.
               postLoopEvent(S32(U32(waveLen) + U32(gapMin) + gLoopRandom.randI() % range));
            }
         }
         if (!mAudioHandle)
            return true;
      }
      else
         mAudioHandle = alxCreateSource(&mDescription, file, &transform);
   }
   if (!mAudioHandle)
   {
      Con::errorf("AudioEmitter::update: failed to create source!");
      return false;
   }
   alxPlay(mAudioHandle);
   mDirty = 0;
   return true;
}

void AudioEmitter::adjustSound()
{
   if (mDirty & Transform)
   {
      const MatrixF& transform = getTransform();
      alxSource3f(mAudioHandle, AL_POSITION, transform[3], transform[7], transform[11]);
      alxSource3f(mAudioHandle, AL_DIRECTION, transform[1], transform[5], transform[9]);
   }
   const AudioSourceDescription* desc = &mDescription;
   if (mUseProfileDescription && mProfile)
   {
      if (!mProfile->mDescriptionObject)
         return;
      desc = &mProfile->mDescriptionObject->mDescription;
   }
   else if (mDescriptionObject)
      desc = &mDescriptionObject->mDescription;
   if (mDirty & Volume)
      alxSourcef(mAudioHandle, AL_GAIN_LINEAR, desc->volume);
   if (mDirty & (ReferenceDistance | MaxDistance))
   {
      alxSourcef(mAudioHandle, AL_REFERENCE_DISTANCE, desc->referenceDistance);
      alxSourcef(mAudioHandle, AL_MAX_DISTANCE, desc->maxDistance);
   }
   if (mDirty & ConeInsideAngle)
      alxSourcei(mAudioHandle, AL_CONE_INNER_ANGLE, desc->coneInsideAngle);
   if (mDirty & ConeOutsideAngle)
      alxSourcei(mAudioHandle, AL_CONE_OUTER_ANGLE, desc->coneOutsideAngle);
   if (mDirty & ConeOutsideVolume)
      alxSourcef(mAudioHandle, AL_CONE_OUTER_GAIN, desc->coneOutsideVolume);
   mDirty = 0;
}

bool AudioEmitter::update()
{
   if (mDirty & LoopCount)
      mLoopsLeft = mDescription.loopCount;
   bool recreate = (mDirty & (Profile | Description | Filename | UseProfileDescription)) != 0;
   if (!mUseProfileDescription)
      recreate =
         recreate || (mDirty & (IsLooping | Is3D | AudioType)) || (mDescription.isLooping && (mDirty & LoopFields));
   bool ok = true;
   if (recreate)
      ok = createSound();
   else if (mAudioHandle)
      adjustSound();
   // A sound made or set anew is at its own level: outside ones go back to the outside's.
   if (isGhost())
      gAmbientAudioManager.updateEmitter(this);
   return ok;
}

void AudioEmitter::onLoopEvent()
{
   mLoopEvent = 0;
   if (mLoopsLeft == 0)
      return;
   const bool took = mLoopsLeft > 0;
   if (took)
      mLoopsLeft--;
   if ((mUseProfileDescription && mProfileId) || !mDescription.isLooping ||
       (mDescription.loopCount <= 0 && mDescription.maxLoopGap == 0))
      return;
   if (mAudioHandle && alxIsPlaying(mAudioHandle))
   {
      postLoopEvent(50);
      if (took)
         mLoopsLeft++;
      return;
   }
   mDirty |= Profile | Description | Filename;
   update();
}

//--- the ghost update ------------------------------------------------------------------------------

U32 AudioEmitter::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   Parent::packUpdate(conn, mask, stream);
   U32 dirty = (mask & DirtyUpdateMask) ? mDirty : 0;
   const bool initial = (mask & InitialUpdateMask) != 0;
   if (stream->writeFlag(initial))
   {
      dirty = AllDirty;
      if (!mProfile)
         dirty &= ~Profile;
      if (!mDescriptionObject)
         dirty &= ~Description;
      if (!mFileName || !mFileName[0])
         dirty &= ~Filename;
      if (!mUseProfileDescription)
         dirty &= ~UseProfileDescription;
      if (mOutsideAmbient)
         dirty &= ~OutsideAmbient;
      mask |= TransformUpdateMask;
   }
   if (stream->writeFlag(mask & TransformUpdateMask))
      stream->writeAffineTransform(mObjToWorld.m);

   if (stream->writeFlag(dirty & Profile))
      writeDataBlockId(stream, mProfile);
   if (stream->writeFlag(dirty & Description))
      writeDataBlockId(stream, mDescriptionObject);
   if (stream->writeFlag(dirty & Filename))
      stream->writeString(mFileName, 255);
   if (stream->writeFlag(dirty & UseProfileDescription))
   {
      if (!mProfile)
         mUseProfileDescription = false;
      if (mUseProfileDescription)
         dirty &= ~DescriptionFields;
      else
         dirty |= DescriptionFields;
      stream->writeFlag(mUseProfileDescription);
   }

   const AudioSourceDescription& d = mDescription;
   if (mDescriptionObject && !mUseProfileDescription)
      dirty &= ~DescriptionFields;
   if (initial && !mUseProfileDescription)
   {
      // Fields at the emitter's defaults stay at home.
      const AudioSourceDescription& e = kEmitterDefaults;
      if (d.volume == e.volume)
         dirty &= ~Volume;
      if (d.isLooping)
      {
         dirty &= ~IsLooping;
         if (d.loopCount == e.loopCount)
            dirty &= ~LoopCount;
         if (d.minLoopGap == e.minLoopGap)
            dirty &= ~MinLoopGap;
         if (d.maxLoopGap == e.maxLoopGap)
            dirty &= ~MaxLoopGap;
      }
      else
         dirty &= ~LoopFields;
      if (d.is3D)
      {
         dirty &= ~Is3D;
         if (d.referenceDistance == e.referenceDistance)
            dirty &= ~ReferenceDistance;
         if (d.maxDistance == e.maxDistance)
            dirty &= ~MaxDistance;
         if (d.coneInsideAngle == e.coneInsideAngle)
            dirty &= ~ConeInsideAngle;
         if (d.coneOutsideAngle == e.coneOutsideAngle)
            dirty &= ~ConeOutsideAngle;
         if (d.coneOutsideVolume == e.coneOutsideVolume)
            dirty &= ~ConeOutsideVolume;
         if (d.coneVector == e.coneVector)
            dirty &= ~ConeVector;
      }
      else
         dirty &= ~ThreeDFields;
      if (d.type == e.type)
         dirty &= ~AudioType;
   }

   if (stream->writeFlag(dirty & Volume))
      stream->write(d.volume);
   if (stream->writeFlag(dirty & IsLooping))
   {
      if (stream->writeFlag(d.isLooping))
         dirty |= LoopFields;
      else
         dirty &= ~LoopFields;
   }
   if (stream->writeFlag(dirty & Is3D))
   {
      if (stream->writeFlag(d.is3D))
         dirty |= ThreeDFields;
      else
         dirty &= ~ThreeDFields;
   }
   if (stream->writeFlag(dirty & ReferenceDistance))
      stream->write(d.referenceDistance);
   if (stream->writeFlag(dirty & MaxDistance))
      stream->write(d.maxDistance);
   if (stream->writeFlag(dirty & ConeInsideAngle))
      stream->write(d.coneInsideAngle);
   if (stream->writeFlag(dirty & ConeOutsideAngle))
      stream->write(d.coneOutsideAngle);
   if (stream->writeFlag(dirty & ConeOutsideVolume))
      stream->write(d.coneOutsideVolume);
   if (stream->writeFlag(dirty & ConeVector))
   {
      stream->write(d.coneVector.x);
      stream->write(d.coneVector.y);
      stream->write(d.coneVector.z);
   }
   if (stream->writeFlag(dirty & LoopCount))
      stream->write(d.loopCount);
   if (stream->writeFlag(dirty & MinLoopGap))
      stream->write(d.minLoopGap);
   if (stream->writeFlag(dirty & MaxLoopGap))
      stream->write(d.maxLoopGap);
   if (stream->writeFlag(dirty & AudioType))
      stream->write(d.type);
   if (stream->writeFlag(dirty & OutsideAmbient))
      stream->writeFlag(mOutsideAmbient);
   stream->writeInt(mEnableVisualFeedback ? 1 : 0, 8);
   return 0;
}

void AudioEmitter::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   AudioSourceDescription& d = mDescription;
   const bool initial = stream->readFlag();
   if (stream->readFlag())
   {
      MatrixF transform(true);
      stream->readAffineTransform(transform.m);
      if (!stream->isValid())
         return;
      setTransform(transform);
      mDirty |= Transform;
   }
   if (stream->readFlag())
   {
      mProfileId = readDataBlockId(stream);
      mDirty |= Profile;
   }
   if (stream->readFlag())
   {
      mDescriptionId = readDataBlockId(stream);
      mDirty |= Description;
   }
   if (stream->readFlag())
   {
      char name[256];
      stream->readString(name);
      // The server names a file to read: it must lie inside the game tree.
      if (name[0] && !ResourceManager::isValidWriteFileName(name))
      {
         Con::errorf("AudioEmitter::unpackUpdate - refused file name \"%s\".", name);
         name[0] = 0;
      }
      mFileName = gStringTable->insert(name);
      mDirty |= Filename;
   }
   if (stream->readFlag())
   {
      mUseProfileDescription = stream->readFlag();
      mDirty |= UseProfileDescription;
   }
   if (stream->readFlag())
   {
      stream->read(&d.volume);
      mDirty |= Volume;
   }
   if (stream->readFlag())
   {
      d.isLooping = stream->readFlag();
      mDirty |= IsLooping;
   }
   if (stream->readFlag())
   {
      d.is3D = stream->readFlag();
      mDirty |= Is3D;
   }
   if (stream->readFlag())
   {
      stream->read(&d.referenceDistance);
      mDirty |= ReferenceDistance;
   }
   if (stream->readFlag())
   {
      stream->read(&d.maxDistance);
      mDirty |= MaxDistance;
   }
   if (stream->readFlag())
   {
      stream->read(&d.coneInsideAngle);
      mDirty |= ConeInsideAngle;
   }
   if (stream->readFlag())
   {
      stream->read(&d.coneOutsideAngle);
      mDirty |= ConeOutsideAngle;
   }
   if (stream->readFlag())
   {
      stream->read(&d.coneOutsideVolume);
      mDirty |= ConeOutsideVolume;
   }
   if (stream->readFlag())
   {
      Point3F cone;
      stream->read(&cone.x);
      stream->read(&cone.y);
      stream->read(&cone.z);
      d.coneVector = cone;
      mDirty |= ConeVector;
   }
   if (stream->readFlag())
   {
      stream->read(&d.loopCount);
      mDirty |= LoopCount;
   }
   if (stream->readFlag())
   {
      stream->read(&d.minLoopGap);
      d.minLoopGap = std::max(d.minLoopGap, 0);
      mDirty |= MinLoopGap;
   }
   if (stream->readFlag())
   {
      stream->read(&d.maxLoopGap);
      d.maxLoopGap = std::max(d.maxLoopGap, 0);
      mDirty |= MaxLoopGap;
   }
   if (stream->readFlag())
   {
      stream->read(&d.type);
      if (d.type > 31)
         d.type = 0;
      mDirty |= AudioType;
   }
   if (stream->readFlag())
   {
      mOutsideAmbient = stream->readFlag();
      mDirty |= OutsideAmbient;
   }
   mEnableVisualFeedback = stream->readInt(8) != 0;
   if (!stream->isValid())
      return;
   if (!initial && isProperlyAdded())
      update();
}

//--- the editor's drawing ----------------------------------------------------------------------------

bool AudioEmitter::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!smEditorActive || !smEditorActive())
      return false;
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, false, SceneRenderImage::SortNormal);
   return false;
}

void AudioEmitter::renderObject(SceneState*, SceneRenderImage*)
{
   glPushMatrix();
   MatrixF transform = getTransform();
   transform.scale(mObjScale);
   dgl::multMatrix(transform);

   F32 previousColor[4], previousPointSize = 1.0f, previousLineWidth = 1.0f;
   glGetFloatv(GL_CURRENT_COLOR, previousColor);
   glGetFloatv(GL_POINT_SIZE, &previousPointSize);
   glGetFloatv(GL_LINE_WIDTH, &previousLineWidth);
   glDisable(GL_TEXTURE_2D);

   // Green while its sound plays within reach of the listener.
   bool heard = mAudioHandle && alxIsPlaying(mAudioHandle);
   if (heard)
   {
      F32 maxDistance = 0.0f;
      alxGetSourcef(mAudioHandle, AL_MAX_DISTANCE, &maxDistance);
      Point3F listener(0.0f, 0.0f, 0.0f);
      Audio::lock();
      AL::alGetListener3f(AL_POSITION, &listener.x, &listener.y, &listener.z);
      Audio::unlock();
      heard = (listener - getPosition()).len() <= maxDistance;
   }
   if (heard)
      glColor3f(0.2f, 1.0f, 0.2f);
   else
      glColor3f(0.0f, 0.0f, 0.0f);
   static const F32 corners[8][3] = { { -1, -1, -1 }, { 1, -1, -1 }, { 1, 1, -1 }, { -1, 1, -1 },
                                      { -1, -1, 1 },  { 1, -1, 1 },  { 1, 1, 1 },  { -1, 1, 1 } };
   static const U8 faces[6][4] = { { 0, 1, 2, 3 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 },
                                   { 2, 3, 7, 6 }, { 1, 2, 6, 5 }, { 0, 3, 7, 4 } };
   glBegin(GL_QUADS);
   for (const auto& face : faces)
      for (U8 corner : face)
         glVertex3fv(corners[corner]);
   glEnd();

   if (mDescription.is3D && (mEnableVisualFeedback || isSelected()))
      renderPointCloud();

   glPointSize(previousPointSize);
   glLineWidth(previousLineWidth);
   glColor4fv(previousColor);
   glPopMatrix();
}

void AudioEmitter::renderPointCloud()
{
   const AudioSourceDescription& d = mDescription;
   mSpin += 1.0f;
   if (mSpin >= 360.0f)
      mSpin = 0.0f;
   const F32 step = d.maxDistance * 0.1f;
   if (!(step > 0.0f))
      return;
   // Points along rays every 30 degrees around the cone axis (z), tilted from `fromTilt` down to
   // `toTilt`, dimmed past the reference distance.
   auto rays = [&](F32 size, F32 fromTilt, F32 toTilt, F32 tiltStep, F32 r, F32 g, F32 b)
   {
      glPointSize(size);
      glBegin(GL_POINTS);
      for (F32 tilt = fromTilt; tilt >= toTilt; tilt -= tiltStep)
         for (F32 around = 0.0f; around < 360.0f; around += 30.0f)
         {
            const F32 t = tilt * F32(M_PI) / 180.0f, a = (around + mSpin) * F32(M_PI) / 180.0f;
            const Point3F dir(std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t));
            for (F32 dist = 0.0f; dist <= d.maxDistance; dist += step)
            {
               const F32 dim = dist > d.referenceDistance ? d.referenceDistance / dist : 1.0f;
               glColor3f(r * dim, g * dim, b * dim);
               glVertex3f(dir.x * dist, dir.y * dist, dir.z * dist);
            }
            if (tilt == 0.0f)
               break;
         }
      glEnd();
   };
   rays(6.0f, F32(d.coneInsideAngle) / 2.0f, 0.0f, 10.0f, 1.0f, 0.0f, 0.0f);
   if (d.coneOutsideVolume != 0.0f)
   {
      rays(5.0f, F32(d.coneOutsideAngle) / 2.0f, F32(d.coneInsideAngle) / 2.0f, 20.0f, 1.0f, 0.0f, 1.0f);
      rays(4.0f, 180.0f, F32(d.coneOutsideAngle) / 2.0f, 20.0f, 0.0f, 0.0f, 1.0f);
   }
}
