#include "filedownloader.h"
