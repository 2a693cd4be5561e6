// The message vector: lines and tags from script, spectator messages in order, misuse errors and the text dump.
#include "gui/guiTestSupport.h"

#include <vector>

#include "gui/utility/messageVector.h"

namespace
{
   // Collects a spectator's messages as text. Its address is the key given at registration, and
   // unregistering names the spectator by that key alone, so a Seen must outlive its registration.
   struct Seen
   {
      std::vector<std::string> messages;
      // Static, so that it fits a plain function pointer; the key leads back to the Seen that
      // registered.
      static void record(void* key, MessageVector::MessageCode code, S32 argument)
      {
         // Indexed by the message code, so the order must match the codes, and a further code
         // needs a name here.
         static const char* const names[] = { "ins", "del", "gone" };
         static_cast<Seen*>(key)->messages.push_back(std::string(names[code]) + " " + std::to_string(argument));
      }
      std::string take()
      {
         std::string all;
         for (const std::string& message : messages)
            all += (all.empty() ? "" : ", ") + message;
         // Cleared on every read, so the next call returns only newer messages.
         messages.clear();
         return all;
      }
   };

   class MessageVectorTest : public GuiTest
   {
   protected:
      MessageVector* makeVector()
      {
         eval("new MessageVector(Chat);");
         return find<MessageVector>("Chat");
      }
   };
}

TEST_F(MessageVectorTest, LinesAndTagsFromScript)
{
   makeVector();
   // Gives a, b, c with the tags 0, 2, 2: a line pushed without a tag gets 0.
   eval("Chat.pushBackLine(\"b\", 2); Chat.pushFrontLine(\"a\"); Chat.pushBackLine(\"c\", 2);");
   EXPECT_EQ(eval("return Chat.getNumLines();"), "3");
   EXPECT_EQ(eval("return Chat.getLineText(0) @ Chat.getLineTag(0) @ Chat.getLineText(2);"), "a0c");
   EXPECT_EQ(eval("return Chat.getLineTextByTag(2);"), "b") << "the first line of several with the tag";
   EXPECT_EQ(eval("return Chat.getLineIndexByTag(2);"), "1");
   EXPECT_EQ(eval("return Chat.getLineIndexByTag(9);"), "-1");
   EXPECT_EQ(eval("return Chat.getLineTextByTag(9);"), "");

   // Insertion at the count appends; one further is refused; deletion likewise.
   EXPECT_EQ(eval("return Chat.insertLine(3, \"d\", 4);"), "1");
   // The vector holds four lines by now, so 4 would be the append position and 5 is the first one
   // refused.
   EXPECT_EQ(eval("return Chat.insertLine(5, \"x\");"), "0");
   EXPECT_EQ(eval("return Chat.insertLine(-1, \"x\");"), "0");
   EXPECT_EQ(eval("return Chat.getLineText(3);"), "d");
   EXPECT_EQ(eval("return Chat.deleteLine(4);"), "0");
   // The later lines move down by one, so "b" is at index 0 afterwards.
   EXPECT_EQ(eval("return Chat.deleteLine(0);"), "1");
   EXPECT_EQ(eval("return Chat.getLineText(0);"), "b");

   // Misuse prints an error and leaves the lines.
   EXPECT_EQ(eval("return Chat.getLineText(7);"), "");
   EXPECT_TRUE(errorPrinted("MessageVector::getLineText(con): out of bounds line"));
   // An untagged line also gives 0, so only the printed error tells the two cases apart.
   EXPECT_EQ(eval("return Chat.getLineTag(-2);"), "0");
   EXPECT_TRUE(errorPrinted("MessageVector::getLineTag(con): out of bounds line"));
   eval("Chat.clear();");
   EXPECT_EQ(eval("return Chat.popBackLine();"), "0");
   EXPECT_TRUE(errorPrinted("MessageVector::popBackLine(): underflow"));
   EXPECT_EQ(eval("return Chat.popFrontLine();"), "0");
   EXPECT_TRUE(errorPrinted("MessageVector::popFrontLine(): underflow"));
}

TEST_F(MessageVectorTest, SpectatorsSeeEveryChangeInOrder)
{
   MessageVector* chat = makeVector();
   for (const char* line : { "one", "two", "three" })
      chat->pushBackLine(line, 0);
   Seen first, second;
   chat->registerSpectator(Seen::record, &first);
   // The vector already held three lines; registering replays them as insertions, so a spectator
   // that starts empty catches up.
   EXPECT_EQ(first.take(), "ins 0, ins 1, ins 2");
   chat->registerSpectator(Seen::record, &first);
   EXPECT_EQ(first.take(), "") << "a second registration is ignored";
   chat->registerSpectator(Seen::record, &second);
   EXPECT_EQ(first.take(), "") << "the others are not told of a newcomer's replay";
   EXPECT_EQ(second.take(), "ins 0, ins 1, ins 2");

   chat->insertLine(1, "between", 5);
   chat->popFrontLine();
   EXPECT_EQ(first.take(), "ins 1, del 0");
   second.take();
   chat->clear();
   // Three lines are left after the insertion and the pop. They go from the back, so each reported
   // index is valid at its moment.
   EXPECT_EQ(first.take(), "del 2, del 1, del 0");
   second.take();

   chat->pushBackLine("x", 0);
   chat->pushBackLine("y", 0);
   first.take();
   chat->unregisterSpectator(&first);
   // Unregistering mirrors the replay: the spectator is told that the two remaining lines go,
   // though the vector keeps them for the other one.
   EXPECT_EQ(first.take(), "del 1, del 0");
   chat->unregisterSpectator(&first);
   EXPECT_TRUE(
      errorPrinted("MessageVector::unregisterSpectator: tried to unregister a spectator that isn't subscribed!"));

   second.take();
   chat->deleteObject();
   // Deleting the vector first reports its lines as deleted, then sends the final message, whose
   // argument is 0.
   EXPECT_EQ(second.take(), "del 1, del 0, gone 0");
}

TEST_F(MessageVectorTest, DumpWritesCountTagsAndEscapedText)
{
   makeVector();
   eval(R"(Chat.pushBackLine("plain", 3); Chat.pushBackLine("tab\there \"q\"", -1); Chat.pushBackLine("", 0);)");
   eval("Chat.dump(\"logs/chat.txt\", \"# chat log\");");
   // The header comes first, then the line count, then tag, space and text for each line. Tabs and
   // quotes are written as escapes, so a line of text stays one line of the file; an empty text
   // leaves "0 " with its space.
   EXPECT_EQ(readFile(path("logs/chat.txt")), "# chat log\r\n3\r\n3 plain\r\n-1 tab\\there \\\"q\\\"\r\n0 \r\n");
   eval("Chat.dump(\"logs/bare.txt\");");
   // Without a header the file begins directly with the count.
   EXPECT_EQ(readFile(path("logs/bare.txt")).substr(0, 3), "3\r\n");
   // Outside the game directory nothing is written.
   eval("Chat.dump(\"/tmp/../etc/kavrelChat.txt\");");
   EXPECT_FALSE(exists("/etc/kavrelChat.txt"));
}
