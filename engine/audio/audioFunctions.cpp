// The "Audio" script functions: the driver, playing and stopping, properties by OpenAL name,
// channel volumes and stream positions.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "audio/audioDataBlocks.h"
#include "audio/openAL.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "platform/conOutput.h"

namespace
{
   // Three groups of bits: what a property belongs to (the low three), whether it may be read or
   // written, and the type of its value. Table entries combine them, and each script function asks
   // for the bits it needs.
   enum PropertyFlags : U32
   {
      Source = 0x01,
      Listener = 0x02,
      Context = 0x04,
      Get = 0x10,
      Set = 0x20,
      Int = 0x40,
      Float = 0x80,
      Float3 = 0x100,
      FloatVector = 0x200,
   };

   // One row of the table: the name a script writes, the OpenAL enum passed on for it, and the
   // PropertyFlags that decide which functions accept it.
   struct Property
   {
      const char* name;
      S32 value;
      U32 flags;
   };

   // Context entries have no type bit because alGetString reads them as strings. A name that is
   // missing here, or that lacks a flag the function asks for, is refused before any OpenAL call
   // is made with it.
   const Property gProperties[] = {
      { "AL_GAIN", AL_GAIN, Source | Listener | Get | Set | Float },
      { "AL_GAIN_LINEAR", AL_GAIN_LINEAR, Source | Listener | Get | Set | Float },
      { "AL_PITCH", AL_PITCH, Source | Get | Set | Float },
      { "AL_REFERENCE_DISTANCE", AL_REFERENCE_DISTANCE, Source | Get | Set | Float },
      { "AL_MAX_DISTANCE", AL_MAX_DISTANCE, Source | Get | Set | Float },
      { "AL_CONE_OUTER_GAIN", AL_CONE_OUTER_GAIN, Source | Get | Set | Float },
      { "AL_POSITION", AL_POSITION, Source | Listener | Get | Set | Float3 },
      { "AL_DIRECTION", AL_DIRECTION, Source | Get | Set | Float3 },
      { "AL_VELOCITY", AL_VELOCITY, Source | Listener | Get | Set | Float3 },
      { "AL_ORIENTATION", AL_ORIENTATION, Listener | Set | FloatVector },
      { "AL_CONE_INNER_ANGLE", AL_CONE_INNER_ANGLE, Source | Get | Set | Int },
      { "AL_CONE_OUTER_ANGLE", AL_CONE_OUTER_ANGLE, Source | Get | Set | Int },
      { "AL_LOOPING", AL_LOOPING, Source | Get | Set | Int },
      { "AL_VENDOR", AL_VENDOR, Context | Get },
      { "AL_VERSION", AL_VERSION, Context | Get },
      { "AL_RENDERER", AL_RENDERER, Context | Get },
      { "AL_EXTENSIONS", AL_EXTENSIONS, Context | Get },
   };

   /// The value of a property name among the entries holding every bit of mask; -1 for none.
   S32 getEnum(const char* name, U32 mask)
   {
      // All bits of the mask must be present, so a name of the wrong type is refused like an
      // unknown one: "AL_GAIN" asked for with Source | Set | Int finds nothing, since its entry
      // has Float. Case does not matter.
      for (const Property& property : gProperties)
         if ((property.flags & mask) == mask && strcasecmp(property.name, name) == 0)
            return property.value;
      return -1;
   }

   /// Handles travel as script integers: looping ones are negative, and both forms are read back.
   AudioHandle toHandle(const char* text)
   {
      // The text is parsed in 64 bits and then cut to 32, so both forms of a handle meet:
      // "-2147483647" and "2147483649" both give 0x80000001. Text that does not start with a
      // number gives 0, which alxPlay, alxStop and the stream queries take as no handle.
      return AudioHandle(U32(std::strtoll(text, nullptr, 10)));
   }

   // A handle with its top bit set comes out negative here; toHandle restores the same 32 bits.
   S32 fromHandle(AudioHandle handle)
   {
      return S32(handle);
   }

   // sscanf stops at the first component it cannot read and the rest keep their 0, so "5 2" gives
   // 5, 2, 0.
   void readPoint(const char* text, F32& x, F32& y, F32& z)
   {
      x = y = z = 0.0f;
      std::sscanf(text, "%g %g %g", &x, &y, &z);
   }

   // The text lives in a console return buffer, so it outlasts this call and the caller does not
   // free it. Each number is padded to at least 7 characters (1.5 becomes two spaces and "1.500"),
   // and snprintf cuts the whole at 64 bytes.
   const char* formatPoint(F32 x, F32 y, F32 z)
   {
      char* buffer = Con::getReturnBuffer(64);
      std::snprintf(buffer, 64, "%7.3f %7.3f %7.3f", x, y, z);
      return buffer;
   }

   // An identity rotation with the position in column 3, the translation column, so a sound placed
   // this way has no turn of its own.
   MatrixF positionTransform(F32 x, F32 y, F32 z)
   {
      MatrixF transform(true);
      transform.setColumn(3, Point3F(x, y, z));
      return transform;
   }
}

ConsoleFunctionGroupBegin(Audio, "Functions dealing with the OpenAL audio layer. OpenAL's published "
                                 "documentation describes what they do; variances from the posted behaviour "
                                 "are described below.");

ConsoleFunction(OpenALInitDriver, bool, 1, 1,
                "Initializes the OpenAL driver.\n\nIt must be called before any sound works.")
{
   // Extensions are registered only once the driver has started. A failed start skips them and
   // hands false to the script.
   const bool started = alxInit();
   if (started)
      Audio::registerExtensions();
   return started;
}

ConsoleFunction(OpenALShutdownDriver, void, 1, 1, "OpenALShutdownDriver()")
{
   OpenALShutdownDriver();
}

ConsoleFunction(OpenALRegisterExtensions, void, 1, 1, "OpenALRegisterExtensions()")
{
}

ConsoleFunction(alGetString, const char*, 2, 2, "(string item)\n\nThis wraps alGetString().")
{
   const S32 e = getEnum(argv[1], Get | Context);
   if (e == -1)
   {
      Con::errorf("alGetString: invalid enum name '%s'", argv[1]);
      return "";
   }
   // alGetString returns null on an error, for example with no current context; the script then
   // gets an empty string.
   const ALchar* text = AL::alGetString(ALenum(e));
   return text ? text : "";
}

ConsoleFunction(alxGetWaveLen, S32, 2, 2,
                "(string filename)\n\n@param filename a sound file.\n@return its length in milliseconds.")
{
   Resource<AudioBuffer> buffer = AudioBuffer::find(argv[1]);
   if (buffer.isNull())
      return 0;
   // A file whose data does not load hands over no buffer, which alxGetWaveLen reports.
   return alxGetWaveLen(S32(buffer->getALBuffer()));
}

ConsoleFunction(alxCreateSource, S32, 2, 6,
                "(profile) or (profile, x,y,z) or (description, filename) or (description, filename, x,y,z)")
{
   // argc counts the function's own name, so the script's first argument is argv[1]. Coordinates
   // left out read as 0: a profile followed by just 5 is placed at 5, 0, 0.
   auto number = [&](S32 index) { return index < argc ? F32(std::atof(argv[index])) : 0.0f; };
   // The name may stand for either kind of datablock, and the casts below decide which. If nothing
   // is found the pointer is null, both casts fail and control reaches the message at the end.
   SimObject* object = Sim::findObject(argv[1]);
   if (AudioProfile* profile = dynamic_cast<AudioProfile*>(object))
   {
      // With no coordinates no transform is passed at all, which is not the same call as one
      // placed at the origin.
      if (argc == 2)
         return fromHandle(alxCreateSourceFromProfile(profile));
      const MatrixF transform = positionTransform(number(2), number(3), number(4));
      return fromHandle(alxCreateSourceFromProfile(profile, &transform));
   }
   if (AudioDescription* description = dynamic_cast<AudioDescription*>(object))
   {
      const char* fileName = argc > 2 ? argv[2] : "";
      // The file name comes before the coordinates, so they start one argument later than for a
      // profile: argc 3 is description and file name, and from argc 4 on there is a position.
      if (argc <= 3)
         return fromHandle(alxCreateSourceFromDescription(description, fileName));
      const MatrixF transform = positionTransform(number(3), number(4), number(5));
      return fromHandle(alxCreateSourceFromDescription(description, fileName, &transform));
   }
   Con::printf("Unable to locate audio profile/description '%s'", argv[1]);
   // Zero is what alxStop and alxIsPlaying treat as no handle, so a script can pass this result
   // straight on to them.
   return 0;
}

ConsoleFunction(alxSourcef, void, 4, 4, "(handle, ALenum, value)")
{
   const S32 e = getEnum(argv[2], Source | Set | Float);
   if (e == -1)
   {
      Con::errorf("cAudio_alxSourcef: invalid enum name '%s'", argv[2]);
      return;
   }
   alxSourcef(toHandle(argv[1]), e, F32(std::atof(argv[3])));
}

ConsoleFunction(alxSource3f, void, 3, 6,
                "(handle, ALenum, x, y, z)\n\nThe last three parameters may be one string \"x y z\".")
{
   const S32 e = getEnum(argv[2], Source | Set | Float3);
   if (e == -1)
   {
      Con::errorf("cAudio_alxSource3f: invalid enum name '%s'", argv[2]);
      return;
   }
   // The declared range of 3 to 6 also lets 3 and 5 through. Only 4 (one "x y z" string) and 6
   // (three numbers) give a whole vector.
   if (argc != 4 && argc != 6)
   {
      Con::errorf("cAudio_alxSource3f: wrong number of args");
      return;
   }
   F32 x, y, z;
   if (argc == 4)
      readPoint(argv[3], x, y, z);
   else
   {
      x = F32(std::atof(argv[3]));
      y = F32(std::atof(argv[4]));
      z = F32(std::atof(argv[5]));
   }
   alxSource3f(toHandle(argv[1]), e, x, y, z);
}

ConsoleFunction(alxSourcei, void, 4, 4, "(handle, ALenum, value)")
{
   const S32 e = getEnum(argv[2], Source | Set | Int);
   if (e == -1)
   {
      Con::errorf("cAudio_alxSourcei: invalid enum name '%s'", argv[2]);
      return;
   }
   alxSourcei(toHandle(argv[1]), e, std::atoi(argv[3]));
}

ConsoleFunction(alxGetSourcef, F32, 3, 3, "(handle, ALenum)")
{
   const S32 e = getEnum(argv[2], Source | Get | Float);
   if (e == -1)
   {
      Con::errorf("cAudio_alxGetSourcef: invalid enum name '%s'", argv[2]);
      return 0.0f;
   }
   // Starting from 0 gives the script a defined result even if the call below writes nothing.
   F32 value = 0.0f;
   alxGetSourcef(toHandle(argv[1]), e, &value);
   return value;
}

ConsoleFunction(alxGetSource3f, const char*, 3, 3, "(handle, ALenum)")
{
   const S32 e = getEnum(argv[2], Source | Get | Float3);
   if (e == -1)
   {
      Con::errorf("cAudio_alxGetSource3f: invalid enum name '%s'", argv[2]);
      return "0 0 0";
   }
   F32 x = 0, y = 0, z = 0;
   alxGetSource3f(toHandle(argv[1]), e, &x, &y, &z);
   return formatPoint(x, y, z);
}

ConsoleFunction(alxGetSourcei, S32, 3, 3, "(handle, ALenum)")
{
   const S32 e = getEnum(argv[2], Source | Get | Int);
   if (e == -1)
   {
      Con::errorf("cAudio_alxGetSourcei: invalid enum name '%s'", argv[2]);
      return 0;
   }
   S32 value = 0;
   alxGetSourcei(toHandle(argv[1]), e, &value);
   return value;
}

ConsoleFunction(alxPlay, S32, 2, 5, "alxPlay(handle) or alxPlay(profile) or alxPlay(profile, x,y,z)")
{
   if (argc == 2)
   {
      // A lone argument may be a handle or a profile. A profile's name reads as 0 here and falls
      // through to the object lookup.
      const AudioHandle handle = toHandle(argv[1]);
      if (handle != 0)
         return fromHandle(alxPlay(handle));
   }
   AudioProfile* profile = dynamic_cast<AudioProfile*>(Sim::findObject(argv[1]));
   if (!profile)
   {
      Con::printf("Unable to locate audio profile '%s'", argv[1]);
      return 0;
   }
   // The position defaults to the origin and a transform is passed in every case, unlike
   // alxCreateSource, which passes none for a bare profile.
   F32 x = 0, y = 0, z = 0;
   if (argc == 3)
      std::sscanf(argv[2], "%g %g %g", &x, &y, &z);
   else if (argc == 5)
   {
      x = F32(std::atof(argv[2]));
      y = F32(std::atof(argv[3]));
      z = F32(std::atof(argv[4]));
   }
   const MatrixF transform = positionTransform(x, y, z);
   return fromHandle(alxPlayProfile(profile, &transform));
}

ConsoleFunction(alxStop, void, 2, 2, "(int handle)")
{
   const AudioHandle handle = toHandle(argv[1]);
   if (handle)
      alxStop(handle);
}

ConsoleFunction(alxStopAll, void, 1, 1, "")
{
   alxStopAll();
}

ConsoleFunction(alxIsPlaying, bool, 2, 5, "alxIsPlaying(handle)")
{
   const AudioHandle handle = toHandle(argv[1]);
   return handle && alxIsPlaying(handle);
}

ConsoleFunction(alxListenerf, void, 3, 3, "alxListener(ALenum, value)")
{
   const S32 e = getEnum(argv[1], Listener | Set | Float);
   if (e == -1)
   {
      Con::errorf("alxListenerf: invalid enum name '%s'", argv[1]);
      return;
   }
   alxListenerf(e, F32(std::atof(argv[2])));
}

ConsoleFunction(alListener3f, void, 3, 5, "alListener3f(ALenum, \"x y z\") or alListener3f(ALenum, x, y, z)")
{
   const S32 e = getEnum(argv[1], Listener | Set | Float3);
   if (e == -1)
   {
      Con::errorf("alListener3f: invalid enum name '%s'", argv[1]);
      return;
   }
   // Four would mean two coordinates out of three. The declared range of 3 to 5 cannot exclude it,
   // so it is refused here.
   if (argc == 4)
   {
      Con::errorf("alListener3f: wrong number of arguments");
      return;
   }
   F32 x, y, z;
   if (argc == 3)
      readPoint(argv[2], x, y, z);
   else
   {
      x = F32(std::atof(argv[2]));
      y = F32(std::atof(argv[3]));
      z = F32(std::atof(argv[4]));
   }
   // This calls OpenAL directly rather than through an alx function, so it takes the audio lock
   // itself. Parsing is done beforehand to keep the locked stretch short.
   Audio::lock();
   AL::alListener3f(ALenum(e), x, y, z);
   Audio::unlock();
}

ConsoleFunction(alxGetListenerf, F32, 2, 2, "alxGetListenerf(Alenum)")
{
   const S32 e = getEnum(argv[1], Source | Get | Float);
   if (e == -1)
   {
      Con::errorf("alxGetListenerf: invalid enum name '%s'", argv[1]);
      return 0.0f;
   }
   F32 value = 0.0f;
   alxGetListenerf(e, &value);
   return value;
}

ConsoleFunction(alGetListener3f, const char*, 2, 2, "alGetListener3f(Alenum)")
{
   const S32 e = getEnum(argv[1], Listener | Get | Float3);
   if (e == -1)
   {
      Con::errorf("alGetListener3f: invalid enum name '%s'", argv[1]);
      return "0 0 0";
   }
   F32 x = 0, y = 0, z = 0;
   // Every path that takes the lock must release it, so the early return for a bad name comes
   // before this point.
   Audio::lock();
   AL::alGetListener3f(ALenum(e), &x, &y, &z);
   Audio::unlock();
   return formatPoint(x, y, z);
}

ConsoleFunction(alGetListeneri, S32, 2, 2, "alGetListeneri(Alenum)")
{
   const S32 e = getEnum(argv[1], Source | Get | Int);
   if (e == -1)
   {
      Con::errorf("alGetListeneri: invalid enum name '%s'", argv[1]);
      return 0;
   }
   ALint value = 0;
   Audio::lock();
   AL::alGetListeneri(ALenum(e), &value);
   Audio::unlock();
   return value;
}

ConsoleFunction(alxGetChannelVolume, F32, 2, 2,
                "(int channel_id)\n\n@param channel_id a volume channel, 0 to 31.\n@return its volume.")
{
   // Text that is not a number reads as channel 0. The range is checked on the signed value,
   // because a negative one cast to U32 would become a huge index.
   const S32 channel = std::atoi(argv[1]);
   if (channel < 0 || channel >= S32(Audio::NumChannels))
   {
      Con::errorf("alxGetChannelVolume: invalid channel '%d'", channel);
      return 0.0f;
   }
   return alxGetChannelVolume(U32(channel));
}

ConsoleFunction(alxSetChannelVolume, bool, 3, 3,
                "(int channel_id, float volume)\n\n@param channel_id a volume channel, 0 to 31.\n"
                "@param volume 0 to 1.")
{
   const S32 channel = std::atoi(argv[1]);
   F32 volume = F32(std::atof(argv[2]));
   // Out-of-range volumes are clamped, not refused: 1.5 becomes 1 and -0.2 becomes 0. A bad
   // channel, by contrast, changes nothing and returns false.
   volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
   if (channel < 0 || channel >= S32(Audio::NumChannels))
   {
      Con::errorf("alxSetChannelVolume: channel '%d' out of range [0, %d]", channel, S32(Audio::NumChannels));
      return false;
   }
   // The value is set before the gains are updated, so the update comes after the new volume is in
   // place.
   alxSetChannelVolumeValue(U32(channel), volume);
   alxUpdateChannelGains(U32(channel));
   return true;
}

ConsoleFunction(alxGetStreamPosition, F32, 2, 2, "alxGetStreamPosition(handle)")
{
   const AudioHandle handle = toHandle(argv[1]);
   // -1 marks a missing handle, which keeps it apart from 0, a valid position at the start of a
   // stream.
   return handle ? alxGetStreamPosition(handle) : -1.0f;
}

ConsoleFunction(alxGetStreamDuration, F32, 2, 2, "alxGetStreamDuration(handle)")
{
   const AudioHandle handle = toHandle(argv[1]);
   return handle ? alxGetStreamDuration(handle) : -1.0f;
}

ConsoleFunctionGroupEnd(Audio);
