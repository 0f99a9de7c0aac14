#pragma once

#include "playback/dsp/RenderGraph.h"
