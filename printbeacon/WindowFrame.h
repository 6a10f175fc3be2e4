// The frame of the tray assistant's windows: fixed size, no maximise
// button, centred on the desktop.
#pragma once

#include <Qt>

class QWidget;

// Title, system menu, minimise and close buttons; no maximise button.
Qt::WindowFlags WindowFlagsWithoutMaximise();
// Drops the maximise button, fixes the window at its current size and moves
// it to the middle of the whole desktop.
void FixWindowFrame(QWidget* window);
