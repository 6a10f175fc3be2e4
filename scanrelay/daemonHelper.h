// Detaching from the terminal and the quit signal.
#pragma once

#include <csignal>

// Cleared by SIGQUIT; the accept loop and every command loop run while set.
extern volatile sig_atomic_t flag;

// Double fork and setsid; in the surviving grandchild: working folder "/",
// standard descriptors on /dev/null, file-creation mask 0, SIGCHLD ignored.
// The parents exit.
void create_daemon();

// SIGQUIT handler: logs and clears `flag`.
void handler(int sig);

// Installs `handler` for SIGQUIT without restart of interrupted calls.
bool installQuitHandler();

// Set by the listener's SIGCHLD handler when a child has ended.
extern volatile sig_atomic_t childEnded;

// The listener's SIGCHLD handler, in place of ignoring it: ended children
// stay until the listener reaps them, so that it can count them. Its
// children ignore SIGCHLD again.
void watchChildren();
