// Linked into the test programs of a sanitizer build (PELLOMAR_SANITIZE): the
// leak checker passes over what the system's libraries keep until exit, so a
// leak it reports is the program's own.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n"
         "leak:libudev.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libdbus-1.so\n"
         "leak:libQt6DBus.so\n";
}
