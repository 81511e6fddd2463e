// A file of the core layer. Built two ways by the layering check: as it is it
// compiles; with SILVAR_PROBE_QT it includes a Qt header, which the core's
// include path does not hold, so it must fail to compile.
#include "catalog/memo.h"
#include "catalog/replace.h"

#ifdef SILVAR_PROBE_QT
#include <QString>
#endif

namespace silvar::catalog {

std::string ProbeCoreLayer() { return WriteParamsMemo(1, {"probe"}); }

}  // namespace silvar::catalog
