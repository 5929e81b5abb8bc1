#include "transport/viewer/WebEngineSetup.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// Qt's own hooks for the shared context, which Qt::AA_ShareOpenGLContexts would fill at start.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

QOpenGLContext* gShareContext = nullptr;

void ReleaseShareContext() {
  if (qt_gl_global_share_context() == gShareContext) qt_gl_set_global_share_context(nullptr);
  delete gShareContext;
  gShareContext = nullptr;
}

void AddChromiumFlags(const QByteArray& flags) {
  QByteArray all = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (all.contains("--log-level")) return;  // the user's own choice
  if (!all.isEmpty()) all += ' ';
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", all + flags);
}

}  // namespace

void SetWebEngineLogging() {
  if (qEnvironmentVariableIsEmpty(kWebLogVariable)) {
    // The context's start-up report ("Init Parameters", "Surface Type") is info;
    // QT_LOGGING_RULES still overrides this.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*.debug=false\nqt.webengine*.info=false"));
    // Chromium's own log is its internals (GPU command buffer retries and the like).
    AddChromiumFlags("--log-level=3");
  } else {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*=true"));
    AddChromiumFlags("--enable-logging=stderr --log-level=0");
  }
}

QOpenGLContext* MakeShareContext() {
  auto* context = new QOpenGLContext;
  context->create();  // fails quietly where there is no OpenGL
  if (QCoreApplication::instance()) context->moveToThread(QCoreApplication::instance()->thread());
  return context;
}

void InstallShareContext(QOpenGLContext* context) {
  if (gShareContext || qt_gl_global_share_context()) {
    delete context;
    return;
  }
  gShareContext = context;
  qt_gl_set_global_share_context(context);
  qAddPostRoutine(&ReleaseShareContext);
}

bool ShareContextInstalled() { return qt_gl_global_share_context() != nullptr; }
