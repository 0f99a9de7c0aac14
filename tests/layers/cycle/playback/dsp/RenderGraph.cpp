#include "playback/dsp/RenderGraph.h"
#include "playback/PlaybackEngine.h"
