#include "support/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

TFontConfigWarmUp::TFontConfigWarmUp() : FThread([] { FcInit(); }) {}

TFontConfigWarmUp::~TFontConfigWarmUp() { FThread.join(); }
