#include "main/startup.h"
