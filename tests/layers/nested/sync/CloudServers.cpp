#include "sync/CloudDatabase.h"
#include "sync/postgres/PostgresCloudDatabase.h"
