// scanrelay: the scan server daemon. It detaches, then serves the scanner
// backend's commands on TCP port 7003 until SIGQUIT.
#include "daemonHelper.h"
#include "mainProc.h"
#include "vemoLog.h"

int main()
{
    create_daemon();
    if (!installQuitHandler()) {
        VemoInitDbg();
        VemoLogErr("sigaction error.\n");
        return 0;
    }
    int status = mainProc();
    VemoCloseDbg();
    return status;
}
