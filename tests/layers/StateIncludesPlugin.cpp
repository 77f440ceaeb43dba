// Must not compile: the state layer is below the plug-in.
#include "plugin/VelmorAudioProcessor.h"
