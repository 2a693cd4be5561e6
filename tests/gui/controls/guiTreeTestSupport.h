// The tree view's test art: a bitmap array of tree lines and expand buttons made with ImageMagick.
#pragma once

#include <cstdlib>
#include <string>

namespace GuiTreeArt
{
   /// convert arguments that write `file`: 13 pieces of 16 x 16 (blank, two leaf lines, eight
   /// buttons, the continuation line, the button highlight) after a separator row.
   inline std::string arguments(const std::string& file)
   {
      std::string draw = "-size 220x17 xc:white -fill red -draw 'line 0,0 219,0'";
      for (int i = 0; i < 12; i++)
         draw += " -draw 'line " + std::to_string(i * 17 + 16) + ",0 " + std::to_string(i * 17 + 16) + ",16'";
      auto at = [](int piece, int x) { return std::to_string(piece * 17 + x); };
      draw += " -fill black";
      // Leaf lines: the last of its siblings ends at the middle, a followed one goes on down.
      draw += " -draw 'line " + at(1, 7) + ",1 " + at(1, 7) + ",8' -draw 'line " + at(1, 7) + ",8 " + at(1, 15) + ",8'";
      draw +=
         " -draw 'line " + at(2, 7) + ",1 " + at(2, 7) + ",16' -draw 'line " + at(2, 7) + ",8 " + at(2, 15) + ",8'";
      for (int piece = 3; piece <= 10; piece++)
      {
         draw += " -fill none -stroke black -draw 'rectangle " + at(piece, 3) + ",4 " + at(piece, 11) + ",12'";
         draw += " -draw 'line " + at(piece, 5) + ",8 " + at(piece, 9) + ",8'";
         if (piece >= 7)
            draw += " -draw 'line " + at(piece, 7) + ",6 " + at(piece, 7) + ",10'";
      }
      draw += " -stroke none -fill black -draw 'line " + at(11, 7) + ",1 " + at(11, 7) + ",16'";
      draw += " -fill yellow -draw 'rectangle " + at(12, 2) + ",3 " + at(12, 12) + ",13'";
      return draw + " " + file;
   }

   /// Writes the art with ImageMagick's convert; true when it succeeded.
   inline bool make(const std::string& file)
   {
      return std::system(("/usr/bin/convert " + arguments(file) + " 2>/dev/null").c_str()) == 0;
   }
}
