# Every JUCE module the product uses, compiled once into one static library.
# The plug-in, the application, the tests and the benchmarks all link it, so
# nothing else compiles JUCE again.

# juce_audio_processors comes from a copy in the build tree with one line
# changed. JUCE 7.0.5's VST3 wrapper copies each input bus's channel map (a
# std::vector) in every block, in ClientBufferMapperData::setUpInputChannels:
# an allocation and a free per bus per block on the audio thread. The copy
# takes the map by reference, as later JUCE versions do. Every other module is
# used as installed.
set(ZELVO_JUCE_PATCHED "${CMAKE_BINARY_DIR}/juce-patched")

function(zelvo_copy_juce_audio_processors)
    set(from "${JUCE_MODULES_DIR}/juce_audio_processors")
    set(header "format_types/juce_VST3Common.h")
    set(out "${ZELVO_JUCE_PATCHED}/juce_audio_processors/${header}")

    # The copied files keep their times, so configuring again rebuilds nothing.
    file(COPY "${from}" DESTINATION "${ZELVO_JUCE_PATCHED}" PATTERN "juce_VST3Common.h" EXCLUDE)

    file(READ "${from}/${header}" text)
    set(copying "const auto mapping = map[busIndex];")
    set(referring "const auto& mapping = map[busIndex];")
    string(REPLACE "${copying}" "${referring}" patched "${text}")
    string(LENGTH "${text}" before)
    string(LENGTH "${patched}" after)
    math(EXPR changed "${after} - ${before}")
    if(NOT changed EQUAL 1)
        message(FATAL_ERROR "${from}/${header} is not JUCE 7.0.5's: the line to change is not there once")
    endif()

    # Written only when it changes; file(READ) dropped the header's CRs.
    file(CONFIGURE OUTPUT "${out}" CONTENT "${patched}" @ONLY NEWLINE_STYLE CRLF)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}/${header}")
endfunction()

zelvo_copy_juce_audio_processors()

# The module's sources and SDK headers from the copy...
foreach(target juce_audio_processors juce_vst3_headers juce_lilv_headers)
    foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS)
        get_target_property(value ${target} ${property})
        if(value)
            string(REPLACE "${JUCE_MODULES_DIR}/juce_audio_processors" "${ZELVO_JUCE_PATCHED}/juce_audio_processors" value "${value}")
            set_target_properties(${target} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
endforeach()
# ...and <juce_audio_processors/...> found there first by everything that
# includes a JUCE module, JUCE's plug-in wrappers among them.
get_property(juce_modules GLOBAL PROPERTY _juce_module_names)
if(NOT "juce_audio_plugin_client" IN_LIST juce_modules)
    message(FATAL_ERROR "JUCE's module targets are not where JUCE 7.0.5 keeps them")
endif()
foreach(module IN LISTS juce_modules)
    get_target_property(folders ${module} INTERFACE_INCLUDE_DIRECTORIES)
    if(folders)
        set_target_properties(${module} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ZELVO_JUCE_PATCHED};${folders}")
    endif()
endforeach()

add_library(zelvo_juce STATIC)

target_link_libraries(zelvo_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# Configuration shared by the library and everything that includes JUCE headers.
target_compile_definitions(zelvo_juce
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set_target_properties(zelvo_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# JUCE's own sources warn under GCC 12; their warnings are not ours to fix.
target_compile_options(zelvo_juce PRIVATE -w)

# Re-export what the PRIVATE module links gave the library (module flags,
# JUCE_MODULE_AVAILABLE_*, include folders) without their sources.
target_compile_definitions(zelvo_juce INTERFACE
    $<TARGET_GENEX_EVAL:zelvo_juce,$<TARGET_PROPERTY:zelvo_juce,COMPILE_DEFINITIONS>>)
target_include_directories(zelvo_juce SYSTEM INTERFACE
    $<TARGET_GENEX_EVAL:zelvo_juce,$<TARGET_PROPERTY:zelvo_juce,INCLUDE_DIRECTORIES>>)
target_compile_features(zelvo_juce PUBLIC cxx_std_17)
