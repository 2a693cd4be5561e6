// The audio emitter: a placed mission object that sounds at its position, looping or repeated
// with random gaps; ghosted to every client, whose ghost alone plays.
#pragma once

#include "audio/audio.h"
#include "sim/sceneObject.h"

class AudioDescription;
class AudioProfile;

class AudioEmitter : public SceneObject
{
   typedef SceneObject Parent;

public:
   /// The change bits of `dirty`, also the fields a fields update carries.
   enum Dirty : U32
   {
      Profile = 0x1,
      Description = 0x2,
      Filename = 0x4,
      UseProfileDescription = 0x8,
      Volume = 0x10,
      IsLooping = 0x20,
      Is3D = 0x40,
      ReferenceDistance = 0x80,
      MaxDistance = 0x100,
      ConeInsideAngle = 0x200,
      ConeOutsideAngle = 0x400,
      ConeOutsideVolume = 0x800,
      ConeVector = 0x1000,
      LoopCount = 0x2000,
      MinLoopGap = 0x4000,
      MaxLoopGap = 0x8000,
      Transform = 0x10000,
      AudioType = 0x20000,
      OutsideAmbient = 0x40000,
      AllDirty = 0x7FFFF,
      /// The fields that a description datablock (or the profile's) carries instead.
      DescriptionFields = 0x2FFF0,
      LoopFields = 0xE000,
      ThreeDFields = 0x1F80,
   };

   enum NetMask : U32
   {
      InitialUpdateMask = 1,
      TransformUpdateMask = 2,
      DirtyUpdateMask = 4,
   };

   AudioEmitter();
   ~AudioEmitter() override;

   DECLARE_CONOBJECT(AudioEmitter);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void beforeInspectorApply() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   void setScale(const Point3F& scale) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;

   /// (Re)creates or adjusts the sound from `dirty` (client).
   bool update();
   void onLoopEvent();

   /// Whether the world editor is open (its flag, read through this seam); null: never.
   static bool (*smEditorActive)();

   AudioHandle getAudioHandle() const { return mAudioHandle; }
   U32 getDirty() const { return mDirty; }
   S32 getLoopsLeft() const { return mLoopsLeft; }
   U32 getLoopEvent() const { return mLoopEvent; }
   bool isOutsideAmbient() const { return mOutsideAmbient; }
   /// The volume in force: the description's in use (profile's, datablock's or own).
   F32 getVolume() const;
   const AudioSourceDescription& getOwnDescription() const { return mDescription; }
   AudioProfile* getProfile() const { return mProfile; }
   AudioDescription* getDescriptionObject() const { return mDescriptionObject; }
   StringTableEntry getFileName() const { return mFileName; }
   bool getEnableVisualFeedback() const { return mEnableVisualFeedback; }

   /// The emitter's own description at construction.
   static const AudioSourceDescription& getDefaults();

private:
   /// The fields an inspector edit compares.
   struct Snapshot
   {
      Point3F position;
      AudioProfile* profile;
      AudioDescription* description;
      StringTableEntry fileName;
      bool useProfileDescription;
      bool outsideAmbient;
      AudioSourceDescription own;
   };

   bool createSound();
   void adjustSound();
   void postLoopEvent(S32 delay);
   void cancelLoopEvent();
   void renderPointCloud();

   AudioHandle mAudioHandle = 0;
   S32 mProfileId = 0;
   S32 mDescriptionId = 0;
   AudioProfile* mProfile = nullptr;
   AudioDescription* mDescriptionObject = nullptr;
   StringTableEntry mFileName;
   bool mUseProfileDescription = false;
   AudioSourceDescription mDescription;
   bool mOutsideAmbient = true;
   S32 mLoopsLeft = -1;
   U32 mLoopEvent = 0;
   bool mEnableVisualFeedback = true;
   F32 mSpin = 0.0f;
   U32 mDirty = 0;

   Snapshot mBeforeEdit;
};
