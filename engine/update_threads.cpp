#include "engine/update_threads.h"

void StartUpdateThreads() {}
