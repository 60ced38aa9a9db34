#include "common/app_info.h"
