// The whole-file tokenizer on good and bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "core/tokenizer.h"
#include "support/scratchDirectory.h"

namespace
{
   /// Keeps the text alive while the tokenizer reads it.
   struct TextSource
   {
      explicit TextSource(const std::string& text) : bytes(text.begin(), text.end()),
         stream(U32(bytes.size()), bytes.data(), true, false) {}
      std::vector<char> bytes;
      MemStream stream;
   };
}

TEST(Tokenizer, TokensQuotesAndComments)
{
   TextSource source("{ \"a b\" c // note\nd");
   Tokenizer tokenizer;
   ASSERT_TRUE(tokenizer.openFile(&source.stream));
   EXPECT_TRUE(tokenizer.advanceToken(true));
   EXPECT_STREQ(tokenizer.getToken(), "{");
   EXPECT_TRUE(tokenizer.advanceToken(true));
   EXPECT_STREQ(tokenizer.getToken(), "a b");
   EXPECT_TRUE(tokenizer.advanceToken(true));
   EXPECT_STREQ(tokenizer.getToken(), "c");
   EXPECT_FALSE(tokenizer.advanceToken(true)); // d ends the text
   EXPECT_STREQ(tokenizer.getToken(), "d");
   EXPECT_EQ(tokenizer.getCurrentLine(), 1u);
   EXPECT_TRUE(tokenizer.endOfFile());
   EXPECT_FALSE(tokenizer.hasError());
   EXPECT_TRUE(tokenizer.tokenICmp("D"));
   EXPECT_FALSE(tokenizer.tokenICmp("dd"));
}

TEST(Tokenizer, LinesRegressAndReset)
{
   TextSource source("one two\r\n\r\nthree\nfour \n");
   Tokenizer tokenizer;
   ASSERT_TRUE(tokenizer.openFile(&source.stream));
   EXPECT_TRUE(tokenizer.advanceToken(false));
   EXPECT_TRUE(tokenizer.advanceToken(false));
   EXPECT_STREQ(tokenizer.getToken(), "two");
   EXPECT_FALSE(tokenizer.advanceToken(false)); // will not cross the line
   EXPECT_STREQ(tokenizer.getToken(), "");
   EXPECT_TRUE(tokenizer.advanceToken(true));
   EXPECT_STREQ(tokenizer.getToken(), "three");
   EXPECT_EQ(tokenizer.getCurrentLine(), 1u); // a run of breaks, CR LF CR LF, counts once
   EXPECT_TRUE(tokenizer.advanceToken(true));
   EXPECT_STREQ(tokenizer.getToken(), "four");
   EXPECT_EQ(tokenizer.getCurrentLine(), 2u);

   EXPECT_TRUE(tokenizer.regressToken());
   EXPECT_STREQ(tokenizer.getToken(), "three");
   EXPECT_EQ(tokenizer.getCurrentLine(), 1u);

   EXPECT_TRUE(tokenizer.reset());
   EXPECT_TRUE(tokenizer.advanceToken(true));
   EXPECT_STREQ(tokenizer.getToken(), "one");
   EXPECT_EQ(tokenizer.getCurrentLine(), 0u);
}

TEST(Tokenizer, BadInputIsAnErrorNotAnEnd)
{
   struct Case { std::string text; std::string token; };
   const Case cases[] = {
      { "\"open quote\nnext", "open quote" },            // line break inside a quote
      { "\"never closed", "never closed" },               // end of text inside a quote
      { std::string(1500, 'x') + " y", std::string(1023, 'x') }, // a token too long for its buffer
      { "\"" + std::string(2000, 'q'), std::string(1023, 'q') },
   };
   for (const Case& c : cases)
   {
      TextSource source(c.text);
      Tokenizer tokenizer;
      ASSERT_TRUE(tokenizer.openFile(&source.stream));
      EXPECT_FALSE(tokenizer.advanceToken(true)) << c.text.substr(0, 20);
      EXPECT_TRUE(tokenizer.hasError());
      EXPECT_EQ(std::string(tokenizer.getToken()), c.token);
      EXPECT_LE(tokenizer.getCurrentPos(), U32(c.text.size()));
   }

   // After the bad quote the line break is still there and the scan goes on.
   TextSource source("\"open\nnext \n");
   Tokenizer tokenizer;
   ASSERT_TRUE(tokenizer.openFile(&source.stream));
   EXPECT_FALSE(tokenizer.advanceToken(true));
   EXPECT_TRUE(tokenizer.advanceToken(true));
   EXPECT_STREQ(tokenizer.getToken(), "next");

   // A token that must be there and is not.
   TextSource blank("   // only a comment\n");
   ASSERT_TRUE(tokenizer.openFile(&blank.stream));
   EXPECT_FALSE(tokenizer.hasError());
   EXPECT_FALSE(tokenizer.advanceToken(true, true));
   EXPECT_TRUE(tokenizer.hasError());
}

TEST(Tokenizer, OpensFiles)
{
   Tokenizer tokenizer;
   EXPECT_FALSE(tokenizer.openFile("/nonexistent/kavrel/file.map"));
   // A folder of its own: a fixed file would be shared with another run of the program beside it.
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("kavrelTokenizer"));
   const std::string path = scratch.path("tokenizerTest.map");
   FILE* out = std::fopen(path.c_str(), "wb");
   ASSERT_NE(out, nullptr);
   std::fputs("{\n\"classname\" \"worldspawn\"\n}\n", out);
   std::fclose(out);
   ASSERT_TRUE(tokenizer.openFile(path.c_str()));
   EXPECT_STREQ(tokenizer.getFileName(), path.c_str());
   std::vector<std::string> tokens;
   while (tokenizer.advanceToken(true))
      tokens.push_back(tokenizer.getToken());
   EXPECT_EQ(tokens, (std::vector<std::string>{ "{", "classname", "worldspawn", "}" }));
   tokenizer.clear();
   EXPECT_TRUE(tokenizer.endOfFile());
   EXPECT_FALSE(tokenizer.advanceToken(true));
}
