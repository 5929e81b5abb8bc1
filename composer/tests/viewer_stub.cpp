// Stand-ins for a broken viewer module: a library without the entry point, one
// whose entry answers another version, and one that calls a function nobody has.
#include <QtGlobal>

#include "transport/viewer/WebResultModule.h"

#if defined(STUB_MISSING_IMPORT)
extern "C" const TWebResultModule* PellomarNoSuchFunction();
extern "C" Q_DECL_EXPORT const TWebResultModule* PellomarResultViewerModule() { return PellomarNoSuchFunction(); }
#elif defined(STUB_OTHER_VERSION)
namespace {
const TWebResultModule kOther{kWebResultModuleVersion + 1, nullptr};
}
extern "C" Q_DECL_EXPORT const TWebResultModule* PellomarResultViewerModule() { return &kOther; }
#else
extern "C" Q_DECL_EXPORT int NotAViewer() { return 0; }
#endif
