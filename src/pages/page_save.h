#pragma once
// Saving a shown page so that it works wherever it lands: the page's bytes
// exactly as they were loaded, and beside them the files it refers to by
// relative address (its style sheet, its photo, what the style sheet itself
// uses), at the same relative places, as a browser saves a complete page.
// The page needs no rewriting, so its bytes stay as they were.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::pages {

// The relative addresses a page or style sheet refers to: src, href and
// background attributes, and url(...) in style text. Addresses with a
// scheme, an absolute path, a fragment alone or a step up ("..") are left
// out: only what lies in or below the page's own folder is taken along.
// Percent escapes and "&amp;" are decoded; a query or fragment is dropped.
std::vector<std::string> RelativeReferences(std::string_view text);

struct SavedPage {
    std::vector<std::string> copied;   // relative paths of the files written beside the page
    std::vector<std::string> missing;  // referred to, but not there to copy
    std::vector<std::string> kept;     // there already with other bytes, and not to be replaced
};

// Asked about a file beside the target that is there already with other
// bytes (a photo or style sheet of a page saved there before): its relative
// path and full path; true replaces it, false keeps it as it is.
using ReplaceQuestion = std::function<bool(const std::string& relative, const std::string& path)>;

// Writes bytes to targetPath and copies each file the page refers to from
// sourceFolder to the same relative place beside targetPath (folders made
// as needed); style sheets are followed one level further. A file there
// already with the same bytes is left alone; one with other bytes is
// replaced only when mayReplace says so (without mayReplace, never), and
// every question is asked before anything is written. Each file is written
// whole beside itself and renamed into place. Throws Error, naming the file
// and the reason, when a file cannot be written.
SavedPage SaveCompletePage(std::string_view bytes, const std::string& sourceFolder,
                           const std::string& targetPath,
                           const ReplaceQuestion& mayReplace = nullptr);

}  // namespace silvar::pages
