# Warnings: our own code compiles with the framework's recommended warning flags, the framework's
# own code compiles with none, so that every warning a build prints is one of ours. CI turns ours
# into errors with -DNORDWISP_WARNINGS_AS_ERRORS=ON.
#
# The framework's module sources are compiled inside our targets (the module targets carry them as
# INTERFACE_SOURCES), so they are silenced source by source, and its headers are system headers for
# our code. nordwisp_quiet_framework () at the end of the top-level list finds every target that
# compiles a file of ours and applies both, so a new target needs nothing of its own.

option (NORDWISP_WARNINGS_AS_ERRORS "Treat a compiler warning in our own code as an error" OFF)

# The framework's recommended flags, then our exceptions to them (which must come after).
add_library (NordwispWarningExceptions INTERFACE)
add_library (NordwispWarnings INTERFACE)
target_link_libraries (NordwispWarnings INTERFACE juce::juce_recommended_warning_flags NordwispWarningExceptions)

# Newer clang reports the standard library's own call of a deprecated function (libstdc++ 12's
# std::stable_sort calls std::get_temporary_buffer) at every sort of ours. Where that happens,
# deprecations stay unreported by this compiler; the others still report ours.
include (CheckCXXSourceCompiles)
set (CMAKE_REQUIRED_FLAGS "-Werror=deprecated-declarations")
set (CMAKE_REQUIRED_QUIET TRUE)
check_cxx_source_compiles ("
    #include <algorithm>
    int main() { int values[] { 2, 1 }; std::stable_sort (values, values + 2); return values[0]; }"
    NORDWISP_STDLIB_SORT_WITHOUT_DEPRECATIONS)
unset (CMAKE_REQUIRED_FLAGS)
unset (CMAKE_REQUIRED_QUIET)
if (NOT NORDWISP_STDLIB_SORT_WITHOUT_DEPRECATIONS)
    target_compile_options (NordwispWarningExceptions INTERFACE -Wno-deprecated-declarations)
endif()

# Google Benchmark's registration macros count with __COUNTER__, which newer clang's -Wpedantic
# calls an extension at every benchmark of ours.
include (CheckCXXCompilerFlag)
check_cxx_compiler_flag (-Wc2y-extensions NORDWISP_COMPILER_HAS_C2Y_EXTENSIONS_WARNING)
if (NORDWISP_COMPILER_HAS_C2Y_EXTENSIONS_WARNING)
    target_compile_options (NordwispWarningExceptions INTERFACE -Wno-c2y-extensions)
endif()

# Only directories the targets already search become system ones; this adds no include path.
set_property (TARGET NordwispWarnings PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
    "${JUCE_MODULES_DIR}"
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The translation units a module target compiles into whatever links it: each module's top-level
# .cpp/.c files (the plug-in client's format wrappers among them).
file (GLOB nordwispFrameworkSources "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.c")

function (_nordwisp_collect_targets directory outVar)
    get_property (targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property (subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach (subdirectory IN LISTS subdirectories)
        _nordwisp_collect_targets ("${subdirectory}" subTargets)
        list (APPEND targets ${subTargets})
    endforeach()
    set (${outVar} ${targets} PARENT_SCOPE)
endfunction()

# Our own translation units among a target's sources: files of our source tree, not ones
# generated into a build tree (which lies inside it).
function (_nordwisp_our_sources target outVar)
    set (ourSources)
    get_target_property (sourceDir ${target} SOURCE_DIR)
    get_target_property (sources ${target} SOURCES)
    foreach (source IN LISTS sources)
        if (source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
            continue()
        endif()
        cmake_path (ABSOLUTE_PATH source BASE_DIRECTORY "${sourceDir}" NORMALIZE)
        cmake_path (IS_PREFIX CMAKE_BINARY_DIR "${source}" NORMALIZE inBuildTree)
        cmake_path (IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE inSourceTree)
        if (inSourceTree AND NOT inBuildTree)
            list (APPEND ourSources "${source}")
        endif()
    endforeach()
    set (${outVar} ${ourSources} PARENT_SCOPE)
endfunction()

function (nordwisp_quiet_framework)
    _nordwisp_collect_targets ("${PROJECT_SOURCE_DIR}" targets)
    set (directories)
    foreach (target IN LISTS targets)
        get_target_property (type ${target} TYPE)
        if (NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property (directory ${target} SOURCE_DIR)
        list (APPEND directories "${directory}")
        _nordwisp_our_sources (${target} ourSources)
        if (ourSources)
            target_link_libraries (${target} PRIVATE NordwispWarnings)
            # On our files alone, so that switching it recompiles none of the framework's.
            if (NORDWISP_WARNINGS_AS_ERRORS)
                set_property (SOURCE ${ourSources} DIRECTORY "${directory}" APPEND PROPERTY COMPILE_OPTIONS -Werror)
            endif()
        endif()
    endforeach()

    # Source properties belong to the directory that made the target.
    list (REMOVE_DUPLICATES directories)
    if (directories AND nordwispFrameworkSources)
        set_property (SOURCE ${nordwispFrameworkSources} DIRECTORY ${directories}
            APPEND PROPERTY COMPILE_OPTIONS -w)
    endif()
endfunction()
