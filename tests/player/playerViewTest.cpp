// What the game sees of a player: hit locations by body region, the state name and the corpse,
// the eye and camera, the weapon held against a wall, dismount checks and the cloak's alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "demoShapes.h"
#include "game/shapeImage.h"
#include "playerTestWorld.h"
#include "ts/tsShape.h"
#include "ts/shapeTestSupport.h"

using namespace playerTestWorld;

namespace
{
   class PlayerViewTest : public PlayerWorld
   {
   protected:
      static std::string location(Player* player, const Point3F& hit)
      {
         const char* region = "";
         const char* quadrant = "";
         player->getDamageLocation(hit, region, quadrant);
         return std::string(region) + " " + quadrant;
      }

      /// The demo's gun, on image slot 0 of `player`.
      void mountGun(Player* player)
      {
         std::unique_ptr<TSShape> barrel(DemoShapes::make("barrel"));
         ScratchDirectory::writeFile("shapes/barrel.dts", ShapeTest::bytesOf(*barrel));
         ShapeBaseImageData* gun = new ShapeBaseImageData;
         gun->shapeName = gStringTable->insert("shapes/barrel.dts");
         addDataBlock(gun);
         ASSERT_TRUE(player->mountImage(gun, 0, true, NetStringHandle()));
      }
   };
}

TEST_F(PlayerViewTest, HitsAreLocatedByRegionAndQuadrant)
{
   PlayerProbe* player = makePlayer(makeData(), Point3F(10, 5, 0));
   // The default box is 1 x 1 x 2.3: legs up to 0.55 of it (1.265), torso to 0.85 (1.955).
   const struct
   {
      Point3F hit;
      const char* where;
   } cases[] = {
      { Point3F(10, 5, 2.0f), "head middle_middle" },      { Point3F(10.3f, 5.3f, 1.5f), "torso front_right" },
      { Point3F(9.7f, 5.3f, 1.3f), "torso front_left" },   { Point3F(9.7f, 4.7f, 0.5f), "legs back_left" },
      { Point3F(10.3f, 4.7f, 1.0f), "legs back_right" },   { Point3F(10, 5, 1.265f), "legs front_left" },
      { Point3F(10.6f, 5.6f, 2.2f), "head right_front" },  { Point3F(9.4f, 4.4f, 2.2f), "head left_back" },
      { Point3F(10.6f, 5.0f, 2.2f), "head right_middle" }, { Point3F(10.0f, 4.4f, 2.2f), "head middle_back" },
   };
   for (const auto& c : cases)
      EXPECT_EQ(location(player, c.hit), c.where) << c.hit.x << " " << c.hit.y << " " << c.hit.z;

   // Turned to face +x, the player's front is the world's +x.
   player->setTransform(MatrixF(Euler3F(0.0f, 0.0f, 1.5707964f)));
   EXPECT_EQ(location(player, Point3F(0.3f, 0.0f, 1.5f)).substr(0, 11), "torso front");
   EXPECT_EQ(location(player, Point3F(-0.3f, 0.0f, 1.5f)).substr(0, 10), "torso back");
}

TEST_F(PlayerViewTest, TheHeadGridBoundsRowsByWidthAndColumnsByDepth)
{
   // A box twice as wide as deep; the grid's boundaries are whole numbers, 0 and 1 putting its lines
   // on the box's sides: rows (along y) at -1 and 1 from the width, columns (along x) at -0.5 and 0.5
   // from the depth.
   PlayerProbe* player = makePlayer(makeData(true,
                                             [](PlayerData& d)
                                             {
                                                d.boundingBox.set(2.0f, 1.0f, 2.3f);
                                                d.boxHeadLeftPercentage = 0;
                                                d.boxHeadRightPercentage = 1;
                                                d.boxHeadBackPercentage = 0;
                                                d.boxHeadFrontPercentage = 1;
                                             }));
   const struct
   {
      Point3F hit;
      const char* where;
   } cases[] = {
      { Point3F(0.8f, 0.4f, 2.2f), "head right_middle" },   { Point3F(-0.75f, 0.0f, 2.2f), "head left_middle" },
      { Point3F(-1.2f, 0.0f, 2.2f), "head left_middle" },   { Point3F(0.0f, 0.75f, 2.2f), "head middle_middle" },
      { Point3F(1.2f, -0.75f, 2.2f), "head right_middle" }, { Point3F(0.0f, 1.2f, 2.2f), "head middle_front" },
      { Point3F(0.3f, -1.2f, 2.2f), "head middle_back" },   { Point3F(-0.6f, 1.5f, 2.2f), "head left_front" },
      { Point3F(0.5f, 1.0f, 2.2f), "head middle_middle" },  { Point3F(0.6f, -1.5f, 2.2f), "head right_back" },
   };
   for (const auto& c : cases)
      EXPECT_EQ(location(player, c.hit), c.where) << c.hit.x << " " << c.hit.y;
}

TEST_F(PlayerViewTest, StateNamesAndTheCorpse)
{
   PlayerProbe* player = makePlayer(makeData());
   EXPECT_STREQ(player->getStateName(), "Move");
   EXPECT_TRUE(player->getTypeMask() & PlayerObjectType);
   player->mState = Player::RecoverState;
   EXPECT_STREQ(player->getStateName(), "Recover");
   player->mState = Player::MoveState;

   TestControlObject* seat = new TestControlObject;
   seat->setDataBlock(addDataBlock(new ShapeBaseData));
   keep(seat);
   seat->mountObject(player, 0);
   EXPECT_STREQ(player->getStateName(), "Mounted");
   seat->unmountObject(player);
   EXPECT_STREQ(actionName(player), "root");

   player->setDamageLevel(player->getPlayerData()->maxDamage);
   EXPECT_STREQ(player->getStateName(), "Dead");
   EXPECT_FALSE(player->getTypeMask() & PlayerObjectType);
   EXPECT_TRUE(player->getTypeMask() & CorpseObjectType);
   player->setDamageLevel(0.0f);
   EXPECT_STREQ(player->getStateName(), "Move");
   EXPECT_TRUE(player->getTypeMask() & PlayerObjectType);
   EXPECT_FALSE(player->getTypeMask() & CorpseObjectType);

   // On the server the state follows the damage level whatever a script sets.
   const F32 maxDamage = player->getPlayerData()->maxDamage;
   const struct
   {
      F32 damage;
      ShapeBase::DamageState set, kept;
   } cases[] = {
      { 0.0f, ShapeBase::Disabled, ShapeBase::Enabled },
      { 0.0f, ShapeBase::Destroyed, ShapeBase::Enabled },
      { maxDamage, ShapeBase::Enabled, ShapeBase::Disabled },
      { maxDamage, ShapeBase::Destroyed, ShapeBase::Disabled },
   };
   for (const auto& c : cases)
   {
      player->setDamageLevel(c.damage);
      player->setDamageState(c.set);
      EXPECT_EQ(player->getDamageState(), c.kept) << c.damage << " " << S32(c.set);
   }
   player->setDamageLevel(0.0f);
   Con::evaluatef("%u.setDamageState(\"Disabled\");", player->getId());
   EXPECT_STREQ(player->getStateName(), "Move");
}

TEST_F(PlayerViewTest, EyeFollowsTheLookAnglesAndTheScale)
{
   PlayerProbe* player = makePlayer(makeData(), Point3F(10, 0, 0));
   player->mHead.set(0.3f, 0.0f, 0.5f);
   MatrixF eye;
   player->getEyeTransform(&eye);
   // The "eye" node stands 2.1 up and 0.2 forward in the mannequin.
   EXPECT_NEAR(eye.getPosition().x, 10.0f, 1e-4f);
   EXPECT_NEAR(eye.getPosition().y, 0.2f, 1e-4f);
   EXPECT_NEAR(eye.getPosition().z, 2.1f, 1e-4f);
   // A positive pitch looks down.
   const Point3F look = eye.getColumn(1);
   EXPECT_NEAR(look.z, -std::sin(0.3f), 1e-5f);
   EXPECT_NEAR(std::atan2(std::fabs(look.x), look.y), 0.5f, 1e-5f);

   player->setScale(Point3F(1, 1, 2));
   player->getEyeTransform(&eye);
   EXPECT_NEAR(eye.getPosition().z, 4.2f, 1e-4f);
}

TEST_F(PlayerViewTest, CameraDistancesScaleWithTheBody)
{
   PlayerProbe* player = makePlayer(makeData(true,
                                             [](PlayerData& d)
                                             {
                                                d.cameraMinDist = 0.5f;
                                                d.cameraMaxDist = 4.0f;
                                             }));
   player->setScale(Point3F(1, 2, 1));
   F32 min = 0, max = 0;
   Point3F offset(1, 1, 1);
   MatrixF rot;
   player->getCameraParameters(&min, &max, &offset, &rot);
   EXPECT_FLOAT_EQ(min, 1.0f);
   EXPECT_FLOAT_EQ(max, 8.0f);
   EXPECT_EQ(offset, Point3F(0, 0, 0));
   EXPECT_EQ(rot.getColumn(0), Point3F(1, 0, 0));
   EXPECT_EQ(rot.getColumn(1), Point3F(0, 1, 0));
}

TEST_F(PlayerViewTest, AGunAgainstAWallIsPulledBackAndFiresFromTheWall)
{
   PlayerProbe* player = makePlayer(makeData());
   ASSERT_NO_FATAL_FAILURE(mountGun(player));
   MatrixF image, muzzle;
   player->getImageTransform(0, &image);
   player->getMuzzleTransform(0, &muzzle);
   const F32 from = image.getPosition().y, to = muzzle.getPosition().y;
   ASSERT_GT(to - from, 1.0f); // the barrel points ahead
   player->prepClassRenderData();
   EXPECT_EQ(player->getWeaponBackFraction(), 0.0f);

   // A wall across the barrel halfway along it.
   const F32 wall = (from + to) * 0.5f;
   makeBlock(Point3F(-3, wall, 0), Point3F(3, wall + 1, 3));
   player->prepClassRenderData();
   EXPECT_NEAR(player->getWeaponBackFraction(), 0.5f, 0.01f);
   player->getMuzzleTransform(0, &muzzle);
   EXPECT_NEAR(muzzle.getPosition().y, wall, 0.01f);
}

TEST_F(PlayerViewTest, DismountNeedsAClearWayAndRoom)
{
   makeBlock(Point3F(10, -3, 0), Point3F(12, 3, 3));
   PlayerProbe* player = makePlayer(makeData());
   MatrixF from(true), to(true);
   const struct
   {
      Point3F target;
      bool free;
   } cases[] = {
      { Point3F(5, 0, 0), true },     { Point3F(11, 0, 0), false }, // inside the block
      { Point3F(14, 0, 0), false },                                 // beyond it: the way is blocked
      { Point3F(9.8f, 0, 0), false },                               // the way is clear but the body does not fit
      { Point3F(5, 5, 0), true },
   };
   for (const auto& c : cases)
   {
      to.setPosition(c.target);
      EXPECT_EQ(player->checkDismountPosition(from, to), c.free) << c.target.x << " " << c.target.y;
   }
   // Script positions stand as given: a way from beyond the float range crosses nothing, and the body
   // fits at 14 beyond the block.
   EXPECT_STREQ(Con::evaluatef("return %u.checkDismountPoint(\"1e39 0 0\", \"14 0 0\");", player->getId()), "1");
   EXPECT_STREQ(Con::evaluatef("return %u.checkDismountPoint(\"0 0 0\", \"14 0 0\");", player->getId()), "0");
}

TEST_F(PlayerViewTest, CloakAlphaKeepsAGlimmer)
{
   EXPECT_NEAR(Player::cloakAlpha(1.0f), 0.04f, 1e-6f);
   EXPECT_NEAR(Player::cloakAlpha(0.01f), 0.9904f, 1e-6f);
   EXPECT_EQ(Player::cloakAlpha(0.0f), 1.0f);
}
