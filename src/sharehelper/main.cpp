#include "ostrevanmain.h"

int main(int argc, char *argv[])
{
    return ostrevanMain(argc, argv);
}
