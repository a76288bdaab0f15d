# Debian's JUCE 7.0.5 with our own fixes on top. The package's modules are copied into the build
# tree, the patches that patches/series lists are applied to the copy in that order, and
# find_package (JUCE) loads a copy of the package's config that registers the copied modules
# instead of /usr/share/juce/modules.
# Everything else (juceaide, the CMake API) still comes from the package.
#
# The copy is made again only when a patch or the package changes, so re-configuring does not
# touch the copied files and does not rebuild the framework.

set (NORDWISP_JUCE_VERSION 7.0.5)

# Only for checking what a fix changes: -DNORDWISP_PATCH_JUCE=OFF builds against the unpatched copy.
option (NORDWISP_PATCH_JUCE "Apply the patches that patches/series lists to the framework copy" ON)

# The package lives on the build machine, also when cross-compiling: never re-rooted.
find_file (NORDWISP_JUCE_PACKAGE_CONFIG JUCEConfig.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${NORDWISP_JUCE_VERSION}
          /usr/lib/x86_64-linux-gnu/cmake/JUCE-${NORDWISP_JUCE_VERSION}
          /usr/lib/cmake/JUCE-${NORDWISP_JUCE_VERSION}
    NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH
    REQUIRED)
get_filename_component (nordwispJucePackageDir "${NORDWISP_JUCE_PACKAGE_CONFIG}" DIRECTORY)

file (READ "${NORDWISP_JUCE_PACKAGE_CONFIG}" nordwispJuceConfig)

# The package names its modules folder once, in JUCE_MODULES_DIR.
if (NOT nordwispJuceConfig MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message (FATAL_ERROR "PatchedJuce: no JUCE_MODULES_DIR in ${NORDWISP_JUCE_PACKAGE_CONFIG}")
endif()
set (nordwispJuceSourceModules "${CMAKE_MATCH_1}")
set (nordwispJuceModules "${CMAKE_BINARY_DIR}/juce-modules")

# patches/series names the patches in the order they apply (one a line, '#' starts a comment).
# Every patch in the folder must be listed there, and each carries a header in Debian's
# patch-tagging form: a patch nobody can explain or place is refused here, not found later.
set (nordwispPatchDir "${CMAKE_CURRENT_LIST_DIR}/../patches")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${nordwispPatchDir}/series")
file (STRINGS "${nordwispPatchDir}/series" nordwispSeries REGEX "^[^#]")
set (nordwispJucePatches)
foreach (entry IN LISTS nordwispSeries)
    string (STRIP "${entry}" entry)
    if (entry STREQUAL "")
        continue()
    endif()
    set (patchFile "${nordwispPatchDir}/${entry}")
    if (NOT EXISTS "${patchFile}")
        message (FATAL_ERROR "PatchedJuce: patches/series names ${entry}, which is not in patches/")
    endif()
    file (STRINGS "${patchFile}" header REGEX "^(Description|Forwarded|Bug|Last-Update): ")
    if (NOT header MATCHES "(^|;)Description: " OR NOT header MATCHES "(^|;)(Forwarded|Bug): " OR NOT header MATCHES "(^|;)Last-Update: ")
        message (FATAL_ERROR "PatchedJuce: ${entry} has no header with Description:, Forwarded: or Bug:, and Last-Update:")
    endif()
    list (APPEND nordwispJucePatches "${patchFile}")
endforeach()

file (GLOB nordwispPatchFiles RELATIVE "${nordwispPatchDir}" CONFIGURE_DEPENDS "${nordwispPatchDir}/*.patch")
foreach (patchName IN LISTS nordwispPatchFiles)
    if (NOT "${nordwispPatchDir}/${patchName}" IN_LIST nordwispJucePatches)
        message (FATAL_ERROR "PatchedJuce: patches/${patchName} is not listed in patches/series")
    endif()
endforeach()

if (NOT NORDWISP_PATCH_JUCE)
    set (nordwispJucePatches)
endif()

# The stamp names the package and every patch with its hash.
file (SHA256 "${NORDWISP_JUCE_PACKAGE_CONFIG}" nordwispJuceStamp)
foreach (patchFile IN LISTS nordwispJucePatches)
    file (SHA256 "${patchFile}" patchHash)
    string (APPEND nordwispJuceStamp "\n${patchFile} ${patchHash}")
endforeach()

set (nordwispJuceStampFile "${nordwispJuceModules}/.nordwisp-patches")
set (nordwispJuceOldStamp "")
if (EXISTS "${nordwispJuceStampFile}")
    file (READ "${nordwispJuceStampFile}" nordwispJuceOldStamp)
endif()

if (NOT nordwispJuceOldStamp STREQUAL nordwispJuceStamp)
    message (STATUS "PatchedJuce: copying ${nordwispJuceSourceModules}")
    file (REMOVE_RECURSE "${nordwispJuceModules}" "${CMAKE_BINARY_DIR}/juce-modules-tmp")
    file (COPY "${nordwispJuceSourceModules}/" DESTINATION "${CMAKE_BINARY_DIR}/juce-modules-tmp")

    foreach (patchFile IN LISTS nordwispJucePatches)
        message (STATUS "PatchedJuce: applying ${patchFile}")
        execute_process (
            COMMAND patch --batch --forward --silent -p1 -d "${CMAKE_BINARY_DIR}/juce-modules-tmp" -i "${patchFile}"
            RESULT_VARIABLE patchResult
            OUTPUT_VARIABLE patchOutput
            ERROR_VARIABLE patchOutput)
        if (NOT patchResult EQUAL 0)
            message (FATAL_ERROR "PatchedJuce: ${patchFile} does not apply:\n${patchOutput}")
        endif()
    endforeach()

    # file (COPY) keeps the package's timestamps; a fresh one on every file makes the build
    # recompile the framework, also where a patch was taken away and a file got its old one back.
    file (GLOB_RECURSE copiedFiles "${CMAKE_BINARY_DIR}/juce-modules-tmp/*")
    file (TOUCH_NOCREATE ${copiedFiles})

    file (WRITE "${CMAKE_BINARY_DIR}/juce-modules-tmp/.nordwisp-patches" "${nordwispJuceStamp}")
    file (RENAME "${CMAKE_BINARY_DIR}/juce-modules-tmp" "${nordwispJuceModules}")
endif()

# The package's config, pointed at the copy; its own helper files stay where the package put them.
string (REPLACE "${nordwispJuceSourceModules}" "${nordwispJuceModules}" nordwispJuceConfig "${nordwispJuceConfig}")
string (REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${nordwispJucePackageDir}" nordwispJuceConfig "${nordwispJuceConfig}")

set (nordwispJuceConfigDir "${CMAKE_BINARY_DIR}/juce-config")
file (WRITE "${nordwispJuceConfigDir}/JUCEConfig.cmake.new" "${nordwispJuceConfig}")
configure_file ("${nordwispJuceConfigDir}/JUCEConfig.cmake.new" "${nordwispJuceConfigDir}/JUCEConfig.cmake" COPYONLY)
configure_file ("${nordwispJucePackageDir}/JUCEConfigVersion.cmake" "${nordwispJuceConfigDir}/JUCEConfigVersion.cmake" COPYONLY)

set (JUCE_DIR "${nordwispJuceConfigDir}" CACHE PATH "The framework's config: the patched copy" FORCE)
find_package (JUCE ${NORDWISP_JUCE_VERSION} CONFIG REQUIRED PATHS "${nordwispJuceConfigDir}" NO_DEFAULT_PATH)
