// pevrin: the OpenGL previewer of RIB files.
#include <new>
#include <stdexcept>

#include "preview/previewer.h"
#include "ri_common/rierror.h"

int main(int argc, char **argv)
{
    // Memory that runs out ends in the severe error, not an unhandled exception.
    try {
        return previewer_main(argc, argv);
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    return ri_end_out_of_memory();
}
