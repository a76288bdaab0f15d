// nordwisp-render-manual VERSION DATE: prints nordwisp-render's man page, which the build makes
// from the same text as --help.

#include "RenderManual.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fputs ("usage: nordwisp-render-manual VERSION DATE\n", stderr);
        return 2;
    }

    std::fputs (getManPage (argv[1], argv[2]).toRawUTF8(), stdout);
    return std::ferror (stdout) != 0 ? 1 : 0;
}
