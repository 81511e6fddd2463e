#pragma once
// The tree cache read in the background while the start makes the windows:
// reading and parsing a million models' cache is the longest step of a start
// from the cache, and it needs nothing the windows need. The main window then
// takes the tree instead of reading the file itself.
#include <string>

#include "catalog/model_tree.h"

namespace silvar::program {

// Starts reading the cache file at path, when there is one. While a read
// started earlier has not been taken, nothing is started.
void PreloadTreeCache(const std::string& path);

// Whether a read of this path was started and not yet taken.
bool TreeCachePreloaded(const std::string& path);

// Waits for the read of this path and moves its tree into tree, rethrowing
// what the read threw (as LoadModelTreeCache: the nodes read before a level
// error stay in the tree). False, and the tree as it was, when no read of
// this path was started or it was taken already.
bool TakePreloadedTree(const std::string& path, catalog::ModelTree& tree);

}  // namespace silvar::program
