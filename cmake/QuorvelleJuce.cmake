# JUCE's modules are compiled once, into the static library quorvelle_juce, which the
# engine, the application, the tests and the benchmarks all link. The codecs, zlib and
# the image libraries come from the system rather than from JUCE's bundled copies.

pkg_check_modules (QV_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
pkg_check_modules (QV_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg alsa jack freetype2 fontconfig)
# JUCE's network code (juce::URL) runs over Debian's libcurl, which checks the server
# certificates of https addresses against the system's certificate store.
pkg_check_modules (QV_CURL REQUIRED IMPORTED_TARGET libcurl)

add_library (quorvelle_juce STATIC)
set_target_properties (quorvelle_juce PROPERTIES UNITY_BUILD OFF)

target_link_libraries (quorvelle_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_cryptography
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::QV_CODECS
        PkgConfig::QV_SYSLIBS
        $<LINK_ONLY:PkgConfig::QV_CURL>
        Threads::Threads
        ${CMAKE_DL_LIBS}
        rt)

target_compile_definitions (quorvelle_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_AU=0
        JUCE_PLUGINHOST_ARA=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_LAME_AUDIO_FORMAT=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
    INTERFACE
        $<TARGET_PROPERTY:quorvelle_juce,COMPILE_DEFINITIONS>)

target_include_directories (quorvelle_juce
    INTERFACE
        $<TARGET_PROPERTY:quorvelle_juce,INCLUDE_DIRECTORIES>)

# Only juce_core.cpp reads JUCE_USE_CURL (no header does), so curl is switched on for that
# one source, whose own options come after the target's definitions on its command line;
# the "0" of the list above stays in the flags of every other object, which keeps them
# (and the objects that the shared cache holds for them) as they are.
get_target_property (QV_JUCE_CORE_SOURCES juce::juce_core INTERFACE_SOURCES)
foreach (source ${QV_JUCE_CORE_SOURCES})
    if (source MATCHES "juce_core\\.cpp$")
        set_source_files_properties ("${source}" TARGET_DIRECTORY quorvelle_juce PROPERTIES
                                     COMPILE_OPTIONS "-UJUCE_USE_CURL;-DJUCE_USE_CURL=1")
    endif()
endforeach()

# The embedded web view (juce::WebBrowserComponent) runs WebKitGTK in a child process
# that JUCE starts from the application's own executable with the argument
# "--juce-gtkwebkitfork-child"; JUCE loads libwebkit2gtk-4.0 and libgtk-3 when the first
# view is made, so only their headers are needed here. As with curl, the web view is
# switched on only in the sources that read the setting: juce_gui_extra.cpp (the view and
# the child's main), juce_events.cpp (the start-up that hands that argument to the child's
# main) and our own MarketplaceWebView.cpp (Source/CMakeLists.txt). No header's class
# layout depends on it: the headers only declare or leave out the view's class.
pkg_check_modules (QV_WEBKIT REQUIRED webkit2gtk-4.0 gtk+-x11-3.0)
set (QV_WEB_BROWSER_OPTIONS "-UJUCE_WEB_BROWSER" "-DJUCE_WEB_BROWSER=1")
foreach (dir ${QV_WEBKIT_INCLUDE_DIRS})
    list (APPEND QV_WEB_BROWSER_OPTIONS "-isystem" "${dir}")
endforeach()
set (QV_WEB_BROWSER_OPTIONS "${QV_WEB_BROWSER_OPTIONS}" CACHE INTERNAL "")

foreach (module juce_gui_extra juce_events)
    get_target_property (QV_MODULE_SOURCES juce::${module} INTERFACE_SOURCES)
    foreach (source ${QV_MODULE_SOURCES})
        if (source MATCHES "${module}\\.cpp$")
            set_source_files_properties ("${source}" TARGET_DIRECTORY quorvelle_juce PROPERTIES
                                         COMPILE_OPTIONS "${QV_WEB_BROWSER_OPTIONS}")
        endif()
    endforeach()
endforeach()

# JUCE's own sources are third-party code: keep their warnings out of our build logs.
target_compile_options (quorvelle_juce PRIVATE -w)

if (QUORVELLE_SANITIZE)
    # JUCE's library and everything built on it (the engine, the application, the tests)
    # are instrumented, so that a fault is found where it happens, whichever code it lies
    # in. The plug-ins that the tests load are built as they always are: they run inside
    # instrumented hosts. Reports of UndefinedBehaviorSanitizer go on (so that its
    # suppressions apply); the run-time options make the first one end the program.
    target_compile_options (quorvelle_juce PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options (quorvelle_juce PUBLIC -fsanitize=address,undefined)
endif()

# Warnings that our own code is held to.
add_library (quorvelle_warnings INTERFACE)
target_compile_options (quorvelle_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# GCC warns of a class whose base or member has a type from an unnamed namespace when that
# type comes from an included file rather than the file being compiled; in a batch every
# source is an included file, so the warning would flag every test fixture.
if (QUORVELLE_BATCH_SOURCES)
    target_compile_options (quorvelle_warnings INTERFACE -Wno-subobject-linkage)
endif()

# JUCE's module headers are large: every target of ours compiles them once, into a
# precompiled header, instead of once per source file. The header names the modules by
# their include paths only (the same list as quorvelle_engine/quorvelle_JuceHeaders.h):
# an absolute path of this checkout in the generated header would give every clone and
# build folder a precompiled header of its own, and ccache could then reuse no object
# compiled against it.
set (QUORVELLE_PRECOMPILED_JUCE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_devices/juce_audio_devices.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_utils/juce_audio_utils.h>
    <juce_cryptography/juce_cryptography.h>
    <juce_dsp/juce_dsp.h>)

# One header serves many targets: the first target given it compiles it, the others reuse
# that one. A compile of the header costs about 36 CPU-seconds, as much as three batches;
# nine targets each compiled their own (5.5 CPU-minutes of a build from nothing), and two
# headers, one of them for the tests, now serve all of them (1.2). GCC takes a
# precompiled header only where the position independence it was made with is the same,
# so the programs' own sources are compiled as position-independent code (-fPIC) like the
# libraries', not -fPIE; it accepts the other differences between our targets (the test
# programs' -Og, definitions JUCE's headers never read, warnings) and says so when it
# rejects a header (-Winvalid-pch, which CMake passes).
function (quorvelle_share_precompiled_header target kind)
    get_property (donor GLOBAL PROPERTY QUORVELLE_PRECOMPILED_${kind}_TARGET)

    if (donor)
        target_precompile_headers (${target} REUSE_FROM ${donor})
        get_target_property (type ${target} TYPE)
        if (type STREQUAL "EXECUTABLE")
            target_compile_options (${target} PRIVATE -fPIC)
        endif()
    else()
        target_precompile_headers (${target} PRIVATE ${ARGN})
        set_property (GLOBAL PROPERTY QUORVELLE_PRECOMPILED_${kind}_TARGET ${target})
    endif()

    quorvelle_compile_in_batches (${target})
endfunction()

# The engine, the effect suite, the application and the benchmarks: JUCE's modules.
function (quorvelle_use_precompiled_juce target)
    quorvelle_share_precompiled_header (${target} JUCE ${QUORVELLE_PRECOMPILED_JUCE_HEADERS})
endfunction()

# The test support and the test programs: JUCE's modules and GoogleTest's headers, which
# every test source includes. Read from source, GoogleTest's headers cost each compile
# 1.7 CPU-seconds, more than loading JUCE's precompiled header; with them in the header a
# batch of test sources costs about a second less (10.6 CPU-seconds instead of 11.4, the
# mean of five), 2.5 CPU-minutes over the test programs' 160 compiles.
function (quorvelle_use_precompiled_test_headers target)
    quorvelle_share_precompiled_header (${target} TESTS ${QUORVELLE_PRECOMPILED_JUCE_HEADERS}
                                        <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# The test programs' own code is compiled for debugging (-Og): what the tests exercise (the
# engine, the effect suite, the application) is the libraries' code, compiled as it ships,
# and a batch of test files costs at -O2 nearly twice its time at -Og, most of it spent
# optimising the expansions of the test macros.
function (quorvelle_compile_test_program target)
    quorvelle_use_precompiled_test_headers (${target})
    target_compile_options (${target} PRIVATE -Og)
    if (QUORVELLE_BATCH_SOURCES)
        set_target_properties (${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${QUORVELLE_TEST_BATCH_SIZE})
    endif()
endfunction()
