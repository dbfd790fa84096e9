#include "misc/QuorvelleApp.h"

START_JUCE_APPLICATION (QuorvelleApp)
