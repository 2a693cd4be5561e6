// Skins for GUI pixel tests: bitmap arrays of solid pieces made in the test, one row split by separator columns.
#pragma once

#include <string>
#include <vector>

#include "math/point.h"

/// Writes <fileName>.png into the test's content tree: the pieces of the given sizes side by side
/// in one row from the left edge under a magenta separator row, split by magenta columns; the
/// first piece must be the tallest, since the row ends where the left column does. Piece i is filled with a colour of its
/// own and has a white first row and column, so stretching and order both show. False on failure.
bool writeSkin(const std::string& fileName, const std::vector<Point2I>& pieceSizes);
