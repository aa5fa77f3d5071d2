// The host's table of export names. Every adapter operation names its
// export by its place in this table (PDIX_<name>); no export name is
// written anywhere else in the program.
#pragma once

#include "pdiexports.h"

#define PDI_EXPORT_INDEX(id, name, ret, params) PDIX_##name,
enum PDIExportIndex : int { PDI_HOST_EXPORTS(PDI_EXPORT_INDEX) PDIX_COUNT };
#undef PDI_EXPORT_INDEX

struct PDIExportName
{
    const char *name;  // the plain, undecorated export name
    int cacheId;       // key of the export in an adapter's resolve cache
};

// Indexed by PDIExportIndex.
extern const PDIExportName g_PDIExportNames[PDIX_COUNT];

// The function pointer type of the export at an index.
template <PDIExportIndex I>
struct PDIExportType;
#define PDI_EXPORT_TYPE(id, name, ret, params) \
    template <>                                \
    struct PDIExportType<PDIX_##name>          \
    {                                          \
        typedef PFN_##name type;               \
    };
PDI_HOST_EXPORTS(PDI_EXPORT_TYPE)
#undef PDI_EXPORT_TYPE
