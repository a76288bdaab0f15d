// Stands in front of libjpeg's jpeglib.h in the Windows build.
//
// The framework includes jpeglib.h inside a namespace of its own and, under GCC, names that
// namespace's `boolean`. libjpeg's Windows configuration skips its own typedef once windows.h
// (rpcndr.h) has declared ::boolean, so the namespace would have none. Declaring it here as
// unsigned char, the type the library was compiled with, gives the framework its name and leaves
// every function of the library with the signature it was built with.
#ifndef NORDWISP_JPEGLIB_COMPAT_H
#define NORDWISP_JPEGLIB_COMPAT_H
typedef unsigned char boolean;
#endif

#include_next <jpeglib.h>
