// The module's one entry point: the program finds it by name once loaded.
#include <QtGlobal>

#include "transport/viewer/ResultViewer.h"
#include "transport/viewer/WebResultModule.h"

namespace {

bool ShowFromHost(const TWebResultHost& host, const std::string& address, bool browsable, const std::string& okHint,
                  const std::string& cancelHint) {
  return RunResultViewer(address, browsable, okHint, cancelHint, host);
}

const TWebResultModule kModule{kWebResultModuleVersion, &ShowFromHost};

}  // namespace

Q_DECL_EXPORT const TWebResultModule* PellomarResultViewerModule(const TWebResultProgram* program) {
  if (!program || program->Version != kWebResultModuleVersion) return nullptr;
  UseProgram(*program);
  return &kModule;
}
