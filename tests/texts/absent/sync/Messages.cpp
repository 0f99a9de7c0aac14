/*
 * Defines the notSignedIn message as one Japanese string.
 */
#include "sync/Messages.h"

const char* notSignedIn = "iCloudにサインインしていません。";
