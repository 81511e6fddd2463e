#pragma once
// The tree cache written off the thread that asks for it: the editor's OK
// shows the changed tree at once, and the cache (megabytes synced to the
// disk) follows. One writer for the whole process, one write after another,
// so a later write never races an earlier one and the newest tree is the one
// left on the disk. Each write goes to a temporary file, is synced and
// renamed into place (as SaveModelTreeCache), so the path always holds a
// whole cache.
#include <functional>
#include <string>

namespace silvar::catalog {

class ModelTree;

// Queues the tree's cache bytes (made now) for path. A write queued and not
// yet begun is replaced by the newer one.
void SaveModelTreeCacheInBackground(const ModelTree& tree, const std::string& path);

// Drops a queued write, waits for the one under way and removes the file:
// afterwards no cache stands at path until the next save.
void RemoveTreeCache(const std::string& path);

// Waits until every queued write is done (on the disk or failed). Whoever
// reads, writes or removes the cache by other means waits first.
void WaitForTreeCacheWrites();

// Where a failed write's message (UTF-8) goes; called on the writer's thread.
// Without a sink the message goes to the error output.
void SetTreeCacheWriteErrorSink(std::function<void(const std::string&)> sink);

}  // namespace silvar::catalog
