#include "sim/ChronographSimulator.h"
