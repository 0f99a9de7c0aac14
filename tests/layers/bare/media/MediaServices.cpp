#include "MediaErrors.h"
