#include "pdiexportnames.h"

#define PDI_EXPORT_ENTRY(id, name, ret, params) {#name, id},
const PDIExportName g_PDIExportNames[PDIX_COUNT] = {PDI_HOST_EXPORTS(PDI_EXPORT_ENTRY)};
#undef PDI_EXPORT_ENTRY
