#include "QuorvelleApp.h"
