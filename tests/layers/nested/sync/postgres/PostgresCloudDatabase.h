#pragma once

#include "sync/CloudDatabase.h"
