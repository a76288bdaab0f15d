# A build linked with clang's shared sanitizer runtime (-shared-libsan, the AddressSanitizer preset:
# the bundle is linked with --no-undefined, so the test programs and the bundle share one runtime)
# finds it through an rpath to clang's own folder of it, which clang does not add by itself.
if (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_EXE_LINKER_FLAGS MATCHES "-shared-libsan")
    execute_process (COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
                     OUTPUT_VARIABLE nordwispSanitizerRuntime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component (nordwispSanitizerRuntimeDir "${nordwispSanitizerRuntime}" DIRECTORY)
    add_link_options ("LINKER:-rpath,${nordwispSanitizerRuntimeDir}")
endif()
