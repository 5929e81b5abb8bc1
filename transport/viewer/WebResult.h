#pragma once
#include <string>

// What the rest of the program sees of the result viewer.

// Shows Address (a local file path or a URL) modally; true when the user accepted with OK.
bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                   const std::string& cancelHint);

// Makes the dialog seam's ShowWebResult open this viewer.
void InstallWebResultViewer();
