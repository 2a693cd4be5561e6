// The effects' textures on a client that joins without them: while its connection collects the files
// an object lacks, a missing texture fails the object's load and its files are logged to be asked
// for; once the file has arrived the load succeeds with it; after a download that brought nothing
// the object goes on without it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "fx/fxFoliageReplicator.h"
#include "fx/fxRenderObject.h"
#include "fx/fxSunLight.h"
#include "fx/lightning.h"
#include "fx/precipitation.h"
#include "fx/splash.h"
#include "fx/weatherLightning.h"
#include "fxPixelView.h"
#include "game/fxBase/fxLight.h"
#include "game/projectile.h"
#include "platform/platformMemory.h"
#include "sim/netConnection.h"
#include "support/printedLines.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace joiningClientTexturesTest
{
   /// What one load of an object did.
   struct Outcome
   {
      bool loaded = false;   ///< the preload or the registration succeeded
      bool textured = false; ///< with its texture
      bool logged = false;   ///< a file of the texture's name was logged as missing
   };

   /// While it lives, missing files are collected as the client's connection collects them around a
   /// datablock's preload or a ghost-always object's registration; `required` is false for the
   /// retry after downloads that brought nothing, when nothing is collected.
   class Collecting
   {
   public:
      explicit Collecting(bool required)
      {
         gResourceManager->setMissingFileLogging(required);
         gResourceManager->clearMissingFileList();
         NetConnection::requireFilesFlag = required;
      }
      ~Collecting()
      {
         NetConnection::requireFilesFlag = false;
         gResourceManager->setMissingFileLogging(false);
      }
      /// Whether a file of `name` (under any extension) was logged.
      static bool logged(const char* name)
      {
         Vector<char*> missing;
         gResourceManager->getMissingFileList(missing);
         bool found = false;
         for (char* file : missing)
         {
            found = found || std::string(file).rfind(name, 0) == 0;
            kvFree(file);
         }
         return found;
      }
   };

   /// The client's copy of a server object, made from its first update (before any collecting, as
   /// a ghost-always object's update is read).
   template <class T> T* received(T& server)
   {
      std::vector<U8> buffer(1500);
      BitStream out(buffer.data(), S32(buffer.size()));
      server.packUpdate(nullptr, 0xFFFFFFFF, &out);
      T* ghost = new T;
      ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
      BitStream in(buffer.data(), out.getPosition());
      ghost->unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid());
      return ghost;
   }

   /// A ghost registered while collecting; it is gone afterwards.
   template <class T> Outcome added(T* ghost, bool required, const char* texture, std::function<bool(T*)> textured)
   {
      Outcome outcome;
      {
         Collecting collecting(required);
         outcome.loaded = ghost->registerObject();
         outcome.logged = Collecting::logged(texture);
      }
      outcome.textured = outcome.loaded && textured(ghost);
      if (outcome.loaded)
         ghost->deleteObject();
      else
         delete ghost;
      return outcome;
   }

   template <class T> Outcome ghostOf(T& server, bool required, const char* texture, std::function<bool(T*)> textured)
   {
      return added<T>(received(server), required, texture, textured);
   }

   /// A client datablock received and preloaded while collecting.
   template <class T> Outcome preloaded(T* data, bool required, const char* texture, std::function<bool(T*)> textured)
   {
      EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
      Outcome outcome;
      {
         Collecting collecting(required);
         char error[256] = "";
         outcome.loaded = data->preload(false, error);
         outcome.logged = Collecting::logged(texture);
      }
      outcome.textured = outcome.loaded && textured(data);
      data->deleteObject();
      return outcome;
   }

   class JoiningClientTexturesPixelTest : public fxPixelView::FxPixelTest
   {
   protected:
      void SetUp() override
      {
         setUpScene();
         installShapeResources();
         namespace fs = std::filesystem;
         fs::create_directories("fx");
         // The shot's shape is there, its texture not (yet).
         for (const char* folder : { "fx/later", "fx/never" })
         {
            fs::create_directories(folder);
            std::unique_ptr<TSShape> shape(DemoShapes::make("shot"));
            std::vector<char> bytes(1 << 20);
            MemStream stream(U32(bytes.size()), bytes.data());
            ASSERT_TRUE(shape->write(stream));
            std::ofstream(std::string(folder) + "/shot.dts", std::ios::binary)
               .write(bytes.data(), std::streamsize(stream.getPosition()));
         }
         // Folders left alone for an hour, so that their misses are remembered.
         for (const char* folder : { "fx/later", "fx/never", "fx" })
            fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
      }
      void TearDown() override
      {
         tearDownScene([]() { TSShapeInstance::destroy(); });
      }
   };
}

using namespace joiningClientTexturesTest;

TEST_F(JoiningClientTexturesPixelTest, AMissingTextureIsAskedForAndTheObjectLoadedWithItOnceItArrives)
{
   struct Case
   {
      const char* what;
      const char* file; ///< the texture's file under a folder, written when it "arrives"
      std::function<Outcome(const std::string& folder, bool required)> load;
   };
   const auto name = [](const std::string& folder, const char* file)
   { return gStringTable->insert((folder + "/" + file).c_str()); };
   const Case cases[] = {
      { "Precipitation", "rain",
        [&](const std::string& folder, bool required)
        {
           PrecipitationData* data = new PrecipitationData;
           data->dropTexture = data->splashTexture = name(folder, "rain");
           EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
           Precipitation server;
           server.mNumDrops = 10;
           Precipitation* ghost = received(server);
           ghost->setDataBlock(data);
           const Outcome outcome = added<Precipitation>(ghost, required, name(folder, "rain"),
                                                        [](Precipitation* g) { return bool(g->getDropTexture()); });
           data->deleteObject();
           return outcome;
        } },
      { "fxFoliageReplicator", "grass",
        [&](const std::string& folder, bool required)
        {
           fxFoliageReplicator server;
           server.mSettings.foliageFile = name(folder, "grass");
           server.mSettings.foliageCount = 0;
           return ghostOf<fxFoliageReplicator>(server, required, name(folder, "grass"),
                                               [](fxFoliageReplicator* g) { return bool(g->getTexture()); });
        } },
      { "fxRenderObject", "sign",
        [&](const std::string& folder, bool required)
        {
           fxRenderObject server;
           server.mTextureName = name(folder, "sign");
           return ghostOf<fxRenderObject>(server, required, name(folder, "sign"),
                                          [](fxRenderObject* g) { return bool(g->getTexture()); });
        } },
      { "fxSunLight", "flare",
        [&](const std::string& folder, bool required)
        {
           fxSunLight server;
           server.mLocalFlareBitmap = server.mRemoteFlareBitmap = name(folder, "flare");
           return ghostOf<fxSunLight>(server, required, name(folder, "flare"),
                                      [](fxSunLight* g) { return bool(g->getLocalTexture()); });
        } },
      { "fxLight", "corona",
        [&](const std::string& folder, bool required)
        {
           fxLightData* data = new fxLightData;
           data->flareBitmap = name(folder, "corona");
           EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
           fxLight* ghost = new fxLight;
           ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
           ghost->setDataBlock(data);
           const Outcome outcome = added<fxLight>(ghost, required, name(folder, "corona"),
                                                  [](fxLight* g) { return bool(g->getFlareTexture()); });
           data->deleteObject();
           return outcome;
        } },
      { "SplashData", "ring",
        [&](const std::string& folder, bool required)
        {
           SplashData* data = new SplashData;
           data->textureName[0] = name(folder, "ring");
           return preloaded<SplashData>(data, required, name(folder, "ring"),
                                        [](SplashData* d) { return bool(d->textureHandle[0]); });
        } },
      { "LightningData", "bolt",
        [&](const std::string& folder, bool required)
        {
           LightningData* data = new LightningData;
           data->strikeTextures[0] = name(folder, "bolt");
           return preloaded<LightningData>(data, required, name(folder, "bolt"),
                                           [](LightningData* d) { return bool(d->textures[0]); });
        } },
      { "WeatherLightningData", "strike",
        [&](const std::string& folder, bool required)
        {
           WeatherLightningData* data = new WeatherLightningData;
           data->strikeTextureNames[0] = name(folder, "strike");
           return preloaded<WeatherLightningData>(data, required, name(folder, "strike"),
                                                  [](WeatherLightningData* d) { return d->numStrikeTextures == 1; });
        } },
      { "ProjectileData", "shot",
        [&](const std::string& folder, bool required)
        {
           ProjectileData* data = new ProjectileData;
           data->projectileShapeName = name(folder, "shot.dts");
           return preloaded<ProjectileData>(data, required, name(folder, "shot"),
                                            [](ProjectileData* d)
                                            {
                                               TSShape* shape = d->projectileShape;
                                               return shape && shape->materialList && shape->materialList->size() > 0 &&
                                                      bool(shape->materialList->getMaterial(0));
                                            });
        } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      PrintedLines printed;
      // The client lacks the texture: the load fails and the texture's files are logged.
      Outcome first = c.load("fx/later", true);
      EXPECT_FALSE(first.loaded);
      EXPECT_TRUE(first.logged);
      // The miss is said, also while the texture is being asked for.
      size_t said = 0;
      for (const std::string& line : printed.texts())
         said += line.rfind("Could not locate texture: fx/later/", 0) == 0;
      EXPECT_GT(said, 0u);

      // It arrives: the load succeeds with it.
      const std::string file = std::string("fx/later/") + c.file + ".png";
      ASSERT_TRUE(writePNGFile(GBitmap(8, 8, false, RGBA), file));
      Outcome second = c.load("fx/later", true);
      EXPECT_TRUE(second.loaded);
      EXPECT_TRUE(second.textured);

      // The server lacked it too (the download brought nothing): loaded without it.
      Outcome last = c.load("fx/never", false);
      EXPECT_TRUE(last.loaded);
      EXPECT_FALSE(last.textured);
   }
}
