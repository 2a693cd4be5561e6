// Helpers of the control tests: mouse presses and drags through the canvas, and skins made in the test.
#pragma once

#include <string>
#include <vector>

#include "math/point.h"

/// Moves the mouse there and presses the left button; releases it.
void pressMouse(S32 x, S32 y);
void releaseMouse();
/// A press at `from`, a move to `to` and the release there.
void dragMouse(Point2I from, Point2I to);

/// Writes <fileName>.png into the test's content tree: the pieces of the given sizes side by side
/// in one row from the left edge under a magenta separator row, split by magenta columns; the
/// first piece must be the tallest, since the row ends where the left column does. Piece i is filled with a colour of its
/// own and has a white first row and column, so stretching and order both show. False on failure.
bool writeSkin(const std::string& fileName, const std::vector<Point2I>& pieceSizes);
