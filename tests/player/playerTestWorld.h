// The world of the player's animation, view and water tests: the gameplay test world with the
// mannequin shape (playerTestShape.h) in its scratch folder, player datablocks on it, and players
// made on the server or as client ghosts, seen through a probe that reaches their state.
#pragma once

#include <gtest/gtest.h>

#include "collision/containerCollision.h"
#include "game/tsStatic.h"
#include "gameplayTestWorld.h"
#include "player/player.h"
#include "playerTestShape.h"
#include "support/scratchDirectory.h"

namespace playerTestWorld
{
   constexpr const char* PlayerShape = "shapes/player.dts";

   /// A player whose protected state a test may read and set.
   class PlayerProbe : public Player
   {
   public:
      using Player::mActionAnimation;
      using Player::mArmAnimation;
      using Player::mBubbleEmitterTime;
      using Player::mContactTimer;
      using Player::mDeath;
      using Player::mFalling;
      using Player::mHead;
      using Player::mHeadHThread;
      using Player::mHeadVThread;
      using Player::mLastPos;
      using Player::mLastWaterPos;
      using Player::mMountPending;
      using Player::mRecoilThread;
      using Player::mSplashEmitter;
      using Player::mState;
      using Player::mVelocity;
      using Player::mWeaponBackFraction;
      using Player::updateAnimationTree;
      void setCloakLevel(F32 level) { mCloakLevel = level; }
      AudioHandle getMoveBubbleHandle() const { return mMoveBubbleHandle; }
      AudioHandle getWaterBreathHandle() const { return mWaterBreathHandle; }
      void setWaterCoverage(F32 coverage) { mWaterCoverage = coverage; }
   };

   /// The name of the player's current action, "(none)" without one.
   inline const char* actionName(Player* player)
   {
      const U32 action = player->getActionAnimation().action;
      PlayerData* data = player->getPlayerData();
      return action < U32(data->actionCount) ? data->actionList[action].name : "(none)";
   }

   class PlayerWorld : public gameplayTestWorld::GameplayWorld
   {
   protected:
      void SetUp() override
      {
         GameplayWorld::SetUp();
         installContainerCollision();
         ScratchDirectory::writeFile(PlayerShape, PlayerTestShape::bytes());
         ScratchDirectory::writeFile("shapes/player.png", PlayerTestShape::texturePng());
      }

      void TearDown() override
      {
         GameplayWorld::TearDown();
         removeContainerCollision();
      }

      /// A datablock on the mannequin, preloaded as on the server or (`server` false) on a client.
      PlayerData* makeData(bool server = true, void (*tune)(PlayerData&) = nullptr)
      {
         PlayerData* data = new PlayerData;
         data->shapeName = gStringTable->insert(PlayerShape);
         if (tune)
            tune(*data);
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         char error[256] = "";
         EXPECT_TRUE(data->preload(server, error)) << error;
         return data;
      }

      /// A player at `position` with yaw 0; a ghost in the client's world when `ghost`.
      PlayerProbe* makePlayer(PlayerData* data, const Point3F& position = Point3F(0.0f, 0.0f, 0.0f), bool ghost = false)
      {
         PlayerProbe* player = new PlayerProbe;
         if (ghost)
            player->setNetFlags(player->getNetFlags() | NetObject::IsGhost);
         player->setDataBlock(data);
         player->setTransform(gameplayTestWorld::placed(position));
         return keep(player);
      }

      /// The demo box stretched over [min, max] in the client's world.
      TSStatic* makeClientBlock(const Point3F& min, const Point3F& max, const MatrixF& turn = MatrixF(true))
      {
         TSStatic* block = new TSStatic;
         block->setNetFlags(block->getNetFlags() | NetObject::IsGhost);
         block->setShapeName(gameplayTestWorld::BoxShape);
         block->setScale(Point3F(max.x - min.x, max.y - min.y, max.z - min.z));
         MatrixF at = turn;
         at.setPosition(Point3F((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, min.z));
         block->setTransform(at);
         return keep(block);
      }
   };
}
