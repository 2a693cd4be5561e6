// Scanner dialect of ".bas" scripts: the script tokens with "end"-closed blocks and "rem" comments.
#pragma once

#include "console/script/scanner.h"

/// Keywords "then", "end", "cfor", "to", "step"; "do" = "begin" and "function" = "sub"; "namespace" is an
/// identifier; "//" and "rem" comments, no block comments; floats need digits before point or exponent.
const ScriptScanner::Dialect& basDialect();
