#pragma once
#include <string_view>

// A programming error met at run time that the program can go on after, such
// as a library refusing an option the program was built to give it. It is
// noted on standard error; tests install a sink that fails the test.
using TProgramErrorSink = void (*)(std::string_view what);

// Any thread.
void ReportProgramError(std::string_view what) noexcept;
// Where reports go besides standard error (nullptr: nowhere); answers the one before.
TProgramErrorSink SetProgramErrorSink(TProgramErrorSink sink) noexcept;
