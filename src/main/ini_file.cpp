#include "main/ini_file.h"
