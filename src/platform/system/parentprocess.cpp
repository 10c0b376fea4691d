#include "parentprocess.h"

#include <sys/prctl.h>
#include <unistd.h>

bool ParentProcess::endWith(int signal, qint64 expectedParent)
{
    if (::prctl(PR_SET_PDEATHSIG, signal) != 0) {
        return false;
    }
    // Asked after the request: a parent that ends from here on sends the signal.
    return expectedParent <= 0 || qint64(::getppid()) == expectedParent;
}
