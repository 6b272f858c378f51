#include "unlinked/EMNavigationController.h"
