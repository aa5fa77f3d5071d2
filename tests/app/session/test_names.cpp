#include "shellfixture.h"
