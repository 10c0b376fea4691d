#include "ostrevanmain.h"

#include "base/paths.h"

int main(int argc, char *argv[])
{
    // As in the client (which hands its own on): folders named relative to
    // where the helper was started stay those folders.
    makeFolderVariablesAbsolute();
    return ostrevanMain(argc, argv);
}
