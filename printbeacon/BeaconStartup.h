// Start-up pieces of the tray assistant: its one option and the box that a
// second start shows.
#pragma once

class QMessageBox;

// True when any argument after the program name is "-hide", ignoring case.
bool CheckIsHide(int argc, char** argv);

// The modal box telling that the assistant already runs; the caller owns it.
QMessageBox* CreateAlreadyRunningBox();
