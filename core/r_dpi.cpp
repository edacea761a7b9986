/*
 * Finds a monitor's dots per inch through its handle, or 96 for null.
 */
#include "r_dpi.h"

#include "r_Monitors.h"

int getdPI(TMonitor* monitor) {
    return monitor ? getdPI(monitor->Handle) : 96;
}
