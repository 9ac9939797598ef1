/*
 * Builds the machine-data block that stands before any record arrives.
 */
#include "MachineData.h"

TMachineData StartMachineData() {
    TMachineData d;
    d.BucketChangeClass = -1;
    return d;
}
