// The tree view: building and querying script items, inspector items over real groups, selection, keys, drag and drop.
#include "gui/guiTestSupport.h"

#include "gui/controls/guiTreeViewCtrl.h"
#include "gui/controls/guiTreeTestSupport.h"
#include "support/printedLines.h"

namespace
{
   const char* const TreeScreen = R"(
      new GuiControlProfile(GuiTreeViewProfile) { modal = true; canKeyFocus = true; bitmap = "treeArt";
         fontType = "DejaVu Sans"; fontSize = 14; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiScrollCtrl(TreeScroll) { extent = "300 400"; hScrollBar = "alwaysOff"; vScrollBar = "alwaysOn";
            new GuiTreeViewCtrl(Tree) { itemHeight = 20; destroyTreeOnSleep = false; };
         };
      };
      $treeLog = "";
      function Tree::onSelect(%this, %id) { $treeLog = $treeLog @ "select" @ %id @ " "; }
      function Tree::onAddSelection(%this, %id) { $treeLog = $treeLog @ "add" @ %id @ " "; }
      function Tree::onRemoveSelection(%this, %id) { $treeLog = $treeLog @ "remove" @ %id @ " "; }
      Canvas.setContent(Screen);
   )";
}

class GuiTreeViewTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      ASSERT_TRUE(GuiTreeArt::make("treeArt.png"));
      eval(TreeScreen);
      tree = find<GuiTreeViewCtrl>("Tree");
      ASSERT_NE(tree, nullptr);
      ASSERT_TRUE(tree->isAwake());
   }
   std::string log()
   {
      const std::string text = eval("return $treeLog;");
      eval("$treeLog = \"\";");
      return text;
   }
   /// Canvas point over a visible row's text (or its button).
   Point2I rowPoint(S32 row, bool onButton = false)
   {
      GuiTreeViewCtrl::TreeItem* item = tree->getVisibleItem(row);
      const S32 x = item->tabLevel * 16 + (onButton ? 8 : 16 + 10);
      return tree->localToGlobalCoord(Point2I(x, row * 20 + 10));
   }
   void clickRow(S32 row, U8 modifier = 0, bool onButton = false)
   {
      const Point2I p = rowPoint(row, onButton);
      moveMouse(p.x, p.y);
      InputEvent down = mouseButtonEvent(KEY_BUTTON0, InputActionMake);
      down.modifier = modifier;
      send(down);
      send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
      GuiTestClock::virtualMs += 1000;
   }
   GuiTreeViewCtrl* tree = nullptr;
};

TEST_F(GuiTreeViewTest, BuildsAndQueriesScriptItems)
{
   PrintedLines printed;
   EXPECT_EQ(eval("return Tree.insertItem(0, \"top\", \"t\");"), "1");
   EXPECT_EQ(eval("return Tree.insertItem(1, \"middle\", \"m\");"), "2");
   EXPECT_EQ(eval("return Tree.insertItem(2, \"item\", \"i\");"), "3");
   // Only the root shows until its children are expanded.
   EXPECT_EQ(tree->getSize().y, 1);
   EXPECT_EQ(eval("return Tree.getTextToRoot(3, \"/\");"), "top/middle/item");
   EXPECT_EQ(
      eval("return Tree.getChild(1) SPC Tree.getParent(3) SPC Tree.getNextSibling(2) SPC Tree.getFirstRootItem();"),
      "2 2 0 1");
   eval("Tree.expandItem(3);");
   EXPECT_EQ(tree->getSize().y, 1); // expansion shows after the next rebuild
   eval("Tree.buildVisibleTree(false);");
   EXPECT_EQ(tree->getSize().y, 3);
   // Under an expanded parent an insert rebuilds at once.
   eval("Tree.insertItem(1, \"second\", \"s\");");
   EXPECT_EQ(tree->getSize().y, 4);
   EXPECT_EQ(eval("return Tree.findItemByName(\"second\") SPC Tree.findItemByName(\"SECOND\");"), "4 0");

   EXPECT_EQ(eval("return Tree.getItemText(99);"), "");
   EXPECT_TRUE(printed.contains("GuiTreeViewCtrl::getItemText: invalid item id!"));
   EXPECT_EQ(eval("return Tree.insertItem(42, \"x\");"), "0");
   EXPECT_TRUE(printed.contains("GuiTreeViewCtrl::insertItem: invalid parent id!"));

   // Removing an item frees its id (and its children's) for the next inserts; removing the whole
   // tree starts at 1 again.
   eval("Tree.removeItem(2);");
   EXPECT_EQ(eval("return Tree.getItemCount();"), "2");
   EXPECT_EQ(eval("return Tree.insertItem(1, \"again\");"), "2");
   // "clear" only empties the tree: the grid keeps its size until the next rebuild.
   const Point2I gridSize = tree->getSize(), extent = tree->getExtent();
   ASSERT_GT(gridSize.y, 0);
   eval("Tree.clear();");
   EXPECT_EQ(tree->getSize(), gridSize);
   EXPECT_EQ(tree->getExtent(), extent);
   EXPECT_EQ(eval("return Tree.getItemCount();"), "0");
   EXPECT_EQ(eval("return Tree.insertItem(0, \"fresh\");"), "1");
   EXPECT_EQ(tree->getSize().y, 1);
   EXPECT_EQ(tree->getIcon("Sky"), 23);
   EXPECT_EQ(tree->getIcon("NoSuchClass"), 29);
   EXPECT_EQ(tree->getIcon(""), 29);
}

TEST_F(GuiTreeViewTest, InspectorItemsAndDeletion)
{
   eval(R"(
      new SimGroup(World) {
         new SimGroup(Buildings) { new ScriptObject(House); new ScriptObject(Barn); };
         new ScriptObject(Rock);
      };
      Tree.open(World);
   )");
   EXPECT_EQ(tree->getSize().y, 1);
   eval("Tree.expandItem(Tree.getFirstRootItem()); Tree.buildVisibleTree(false);");
   ASSERT_EQ(tree->getSize().y, 3);
   SimObject* buildings = Sim::findObject("Buildings");
   // An inspector item's expansion is its object's own flag, which the world editor reads too.
   EXPECT_TRUE(Sim::findObject("World")->isExpanded());
   EXPECT_FALSE(buildings->isExpanded());
   EXPECT_EQ(tree->getVisibleItem(1)->getDisplayText(), std::to_string(buildings->getId()) + ": SimGroup - Buildings");

   // Removing an inspector item deletes its registered object.
   const S32 rockItem = S32(std::stoi(eval("return Tree.findItemByObjectId(Rock.getId());")));
   EXPECT_EQ(eval("return Tree.removeItem(" + std::to_string(rockItem) + ");"), "1");
   EXPECT_EQ(eval("return isObject(Rock) @ isObject(World);"), "01");
   EXPECT_EQ(tree->getSize().y, 2);
   // Deleting the selection deletes the selected items' objects.
   tree->setItemSelected(S32(buildings->getId()), true);
   EXPECT_EQ(eval("return Tree.getSelectedObject();"), idOf(buildings));
   eval("Tree.deleteSelection();");
   EXPECT_EQ(eval("return isObject(Buildings) @ isObject(House) @ isObject(World);"), "001");

   // With no selected item, the objects whose ids stand in the selection are deleted.
   eval("new ScriptObject(Stray); new ScriptObject(Other); Tree.addSelection(Stray.getId());");
   EXPECT_EQ(eval("return Tree.getSelectedItemsCount();"), "0");
   eval("Tree.deleteSelection();");
   EXPECT_EQ(eval("return isObject(Stray) @ isObject(Other);"), "01");
   eval("Other.delete();");

   // "clear" empties the tree and deletes no object.
   eval("Tree.clear();");
   EXPECT_EQ(eval("return Tree.getItemCount() SPC isObject(World);"), "0 1");
}

// Each chosen item is removed with its object in turn: a script that deletes the tree while the
// second is deselected leaves the first one's object deleted and the second's alive.
TEST_F(GuiTreeViewTest, ASelectionDeletedAsAScriptDeletesTheTreeStillDeletesTheObjectsOfItemsRemoved)
{
   eval(R"(
      new SimGroup(World) { new ScriptObject(Rock); new ScriptObject(Barn); new ScriptObject(Stone); };
      Tree.open(World);
      Tree.expandItem(Tree.getFirstRootItem());
      Tree.buildVisibleTree(false);
      Tree.selectItem(Tree.findItemByObjectId(Rock.getId()));
      Tree.selectItem(Tree.findItemByObjectId(Barn.getId()));
      function Tree::onUnSelect(%this, %id) { $unselected++; if ($unselected == 2) %this.delete(); }
   )");
   ASSERT_EQ(eval("return Tree.getSelectedItemsCount();"), "2");
   // The newest selection comes first: Barn's item is removed, then Rock's deselection deletes the tree.
   eval("$unselected = 0; Tree.deleteSelection();");
   tree = nullptr;
   EXPECT_EQ(eval("return $unselected;"), "2");
   EXPECT_EQ(eval("return isObject(Tree) @ isObject(Barn) @ isObject(Rock) @ isObject(Stone);"), "0011");
}

TEST_F(GuiTreeViewTest, ClicksAndMultipleSelection)
{
   eval("for ($i = 0; $i < 4; $i++) Tree.insertItem(0, \"item\" @ $i, $i);");
   log();
   clickRow(1);
   EXPECT_EQ(log(), "add2 select2 ");
   clickRow(3, ModLeftShift);
   EXPECT_EQ(log(), "add3 add4 ");
   EXPECT_EQ(eval("return Tree.getSelectedItemsCount();"), "3");
   // A plain click on a selected item keeps the selection.
   clickRow(2);
   EXPECT_EQ(eval("return Tree.getSelectedItemsCount();"), "3");
   clickRow(2, ModLeftCtrl);
   EXPECT_EQ(log(), "remove3 ");
   // A plain click elsewhere replaces it.
   clickRow(0);
   EXPECT_EQ(eval("return Tree.getSelectedItemsCount() SPC Tree.getSelectedItem();"), "1 1");

   // Without multiple selections, adding a second deselects the first.
   eval("Tree.multipleSelections = false; Tree.addSelection(3);");
   EXPECT_EQ(eval("return Tree.getSelectedItemList();"), "3 ");

   // The list is one 1024-byte result, most recent first: 300 ids of five characters fill 204
   // entries, and the next one that does not fit stops it with an error.
   eval("Tree.multipleSelections = true; Tree.clearSelection();"
        "for ($i = 1000; $i < 1300; $i++) Tree.addSelection($i);");
   PrintedLines printed;
   const std::string list = eval("return Tree.getSelectedItemList();");
   EXPECT_EQ(list.size(), 204u * 5);
   EXPECT_EQ(list.substr(0, 10), "1299 1298 ");
   EXPECT_EQ(list.substr(list.size() - 5), "1096 ");
   EXPECT_TRUE(printed.contains("GuiTreeViewCtrl::getSelectedItemList - Not enough room to return our object list"));

   // A leaf that "onSelect" removes is still inspected and recorded as the selected item.
   eval(R"(
      new GuiTreeViewCtrl(LeafTree) { profile = GuiTreeViewProfile; itemHeight = 20; destroyTreeOnSleep = false; };
      Screen.add(LeafTree);
      function LeafTree::onSelect(%this, %id) { $treeLog = $treeLog @ "select" @ %id @ " "; %this.removeItem(%id); }
      function LeafTree::onInspect(%this, %id) { $treeLog = $treeLog @ "inspect" @ %id @ " "; }
      LeafTree.insertItem(0, "keep");
      $treeLog = "";
   )");
   EXPECT_EQ(eval("return LeafTree.selectItem(LeafTree.insertItem(0, \"gone\"));"), "1");
   EXPECT_EQ(log(), "select2 inspect2 ");
   EXPECT_EQ(eval("return LeafTree.getSelectedItem() SPC LeafTree.getItemCount();"), "2 1");
}

TEST_F(GuiTreeViewTest, MovingDownReordersTheSetAndMovingUpDoesNot)
{
   eval(R"(
      new SimGroup(Shelf) { new ScriptObject(Apple); new ScriptObject(Bread); new ScriptObject(Cheese); };
      Tree.open(Shelf, true);
      Tree.expandItem(Tree.getFirstRootItem());
      Tree.buildVisibleTree(false);
      Shelf.bringToFront(Cheese);
   )");
   ASSERT_EQ(tree->getSize().y, 4); // Shelf, Apple, Bread, Cheese; the set holds Cheese, Apple, Bread
   eval("Tree.moveItemDown(Tree.findItemByObjectId(Apple.getId()));");
   // The rows read Bread, Apple, Cheese; in the set Bread goes just before Apple.
   EXPECT_EQ(eval("return Shelf.getObject(0).getName() SPC Shelf.getObject(1).getName() SPC "
                  "Shelf.getObject(2).getName();"),
             "Cheese Bread Apple");

   // Up swaps the item with the one before it among the rows only: Bread, Cheese, Apple.
   eval("Tree.moveItemUp(Tree.findItemByObjectId(Cheese.getId()));");
   std::string rows;
   for (S32 row = 1; row < tree->getSize().y; row++)
      rows += std::string(tree->getVisibleItem(row)->object->getName()) + " ";
   EXPECT_EQ(rows, "Bread Cheese Apple ");
   EXPECT_EQ(eval("return Shelf.getObject(0).getName() SPC Shelf.getObject(1).getName() SPC "
                  "Shelf.getObject(2).getName();"),
             "Cheese Bread Apple");
}

TEST_F(GuiTreeViewTest, KeysNavigateAndExpand)
{
   eval(R"(
      $a = Tree.insertItem(0, "a");
      $b = Tree.insertItem($a, "b");
      Tree.insertItem($b, "c");
      Tree.insertItem(0, "d");
      Tree.buildVisibleTree(false);
      Tree.selectItem(1);
   )");
   tree->setFirstResponder();
   typeKey(KEY_RIGHT); // expands a
   EXPECT_EQ(tree->getSize().y, 3);
   typeKey(KEY_DOWN); // to b
   EXPECT_EQ(tree->getSelectedItem(), 2);
   typeKey(KEY_RIGHT);
   typeKey(KEY_DOWN); // to c
   EXPECT_EQ(tree->getSelectedItem(), 3);
   typeKey(KEY_DOWN); // past the end of a's subtree to d
   EXPECT_EQ(tree->getSelectedItem(), 4);
   typeKey(KEY_UP); // back to the last visible item of a's subtree
   EXPECT_EQ(tree->getSelectedItem(), 3);
   typeKey(KEY_LEFT); // to the parent
   EXPECT_EQ(tree->getSelectedItem(), 2);
   typeKey(KEY_LEFT); // collapse b
   EXPECT_EQ(tree->getSize().y, 3);
   // Alt-arrows change nothing on a tree that is not editable.
   typeKey(KEY_UP, ModLeftAlt);
   EXPECT_EQ(eval("return Tree.getParent(2);"), "1");

   // Without a scroll parent, expanding by key or button leaves the rows to the next rebuild.
   eval(R"(
      new GuiTreeViewCtrl(BareTree) { profile = GuiTreeViewProfile; itemHeight = 20; destroyTreeOnSleep = false;
         position = "400 0"; extent = "200 100"; };
      Screen.add(BareTree);
      $p = BareTree.insertItem(0, "p");
      BareTree.insertItem($p, "q");
      BareTree.selectItem($p);
   )");
   auto* bare = find<GuiTreeViewCtrl>("BareTree");
   ASSERT_EQ(bare->getSize().y, 1);
   bare->setFirstResponder();
   typeKey(KEY_RIGHT);
   EXPECT_TRUE(bare->getItem(1)->isExpanded());
   EXPECT_EQ(bare->getSize().y, 1);
   bare->buildVisibleTree(false);
   EXPECT_EQ(bare->getSize().y, 2);
   typeKey(KEY_LEFT);
   EXPECT_FALSE(bare->getItem(1)->isExpanded());
   EXPECT_EQ(bare->getSize().y, 2);
   bare->buildVisibleTree(false);
   ASSERT_EQ(bare->getSize().y, 1);
   const Point2I button = bare->localToGlobalCoord(Point2I(8, 10));
   click(button.x, button.y);
   EXPECT_TRUE(bare->getItem(1)->isExpanded());
   EXPECT_EQ(bare->getSize().y, 1);
}

TEST_F(GuiTreeViewTest, DragAndDropMovesObjectsBetweenGroups)
{
   eval(R"(
      new SimGroup(Level) {
         new SimGroup(GroupA) { new ScriptObject(One); new ScriptObject(Two); };
         new SimGroup(GroupB) { new ScriptObject(Three); };
      };
      Tree.open(Level, true);
   )");
   // Expand everything through the rows.
   for (int pass = 0; pass < 3; pass++)
   {
      for (S32 row = 0; row < tree->getSize().y; row++)
         tree->setItemExpanded(tree->getVisibleItem(row)->id, true);
      tree->buildVisibleTree(false);
   }
   ASSERT_EQ(tree->getSize().y, 6); // Level, A, One, Two, B, Three
   auto rowOf = [&](const char* name)
   {
      return tree->getVisibleRow(
         tree->getItem(std::stoi(eval(std::string("return Tree.findItemByObjectId(") + name + ".getId());"))));
   };
   // Selects the object's row, then drags it to a point.
   auto drag = [&](const char* name, Point2I to)
   {
      clickRow(rowOf(name));
      const Point2I from = rowPoint(rowOf(name));
      moveMouse(from.x, from.y);
      send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
      moveMouse(to.x, to.y);
      send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   };
   // Onto GroupB's row centre: the item becomes its first child, in the set too.
   drag("Two", rowPoint(rowOf("GroupB")));
   EXPECT_EQ(eval("return Two.getGroup().getId() == GroupB.getId();"), "1");
   EXPECT_EQ(eval("return GroupA.getCount() SPC GroupB.getCount();"), "1 2");
   EXPECT_EQ(eval("return GroupB.getObject(0).getName();"), "Two");

   // Dropping a group onto its own descendant does nothing.
   drag("GroupB", rowPoint(rowOf("Three")));
   EXPECT_EQ(eval("return GroupB.getGroup().getId() == Level.getId();"), "1");

   // Dropped on the lower part of the last child's row, the item lands after that child's parent.
   drag("One", rowPoint(rowOf("Three")) + Point2I(0, 8));
   EXPECT_EQ(eval("return One.getGroup().getId() == Level.getId();"), "1");
   EXPECT_EQ(eval("return Level.getObject(2).getId() == One.getId();"), "1");
   EXPECT_EQ(eval("return GroupA.getCount() SPC GroupB.getCount();"), "0 2");

   // Every press makes row 0 the last drop's row: a drop onto the first row is ignored.
   ASSERT_EQ(rowOf("Level"), 0);
   drag("Three", rowPoint(0));
   EXPECT_EQ(eval("return Three.getGroup().getId() == GroupB.getId();"), "1");
   EXPECT_EQ(eval("return Level.getCount() SPC GroupB.getCount();"), "3 2");

   // Of two selected items, the first moved lands alone in an empty group: the other stays.
   eval(R"(
      new SimGroup(Yard) {
         new SimGroup(Shed) { new ScriptObject(Rake); new ScriptObject(Hoe); };
         new SimGroup(Barrow);
      };
      Tree.open(Yard, true);
   )");
   for (int pass = 0; pass < 2; pass++)
   {
      for (S32 row = 0; row < tree->getSize().y; row++)
         tree->setItemExpanded(tree->getVisibleItem(row)->id, true);
      tree->buildVisibleTree(false);
   }
   ASSERT_EQ(tree->getSize().y, 5); // Yard, Shed, Rake, Hoe, Barrow
   clickRow(rowOf("Rake"));
   clickRow(rowOf("Hoe"), ModLeftCtrl); // the selection: Hoe, then Rake
   ASSERT_EQ(eval("return Tree.getSelectedItemsCount();"), "2");
   drag("Rake", rowPoint(rowOf("Barrow")));
   EXPECT_EQ(eval("return Hoe.getGroup().getId() == Barrow.getId();"), "1");
   EXPECT_EQ(eval("return Rake.getGroup().getId() == Shed.getId();"), "1");
   EXPECT_EQ(eval("return Shed.getCount() SPC Barrow.getCount();"), "1 1");
}

TEST_F(GuiTreeViewTest, LockSelectionMarksTheSelectedItemsObjects)
{
   eval(R"(
      new SimGroup(Camp) { new ScriptObject(Tent); new ScriptObject(Fire); new ScriptObject(Cart); };
      new ScriptObject(Stray);
      Tree.open(Camp);
      Tree.expandItem(Tree.getFirstRootItem());
      Tree.buildVisibleTree(false);
   )");
   ASSERT_EQ(tree->getSize().y, 4); // Camp, Tent, Fire, Cart
   clickRow(1);
   clickRow(3, ModLeftCtrl);
   // An id with no item waits in the selection; it is no selected item, so it is not locked.
   eval("Tree.addSelection(Stray.getId());");
   ASSERT_EQ(eval("return Tree.getSelectedItemsCount();"), "2");
   auto locks = [&]
   {
      return eval("return Camp.locked @ \"|\" @ Tent.locked @ \"|\" @ Fire.locked @ \"|\" @ Cart.locked @ \"|\" @ "
                  "Stray.locked;");
   };

   eval("Tree.lockSelection();"); // locks by default
   EXPECT_EQ(locks(), "|true||true|");
   EXPECT_TRUE(Sim::findObject("Tent")->isLocked());
   eval("Tree.lockSelection(false);");
   EXPECT_EQ(locks(), "|false||false|");
   EXPECT_FALSE(Sim::findObject("Cart")->isLocked());
   eval("Tree.lockSelection(1);");
   EXPECT_EQ(locks(), "|true||true|");
   // Locking changes neither the selection nor the rows.
   EXPECT_EQ(eval("return Tree.getSelectedItemsCount();"), "2");
   EXPECT_EQ(tree->getSize().y, 4);

   // Script items have no object to lock.
   eval("Tree.clear(); Tree.insertItem(0, \"plain\", \"p\"); Tree.buildVisibleTree(false); Tree.selectItem(1);"
        "Tree.lockSelection();");
   EXPECT_EQ(eval("return Tree.getSelectedItemsCount();"), "1");
}

//--- scripts that delete or empty the tree from its own callbacks -------------------------------------

namespace
{
   /// Every callback of the tree (and the removal of an inspected object, and the AltCommand) goes to
   /// treeHazard, which once does $hazardAction when $hazardCallback names it.
   const char* const HazardScript = R"(
      function treeHazard(%tree, %callback)
      {
         $hazardFired[%callback] = 1;
         if (%callback !$= $hazardCallback || $hazardDone)
            return;
         $hazardDone = 1;
         if ($hazardAction $= "delete")
            %tree.delete();
         else if ($hazardAction $= "clear")
            %tree.clear();
         else
            %tree.open(Elsewhere);
      }
      function CallbackTree::onAddSelection(%this, %id) { treeHazard(%this, "onAddSelection"); }
      function CallbackTree::onRemoveSelection(%this, %id) { treeHazard(%this, "onRemoveSelection"); }
      function CallbackTree::onSelect(%this, %id) { treeHazard(%this, "onSelect"); }
      function CallbackTree::onInspect(%this, %id) { treeHazard(%this, "onInspect"); return true; }
      function CallbackTree::onUnSelect(%this, %id) { treeHazard(%this, "onUnSelect"); }
      function CallbackTree::onClearSelection(%this) { treeHazard(%this, "onClearSelection"); }
      function CallbackTree::onDeleteSelection(%this) { treeHazard(%this, "onDeleteSelection"); }
      function CallbackTree::onObjectDeleteCompleted(%this) { treeHazard(%this, "onObjectDeleteCompleted"); }
      function CallbackTree::onInstantGroupSelected(%this, %id) { treeHazard(%this, "onInstantGroupSelected"); }
      function CallbackTree::onKeyDown(%this, %modifier, %key) { treeHazard(%this, "onKeyDown"); }
      function CallbackTree::onRightMouseDown(%this, %id, %point, %object) { treeHazard(%this, "onRightMouseDown"); }
      function CallbackTree::onWake(%this) { treeHazard(%this, "onWake"); }
      function CallbackTree::onSleep(%this) { treeHazard(%this, "onSleep"); }
      function CallbackTree::onDefineIcons(%this) { treeHazard(%this, "onDefineIcons"); return false; }
      function HazardThing::onRemove(%this) { if (isObject(CallbackTree)) treeHazard(CallbackTree, "onRemove"); }
      function Knob::onSleep(%this) { if (isObject(CallbackTree)) treeHazard(CallbackTree, "knobSleep"); }
      function Knob::onWake(%this) { if (isObject(CallbackTree)) treeHazard(CallbackTree, "knobWake"); }
   )";

   /// An awake board of controls inspected by the tree, Knob selected: a control moved between awake
   /// controls sleeps and wakes.
   const char* const HazardBoard = R"(
      $hazardCallback = "";
      if (isObject(CallbackTree)) CallbackTree.delete();
      if (isObject(Board)) Board.delete();
      new GuiControl(Board) { position = "400 10"; extent = "200 200";
         new GuiControl(Left) { extent = "50 50"; new GuiControl(Knob) { extent = "10 10"; }; };
         new GuiControl(Right) { position = "100 0"; extent = "50 50"; };
      };
      Screen.add(Board);
      new GuiTreeViewCtrl(CallbackTree) { profile = GuiTreeViewProfile; itemHeight = 20; destroyTreeOnSleep = false; };
      TreeScroll.add(CallbackTree);
      CallbackTree.open(Board, true);
      CallbackTree.expandItem(CallbackTree.getFirstRootItem());
      CallbackTree.buildVisibleTree(false);
      CallbackTree.expandItem(CallbackTree.findItemByObjectId(Left.getId()));
      CallbackTree.buildVisibleTree(false);
      CallbackTree.selectItem(CallbackTree.findItemByObjectId(Knob.getId()));
   )";

   /// The world inspected, and a tree in the scroll of the test screen with its items expanded and
   /// Rock, Tent and the script item Note selected.
   const char* const HazardWorld = R"(
      $hazardCallback = "";
      if (isObject(CallbackTree)) CallbackTree.delete();
      for ($i = 0; $i < 10; $i++)
      {
         $name = getWord("World Elsewhere OtherScreen Camp Tent Fire Rock Stone Pebble Loose", $i);
         while (isObject($name))
            $name.delete();
      }
      new SimGroup(World) {
         new SimGroup(Camp) { new ScriptObject(Tent) { class = HazardThing; };
            new ScriptObject(Fire) { class = HazardThing; }; };
         new ScriptObject(Rock) { class = HazardThing; };
         new ScriptObject(Stone) { class = HazardThing; };
      };
      new SimGroup(Elsewhere) { new ScriptObject(Pebble) { class = HazardThing; }; };
      new ScriptObject(Loose) { class = HazardThing; };
      new GuiControl(OtherScreen) { extent = "640 480"; };
      new GuiTreeViewCtrl(CallbackTree) { profile = GuiTreeViewProfile; itemHeight = 20;
         destroyTreeOnSleep = false; altCommand = "treeHazard(CallbackTree, \"altCommand\");"; };
      TreeScroll.add(CallbackTree);
      CallbackTree.open(World, true);
      $root = CallbackTree.getFirstRootItem();
      CallbackTree.expandItem($root);
      CallbackTree.buildVisibleTree(false);
      $camp = CallbackTree.findItemByObjectId(Camp.getId());
      CallbackTree.expandItem($camp);
      $note = CallbackTree.insertItem($root, "note", "v");
      $memo = CallbackTree.insertItem($root, "memo", "w");
      CallbackTree.buildVisibleTree(false);
      $rock = CallbackTree.findItemByObjectId(Rock.getId());
      $tent = CallbackTree.findItemByObjectId(Tent.getId());
      $stone = CallbackTree.findItemByObjectId(Stone.getId());
      CallbackTree.selectItem($rock);
      CallbackTree.selectItem($tent);
      CallbackTree.selectItem($note);
   )";

   enum class Drive
   {
      Script, ///< the script alone
      Click,  ///< a left click on the row of `object` with `modifier` (twice for a double click)
      DoubleClick,
      ButtonClick, ///< on the expand button of the row of `object`
      RightClick,
      Drag, ///< a press on Rock's row, moved onto the row of `object`, released
      Key,  ///< `key` with `modifier`, the tree first responder
   };

   struct HazardMethod
   {
      const char* name;
      Drive drive;
      /// Run before the callback is armed (the selection or fields the method needs); then, for
      /// Drive::Script, the method itself after it is armed.
      const char* prepare;
      const char* script = "";
      const char* object = "Stone";
      U16 key = 0;
      U8 modifier = 0;
   };

   const HazardMethod HazardMethods[] = {
      { "selectItem", Drive::Script, "", "CallbackTree.selectItem($stone);" },
      { "selectItemFalse", Drive::Script, "", "CallbackTree.selectItem($rock, false);" },
      { "addSelection", Drive::Script, "", "CallbackTree.addSelection($stone);" },
      { "addSelectionSingle", Drive::Script, "CallbackTree.multipleSelections = false;",
        "CallbackTree.addSelection($stone);" },
      { "addSelectionByObject", Drive::Script, "", "CallbackTree.addSelection(Stone.getId());" },
      { "addSelectionNoItemSingle", Drive::Script, "CallbackTree.multipleSelections = false;",
        "CallbackTree.addSelection(Pebble.getId());" },
      { "removeSelection", Drive::Script, "", "CallbackTree.removeSelection($rock);" },
      { "addChildSelectionByValue", Drive::Script, "CallbackTree.multipleSelections = false;",
        "CallbackTree.addChildSelectionByValue($root, \"W\");" },
      { "removeChildSelectionByValue", Drive::Script, "", "CallbackTree.removeChildSelectionByValue($root, \"v\");" },
      { "clearSelection", Drive::Script, "", "CallbackTree.clearSelection();" },
      { "deleteSelection", Drive::Script, "", "CallbackTree.deleteSelection();" },
      { "deleteSelectionOfIds", Drive::Script,
        "CallbackTree.clearSelection(); CallbackTree.addSelection(Loose.getId());", "CallbackTree.deleteSelection();" },
      { "open", Drive::Script, "", "CallbackTree.open(Elsewhere);" },
      { "removeItem", Drive::Script, "", "CallbackTree.removeItem($camp);" },
      { "removeAllChildren", Drive::Script, "", "CallbackTree.removeAllChildren($camp);" },
      { "sleepAndWake", Drive::Script, "CallbackTree.destroyTreeOnSleep = true;",
        "Canvas.setContent(OtherScreen); Canvas.setContent(Screen);" },
      { "click", Drive::Click, "" },
      { "clickSelected", Drive::Click, "", "", "Rock" },
      { "ctrlClick", Drive::Click, "", "", "Stone", 0, ModLeftCtrl },
      { "ctrlClickSelected", Drive::Click, "", "", "Rock", 0, ModLeftCtrl },
      { "shiftClick", Drive::Click, "", "", "Stone", 0, ModLeftShift },
      { "altClick", Drive::Click, "", "", "Camp", 0, ModLeftAlt },
      { "doubleClick", Drive::DoubleClick, "" },
      { "buttonClick", Drive::ButtonClick, "", "", "Camp" },
      { "fullRowClick", Drive::Click, "CallbackTree.fullRowSelect = true;", "", "Camp" },
      { "rightClick", Drive::RightClick, "" },
      { "dragOnto", Drive::Drag, "", "", "Camp" },
      { "keyDelete", Drive::Key, "", "", "", KEY_DELETE },
      { "keyReturn", Drive::Key, "", "", "", KEY_RETURN },
      { "keyOther", Drive::Key, "", "", "", KEY_A },
      { "keyDown", Drive::Key, "CallbackTree.clearSelection(); CallbackTree.selectItem($rock);", "", "", KEY_DOWN },
      { "keyLeft", Drive::Key, "CallbackTree.clearSelection(); CallbackTree.selectItem($tent);", "", "", KEY_LEFT },
      { "keyHome", Drive::Key, "CallbackTree.clearSelection(); CallbackTree.selectItem($rock);", "", "", KEY_HOME },
      { "altKeyLeft", Drive::Key, "CallbackTree.clearSelection(); CallbackTree.selectItem($tent);", "", "", KEY_LEFT,
        ModLeftAlt },
      { "altKeyRight", Drive::Key, "CallbackTree.clearSelection(); CallbackTree.selectItem($rock);", "", "", KEY_RIGHT,
        ModLeftAlt },
   };

   const char* const HazardCallbacks[] = {
      "onAddSelection",
      "onRemoveSelection",
      "onSelect",
      "onInspect",
      "onUnSelect",
      "onClearSelection",
      "onDeleteSelection",
      "onObjectDeleteCompleted",
      "onInstantGroupSelected",
      "onKeyDown",
      "onRightMouseDown",
      "onWake",
      "onSleep",
      "onDefineIcons",
      "altCommand",
      "onRemove",
   };
   const char* const HazardActions[] = { "delete", "clear", "reopen" };
}

class GuiTreeViewHazardTest : public GuiTreeViewTest
{
protected:
   void TearDown() override
   {
      eval("$hazardCallback = \"\";");
      GuiTreeViewTest::TearDown();
   }
   /// Canvas point over the text (or the button) of an item's row.
   Point2I rowPointOf(GuiTreeViewCtrl::TreeItem* item, bool onButton = false)
   {
      const S32 row = tree->getVisibleRow(item);
      EXPECT_GE(row, 0);
      const S32 x = item->tabLevel * 16 + (onButton ? 8 : 16 + 10);
      return tree->localToGlobalCoord(Point2I(x, row * 20 + 10));
   }
   Point2I objectRowPoint(const char* object, bool onButton = false)
   {
      const S32 id = std::stoi(eval(std::string("return CallbackTree.findItemByObjectId(") + object + ".getId());"));
      return rowPointOf(tree->getItem(id), onButton);
   }
   void press(Point2I at, U8 modifier, U16 button = KEY_BUTTON0)
   {
      moveMouse(at.x, at.y);
      InputEvent down = mouseButtonEvent(button, InputActionMake);
      down.modifier = modifier;
      send(down);
      send(mouseButtonEvent(button, InputActionBreak));
   }
   void drive(const HazardMethod& method)
   {
      GuiTestClock::virtualMs += 1000; // no double click with the last test's press
      switch (method.drive)
      {
         case Drive::Script:
            eval(method.script);
            break;
         case Drive::Click:
            press(objectRowPoint(method.object), method.modifier);
            break;
         case Drive::DoubleClick:
         {
            const Point2I at = objectRowPoint(method.object);
            press(at, 0);
            if (find<GuiTreeViewCtrl>("CallbackTree"))
               press(at, 0);
            break;
         }
         case Drive::ButtonClick:
            press(objectRowPoint(method.object, true), 0);
            break;
         case Drive::RightClick:
            press(objectRowPoint(method.object), 0, KEY_BUTTON1);
            break;
         case Drive::Drag:
         {
            const Point2I from = rowPointOf(tree->getSelectedItems()[0]), to = objectRowPoint(method.object);
            moveMouse(from.x, from.y);
            send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
            moveMouse(to.x, to.y);
            send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
            break;
         }
         case Drive::Key:
            tree->setFirstResponder();
            typeKey(method.key, method.modifier);
            break;
      }
   }
};

// Each method runs with each callback deleting the tree, emptying it, or opening another set in it:
// nothing touches a freed tree or item (the sanitizer build), and a tree left behind is whole and usable.
TEST_F(GuiTreeViewHazardTest, EveryMethodOutlivesEveryCallbackDeletingOrEmptyingTheTree)
{
   eval("Tree.delete();");
   tree = nullptr;
   eval(HazardScript);
   for (const HazardMethod& method : HazardMethods)
      for (const char* callback : HazardCallbacks)
         for (const char* action : HazardActions)
         {
            SCOPED_TRACE(std::string(method.name) + " / " + callback + " / " + action);
            eval(HazardWorld);
            tree = find<GuiTreeViewCtrl>("CallbackTree");
            ASSERT_NE(tree, nullptr);
            ASSERT_EQ(eval("return CallbackTree.getSelectedItemsCount();"), "3");
            eval(method.prepare);
            eval(std::string("$hazardDone = 0; $hazardAction = \"") + action + "\"; $hazardCallback = \"" + callback +
                 "\";");
            drive(method);
            eval("$hazardCallback = \"\";");
            tree = find<GuiTreeViewCtrl>("CallbackTree");
            const bool acted = eval("return $hazardDone;") == "1";
            if (acted && std::string(action) == "delete")
            {
               EXPECT_EQ(tree, nullptr);
               continue;
            }
            ASSERT_NE(tree, nullptr);
            // Only chosen objects go: Pebble, in the set the script opens in the tree, is never chosen.
            EXPECT_EQ(eval("return isObject(Pebble);"), "1");
            // Whatever is listed is a live item of the tree.
            for (GuiTreeViewCtrl::TreeItem* item : tree->getSelectedItems())
            {
               EXPECT_EQ(tree->getItem(item->id), item);
               EXPECT_TRUE(item->isSelected());
            }
            eval("CallbackTree.buildVisibleTree(false);");
            for (S32 row = 0; row < tree->getSize().y; row++)
               EXPECT_EQ(tree->getItem(tree->getVisibleItem(row)->id), tree->getVisibleItem(row));
            const std::string added = eval("return CallbackTree.insertItem(0, \"after\", \"a\");");
            EXPECT_EQ(eval("return CallbackTree.getItemText(" + added + ");"), "after");
            eval("CallbackTree.clearSelection(); CallbackTree.selectItem(" + added + ");");
            EXPECT_EQ(eval("return CallbackTree.getSelectedItem();"), added);
         }
   // Each callback ran in some method.
   for (const char* callback : HazardCallbacks)
      EXPECT_EQ(eval(std::string("return $hazardFired[\"") + callback + "\"];"), "1") << callback;
}

// A control that the tree moves between awake controls sleeps and wakes: its scripts too may delete or
// empty the tree while the tree moves it.
TEST_F(GuiTreeViewHazardTest, AControlMovedByTheTreeMayDeleteOrEmptyIt)
{
   eval("Tree.delete();");
   tree = nullptr;
   eval(HazardScript);
   // The script of each is the check that the control moved all the same.
   const HazardMethod moves[] = {
      { "dragOntoRight", Drive::Drag, "", "return Knob.getGroup() == Right.getId();", "Right" },
      { "altKeyLeft", Drive::Key, "", "return Knob.getGroup() == Board.getId();", "", KEY_LEFT, ModLeftAlt },
      { "altKeyRight", Drive::Key,
        "$left = CallbackTree.findItemByObjectId(Left.getId()); CallbackTree.moveItemDown($left);"
        "CallbackTree.clearSelection(); CallbackTree.selectItem($left);",
        "return Left.getGroup() == Right.getId();", "", KEY_RIGHT, ModLeftAlt },
   };
   for (const HazardMethod& method : moves)
      for (const char* callback : { "knobSleep", "knobWake" })
         for (const char* action : HazardActions)
         {
            SCOPED_TRACE(std::string(method.name) + " / " + callback + " / " + action);
            eval(HazardBoard);
            tree = find<GuiTreeViewCtrl>("CallbackTree");
            ASSERT_NE(tree, nullptr);
            eval(method.prepare);
            eval(std::string("$hazardDone = 0; $hazardAction = \"") + action + "\"; $hazardCallback = \"" + callback +
                 "\";");
            drive(method); // by mouse or keys: the script is not run
            eval("$hazardCallback = \"\";");
            EXPECT_EQ(eval("return $hazardDone;"), "1");
            EXPECT_EQ(eval("return isObject(CallbackTree);"), std::string(action) == "delete" ? "0" : "1");
            EXPECT_EQ(eval(method.script), "1");
            tree = find<GuiTreeViewCtrl>("CallbackTree");
            if (tree)
            {
               eval("CallbackTree.buildVisibleTree(false);");
               for (S32 row = 0; row < tree->getSize().y; row++)
                  EXPECT_EQ(tree->getItem(tree->getVisibleItem(row)->id), tree->getVisibleItem(row));
            }
         }
   eval("Board.delete();");
}

TEST_F(GuiTreeViewTest, WithoutAScrollParentADropAndAltRightLeaveTheRowsForTheNextRebuild)
{
   eval(R"(
      new GuiTreeViewCtrl(BareTree) { profile = GuiTreeViewProfile; itemHeight = 20; destroyTreeOnSleep = false;
         position = "400 0"; extent = "200 300"; };
      Screen.add(BareTree);
      new SimGroup(Yard) {
         new SimGroup(Shed) { new ScriptObject(Rake); };
         new SimGroup(Barrow);
      };
      BareTree.open(Yard, true);
   )");
   auto* bare = find<GuiTreeViewCtrl>("BareTree");
   for (int pass = 0; pass < 3; pass++)
   {
      for (S32 row = 0; row < bare->getSize().y; row++)
         bare->setItemExpanded(bare->getVisibleItem(row)->id, true);
      bare->buildVisibleTree(false);
   }
   ASSERT_EQ(bare->getSize().y, 4);
   auto name = [&](S32 row) { return std::string(bare->getVisibleItem(row)->object->getName()); };
   ASSERT_EQ(name(2), "Rake");
   ASSERT_EQ(name(3), "Barrow");
   auto pointOf = [&](S32 row)
   {
      GuiTreeViewCtrl::TreeItem* item = bare->getVisibleItem(row);
      return bare->localToGlobalCoord(Point2I(item->tabLevel * 16 + 26, row * 20 + 10));
   };
   // Select Rake by a click, then drag it onto Barrow's row centre.
   Point2I p = pointOf(2);
   moveMouse(p.x, p.y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   GuiTestClock::virtualMs += 1000;
   ASSERT_EQ(eval("return BareTree.getSelectedItemsCount();"), "1");
   moveMouse(p.x, p.y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   const Point2I to = pointOf(3);
   moveMouse(to.x, to.y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(eval("return Rake.getGroup().getId() == Barrow.getId();"), "1");
   // The target is scrolled into view, which rebuilds the rows; without a scroll parent nothing is
   // scrolled and the rows stay as they were.
   EXPECT_EQ(name(2), "Rake") << "rows rebuilt after the drop without a scroll parent";

   // Alt+Right: Barrow (after Shed) becomes Shed's last child and is scrolled into view, nothing more.
   bare->buildVisibleTree(false);
   eval("BareTree.clearSelection(); BareTree.selectItem(BareTree.findItemByObjectId(Barrow.getId()));");
   ASSERT_EQ(eval("return BareTree.getSelectedItemsCount();"), "1");
   GuiTreeViewCtrl::TreeItem* barrow = bare->getItem(std::stoi(eval("return BareTree.findItemByObjectId(Barrow.getId());")));
   bare->setFirstResponder();
   typeKey(KEY_RIGHT, ModLeftAlt);
   EXPECT_EQ(eval("return Barrow.getGroup().getId() == Shed.getId();"), "1");
   EXPECT_EQ(barrow->tabLevel, 1) << "rows rebuilt after Alt+Right without a scroll parent";
}

TEST_F(GuiTreeViewTest, ObjectsDeletedByIdKeepTheirRowsUntilTheNextRebuild)
{
   eval(R"(
      new GuiTreeViewCtrl(BareTree) { profile = GuiTreeViewProfile; itemHeight = 20; destroyTreeOnSleep = false;
         position = "400 0"; extent = "200 300"; };
      Screen.add(BareTree);
      new SimGroup(Yard) { new ScriptObject(Rake); new ScriptObject(Hoe); };
      BareTree.open(Yard, true);
   )");
   auto* bare = find<GuiTreeViewCtrl>("BareTree");
   bare->setItemExpanded(1, true);
   bare->buildVisibleTree(false);
   ASSERT_EQ(bare->getSize().y, 3);
   eval("new ScriptObject(Loose); BareTree.addSelection(Loose.getId());");
   ASSERT_EQ(eval("return BareTree.getSelectedItemsCount();"), "0");
   eval("Hoe.delete(); BareTree.deleteSelection();");
   EXPECT_EQ(eval("return isObject(Loose);"), "0");
   EXPECT_EQ(bare->getSize().y, 3) << "rows rebuilt by deleteSelection's id path";
}
