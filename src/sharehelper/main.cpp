#include "ostrevanmain.h"

#include "base/paths.h"

int main(int argc, char *argv[])
{
    // As in the client (which hands its own on): a home even when started
    // without one, and folders named relative to where the helper was started
    // stay those folders.
    settleFolderVariables();
    return ostrevanMain(argc, argv);
}
