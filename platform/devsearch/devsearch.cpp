#include "devsearch.h"
