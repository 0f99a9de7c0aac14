#pragma once

#include "playback/PlaybackEngine.h"
