# Every JUCE module the product uses, compiled once into one static library.
# The plug-in, the application, the tests and the benchmarks all link it, so
# nothing else compiles JUCE again.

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
