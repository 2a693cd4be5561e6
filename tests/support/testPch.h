// What nearly every test source includes, compiled once per build folder and shared by every test
// program (see kavrel_test_program in tests/CMakeLists.txt). Only headers that no test configures
// with macros of its own belong here, since each test source sees all of them first.
#pragma once

#include "support/testPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/script/codeBlock.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/platformTimer.h"
