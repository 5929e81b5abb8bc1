#pragma once

class QWidget;

// The window's outer bounds under its object name in section "Last".
void SaveFormPlacement(const QWidget* window);
// Moves and sizes the window from the stored bounds, never past the work area;
// stored bounds that leave nothing of it on the area keep the current ones.
void RestoreFormPlacement(QWidget* window);
