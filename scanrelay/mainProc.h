// The listener: accepts clients on the loopback address, port 7003, and
// forks one connection process for each, up to a fixed number alive at once.
#pragma once

// Runs until SIGQUIT; 0, or 1 when the port cannot be bound or listened on.
int mainProc();
