#pragma once

class QOpenGLContext;

// What Qt WebEngine needs before its libraries are loaded into an application
// that is already running. None of it is done at start: the shared OpenGL
// context that Qt::AA_ShareOpenGLContexts would make at start costs a driver
// load and tens of megabytes, and most runs show no page for a while.

// Set, the engine logs everything (Qt's categories and Chromium's own log);
// unset, only Qt's warnings and above reach the terminal.
inline constexpr const char* kWebLogVariable = "PELLOMAR_WEB_LOG";

// The engine's logging as kWebLogVariable says. User-interface thread, before
// other threads read the environment.
void SetWebEngineLogging();

// The context the engine shares its textures through, unparented and made on
// the calling thread (any thread where QOpenGLContext::supportsThreadedOpenGL()
// holds), then handed to the user-interface thread. Where no OpenGL context
// can be made (Qt's offscreen platform) it stays invalid and the viewer draws
// in software.
QOpenGLContext* MakeShareContext();

// Installs it as the application's shared context before the engine loads;
// the engine then neither warns nor makes its own. On the thread that loads
// the engine, while nothing else uses the shared context.
void InstallShareContext(QOpenGLContext* context);
bool ShareContextInstalled();
