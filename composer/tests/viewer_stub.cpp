// Stand-ins for a broken viewer module: a library without the entry point, and
// one whose entry answers another version.
#include <QtGlobal>

#include "transport/viewer/WebResultModule.h"

#ifdef STUB_OTHER_VERSION
namespace {
const TWebResultModule kOther{kWebResultModuleVersion + 1, nullptr};
}
extern "C" Q_DECL_EXPORT const TWebResultModule* PellomarResultViewerModule() { return &kOther; }
#else
extern "C" Q_DECL_EXPORT int NotAViewer() { return 0; }
#endif
