// The host library's own translation unit; the framework's module sources come in through the
// module targets that the library links.
#include <juce_audio_processors/juce_audio_processors.h>
