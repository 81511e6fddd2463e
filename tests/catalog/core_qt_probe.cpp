// A file of the core layer. Built three ways by the layering check: as it is
// it compiles; with SILVAR_PROBE_QT it stops with an error when a Qt header
// can be found on its include path, so it compiles only while the core's
// include path holds no Qt. The third build gives the same probe Qt's path on
// purpose and must fail, which shows the probe sees Qt where Qt is. The check
// asks the preprocessor (__has_include), not the compiler's wording.
#include "catalog/memo.h"
#include "catalog/replace.h"

#ifdef SILVAR_PROBE_QT
#if __has_include(<QString>) || __has_include(<QtCore/QString>) || __has_include(<qglobal.h>)
#error "a Qt header is on the core layer's include path"
#endif
#endif

namespace silvar::catalog {

std::string ProbeCoreLayer() { return WriteParamsMemo(1, {"probe"}); }

}  // namespace silvar::catalog
