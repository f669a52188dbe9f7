// pevrin: the OpenGL previewer of RIB files.

#include "preview/previewer.h"
#include "ri_common/rierror.h"

int main(int argc, char **argv)
{
    // Memory that runs out ends in the severe error, not an unhandled exception.
    return ri_main_guarded(previewer_main, argc, argv);
}
